// TAV's rows in the files' charset: the compare screen, the editor compare
// page and the journal view read the rows in it; a journal file keeps the
// Shift-JIS text column of its format; tav --compare --utf8 reads the rows
// in TAVZEB_ENCODING.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tav/script/compare_script.hpp"
#include "tav/journal/journal.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

// Two 32-byte files in UTF-8 that differ in their second row: "日本" and a
// kana across the first row's end.
const std::string kMaster = "abcdefghijklmn\xE3\x81" "\x82" "\xE6\x97\xA5\xE6\x9C\xAC" "xyz" + std::string(6, 'q');
std::string transaction() {
  std::string t = kMaster;
  t[25] = 'Z';
  return t;
}

TEST(TavCharset, CompareScreenReadsTheRowsInUtf8AndTheJournalStaysShiftJis) {
  ModeRun sjis(kMaster, transaction(), kOpenNormal + kChooseFiles + "sp");
  sjis.run_until_keys_end();
  ModeRun t(kMaster, transaction(), kOpenNormal + kChooseFiles + "s");
  t.charset = kit::FileCharset::utf8;
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(7)),
            "│ 00000010 : 82 E6 97 A5 E6 9C AC 78 79 7A 71 71 71 71 71 71 .日･本･xyzqqqqqq  │");
  EXPECT_EQ(rtrim(t.rig.line(11)),
            "│ 00000010 : 82 E6 97 A5 E6 9C AC 78 79 5A 71 71 71 71 71 71 .日･本･xyZqqqqqq  │");
  // The journal file is the one the Shift-JIS run writes.
  ModeRun u(kMaster, transaction(), kOpenNormal + kChooseFiles + "sp");
  u.charset = kit::FileCharset::utf8;
  u.run_until_keys_end();
  EXPECT_EQ(u.journal(), sjis.journal());
}

TEST(TavCharset, EditorCompareReadsThePageInEucJp) {
  const std::string master = std::string("\xC6\xFC\xCB\xDC\x8E\xB1") + std::string(10, 'a');
  ModeRun t(master, master, times(5, "<Right>") + "<Enter>" + kChooseFiles);
  t.charset = kit::FileCharset::euc_jp;
  t.run_until_keys_end();
  bool found = false;
  for (int y = 1; y <= 25; ++y)
    if (t.rig.line(y).find("C6 FC CB DC 8E B1 61 61 61 61 61 61 61 61 61 61 日本.･aaaaaaaaaa") != std::string::npos)
      found = true;  // tav's rows show half-width katakana as '.'

  EXPECT_TRUE(found) << screen(t.rig);
}

TEST(TavCharset, RowLineTextReadAgainFromItsCells) {
  struct Case {
    std::string line, expected;
  };
  const std::string cells = "41 E3 81 82 F0 9F 98 80 ";
  const std::string blanks(8 * 3, ' ');
  const Case cases[] = {
      {"MST-00000010 : " + cells + blanks + "A\x8E\xE3\x81\x82\xF0\x9F\x98",
       "MST-00000010 : " + cells + blanks + "A\x82\xA0\xA5\x81\xAC\xA5\xA5"},
      // Past 4 GiB the offset takes the separator's first places.
      {"TRN-100000010: " + cells + blanks + "AAAAAAAA", "TRN-100000010: " + cells + blanks + "A\x82\xA0\xA5\x81\xAC\xA5\xA5"},
      {"TRN-1000000010 " + cells + blanks + "AAAAAAAA", "TRN-1000000010 " + cells + blanks + "A\x82\xA0\xA5\x81\xAC\xA5\xA5"},
      // Not a row line, or one whose text does not match its cells: as it is.
      {"EXE-C          ***", "EXE-C          ***"},
      {"MST-00000010 : " + cells + blanks + "AB", "MST-00000010 : " + cells + blanks + "AB"},
      {"MST-00000010 : 4G", "MST-00000010 : 4G"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    reread_row_text(line, kit::FileCharset::utf8);
    EXPECT_EQ(line, c.expected) << c.line;
  }
}

// --utf8 reads the rows in TAVZEB_ENCODING; the journal file written by the
// same run keeps the DOS form.
TEST(TavCharset, CompareScriptUtf8FormReadsTheRowsInTheCharset) {
  TempDir dir;
  dir.write("A.BIN", kMaster);
  dir.write("B.BIN", transaction());
  kit::DosFs fs(dir.path());
  auto run = [&](const std::vector<std::string>& args) {
    kit::test::CapturedFd out, err;
    compare_script(args, fs, ScriptStreams{out.fd, err.fd, 0});
    return out.text();
  };
  const std::string plain = run({"A.BIN", "B.BIN"});
  setenv(kit::kCharsetVariable, "utf-8", 1);
  const std::string utf8 = run({"--utf8", "A.BIN", "B.BIN"});
  const std::string plain_again = run({"A.BIN", "B.BIN"});
  setenv(kit::kCharsetVariable, "nonsense", 1);
  kit::test::CapturedFd out, err;
  const int status = compare_script({"--utf8", "A.BIN", "B.BIN"}, fs, ScriptStreams{out.fd, err.fd, 0});
  unsetenv(kit::kCharsetVariable);
  EXPECT_EQ(plain_again, plain);
  EXPECT_NE(utf8.find("MST-00000010 : 82 E6 97 A5 E6 9C AC 78 79 7A 71 71 71 71 71 71 .日･本･xyzqqqqqq\n"),
            std::string::npos)
      << utf8;
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.text().find("nonsense"), std::string::npos);
}

TEST(TavCharset, JournalViewReadsTheRowsInTheCharset) {
  ModeRun writer(kMaster, transaction(), kOpenNormal + kChooseFiles + "sp");
  writer.run_until_keys_end();
  ModeRun t(kMaster, transaction(), kOpenJournalView + "x");
  t.dir.write("TAV.JNL", writer.journal());
  t.charset = kit::FileCharset::utf8;
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(7)),
            "│ 00000010 : 82 E6 97 A5 E6 9C AC 78 79 7A 71 71 71 71 71 71 .日･本･xyzqqqqqq  │");
}

}  // namespace
}  // namespace tav::test
