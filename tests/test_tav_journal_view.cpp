// The journal view: paging through a journal the normal mode wrote, the
// journals without records or closing line, ESC, and files that are no
// journal at all (missing, binary, truncated, over-long lines).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tav/journal/journal.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

// The normal mode over both files, a key at each of the three stops, the
// closing key, then the journal view from the main menu (item 1 to item 4).
const std::string kWriteThenView = kOpenNormal + kChooseFiles + "s" + "xyz" + "q" + "<Right><Right><Right><Enter>";

const std::string kFirstRecord = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   ジャーナル確認モード  ■ ■ ■
|┌─ 入力ファイル：A:\A.BIN ─────────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000000 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ 対象ファイル：A:\B.BIN ─────────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000000 : 41 42 43 41 41 41 41 41 41 41 41 41 41 41 41 41 ABCAAAAAAAAAAAAA  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐
|│ 　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F                   │
|│    不一致     ※  ※                                                           │
|│    　増数     01 02                                                          │
|│    　減数                                                                    │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│                                                                              │
|│ 途中でESCキーを押すと終了します。 キーを押して下さい                         │
|│                                                                              │
|│                                                                              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

const std::string kBlankInside = "│                                                                              │";

// Paging: each key shows the next record in the places of the compare screen.
TEST(JournalView, PagesThroughAJournalWrittenByTheNormalMode) {
  {
    ModeRun t(master33(), transaction33(), kWriteThenView + "a");
    t.run_until_keys_end();
    EXPECT_EQ(screen(t.rig), fenced(kFirstRecord));
  }
  {
    ModeRun t(master33(), transaction33(), kWriteThenView + "ab");
    t.run_until_keys_end();
    EXPECT_EQ(rtrim(t.rig.line(7)), "│ 00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │");
    EXPECT_EQ(rtrim(t.rig.line(11)), "│ 00000010 : 41 30 41 41 41 41 41 41 41 41 41 41 41 41 41 FF A0AAAAAAAAAAAAA.  │");
    EXPECT_EQ(rtrim(t.rig.line(15)), "│    不一致     ※                                         ※                    │");
    EXPECT_EQ(rtrim(t.rig.line(16)), "│    　増数                                               BE                   │");
    EXPECT_EQ(rtrim(t.rig.line(17)), "│    　減数     11                                                             │");
  }
  {
    ModeRun t(master33(), transaction33(), kWriteThenView + "abc");
    t.run_until_keys_end();
    EXPECT_EQ(rtrim(t.rig.line(7)), "│ 00000020 : 41                                              A                 │");
    EXPECT_EQ(rtrim(t.rig.line(17)), "│    　減数  21                                                                │");
  }
  {
    // After the last record: the count line on line 21, the closing prompt.
    ModeRun t(master33(), transaction33(), kWriteThenView + "abcd");
    t.run_until_keys_end();
    EXPECT_EQ(rtrim(t.rig.line(21)), "│ 不一致バイト数－5                                                            │");
    EXPECT_EQ(rtrim(t.rig.line(23)), "│ 何かキーを押すとメニューに戻ります。                                         │");
    for (int y : {7, 11, 15, 16, 17}) EXPECT_EQ(rtrim(t.rig.line(y)), kBlankInside) << y;
    EXPECT_EQ(rtrim(t.rig.line(6)).substr(0, 16), "│ アドレス");
  }
  {
    ModeRun t(master33(), transaction33(), kWriteThenView + "abcde");
    t.run_until_keys_end();
    EXPECT_EQ(screen(t.rig), fenced(kMenuScreen));
    EXPECT_EQ(reverse_columns(t.rig, 22), item_columns(4));
  }
}

// A journal file placed on drive A: as "\TAV.JNL", and the view's keys.
struct ViewRun : TavRun {
  ViewRun(std::string_view journal, std::string_view keys) : TavRun(kOpenJournalView + std::string(keys)) {
    dir.write("TAV.CNF", "\\TAV.JNL\r\n\\TAV.JN2\r\n");
    dir.write("TAV.JNL", journal);
  }
};

const std::string kOneRecord = kColumnHeaderLine +
                               "MST-00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n"
                               "TRN-00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA\r\n" +
                               marker_line(blank_cells(3) + kMark + blank_cells(12)) +
                               increase_line(blank_cells(3) + "02 " + blank_cells(12)) +
                               decrease_line(blank_cells(16)) + kCrLf + kCrLf;
const std::string kRowTen = "│ 00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │";
const std::string kStartLine = "│ 途中でESCキーを押すと終了します。 キーを押して下さい                         │";
const std::string kClosingLine = "│ 何かキーを押すとメニューに戻ります。                                         │";
const std::string kMasterHeader = "┌─ 入力ファイル：A:\\A.BIN ─────────────────────────────────────────────────────┐";

struct ViewCase {
  std::string name;
  std::string journal;
  std::string keys;  // at the start prompt and after
  int y;             // a line to look at when the keys have run out
  std::string line;  // what it shows
  bool closing;      // the closing prompt is up
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class JournalViewCases : public ::testing::TestWithParam<ViewCase> {};

TEST_P(JournalViewCases, ShowsWhatTheLinesGive) {
  const ViewCase& c = GetParam();
  ViewRun t(c.journal, c.keys);
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(c.y)), c.line);
  EXPECT_EQ(rtrim(t.rig.line(23)) == kClosingLine, c.closing);
  // Whatever the file holds, the frames and the title bar stand.
  EXPECT_EQ(rtrim(t.rig.line(2)), "│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │");
  EXPECT_EQ(rtrim(t.rig.line(19)), "┌──────────────────────────────────────────────────────────────────────────────┐");
  EXPECT_EQ(rtrim(t.rig.line(25)), "└──────────────────────────────────────────────────────────────────────────────┘");
}

std::string long_path(size_t n) { return "A:\\" + std::string(n, 'P') + ".BIN"; }

INSTANTIATE_TEST_SUITE_P(
    Journals, JournalViewCases,
    ::testing::Values(
        // Two header lines and the all-match line: that line is position 1
        // and not shown; straight to the closing prompt after the start key.
        ViewCase{"NoRecords", header_lines() + kAllMatchLine, "a", 21, kStartLine, true},
        ViewCase{"NoRecordsHeadersShown", header_lines() + kAllMatchLine, "a", 5, kMasterHeader, true},
        // ESC at the start prompt: the headers, then the closing prompt.
        ViewCase{"EscAtTheStart", header_lines() + kOneRecord + count_line(1), "<Esc>", 7, kBlankInside, true},
        ViewCase{"EscAtTheStartHeaders", header_lines() + kOneRecord + count_line(1), "<Esc>", 5, kMasterHeader,
                 true},
        // A record shows on the first key and waits for the next.
        ViewCase{"OneRecord", header_lines() + kOneRecord + count_line(1), "a", 7, kRowTen, false},
        // ESC after a record: lines 7 and 11 erased, the rest not shown.
        ViewCase{"EscAfterARecord", header_lines() + kOneRecord + kOneRecord + count_line(2), "a<Esc>", 7,
                 kBlankInside, true},
        ViewCase{"EscAfterARecordNoCount", header_lines() + kOneRecord + kOneRecord + count_line(2), "a<Esc>", 21,
                 kStartLine, true},
        // A journal ended by ESC during the walk: no closing line; line 21
        // keeps the start prompt.
        ViewCase{"NoClosingLine", header_lines() + kOneRecord, "ab", 21, kStartLine, true},
        // An empty file: no headers, the headings, the closing prompt.
        ViewCase{"EmptyFile", "", "a", 14,
                 "│ 　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F                   │", true},
        ViewCase{"EmptyFileNoHeader", "", "a", 5,
                 "┌──────────────────────────────────────────────────────────────────────────────┐", true},
        // Ended in the middle of a group: what was read is shown, then the end.
        ViewCase{"TruncatedInARecord", header_lines() + kOneRecord.substr(0, 200), "a", 7, kRowTen, true},
        // A header line longer than the view reads still counts as one line:
        // the record after it is grouped as it should be.
        ViewCase{"OverLongHeaderLine", header_lines(long_path(150), long_path(300)) + kOneRecord + count_line(1),
                 "a", 7, kRowTen, false},
        // An over-long header line stops before the frame's corner.
        ViewCase{"OverLongHeaderCutBeforeTheCorner",
                 header_lines(long_path(150)) + kOneRecord + count_line(1), "a", 5,
                 "┌─ 入力ファイル：A:\\" + std::string(58, 'P') + "─┐", false},
        ViewCase{"OverLongTransactionHeaderCutBeforeTheCorner",
                 header_lines("A:\\A.BIN", long_path(150)) + kOneRecord + count_line(1), "a", 9,
                 "┌─ 対象ファイル：A:\\" + std::string(58, 'P') + "─┐", false},
        ViewCase{"HeaderWithAPairAtTheCornerCutBeforeIt",
                 header_lines("A:\\" + std::string(57, 'P') + "\x82\xa0") + kOneRecord + count_line(1), "a", 5,
                 "┌─ 入力ファイル：A:\\" + std::string(57, 'P') + " ─┐", false},
        // An over-long row line is cut at the view's limit and stays one line.
        ViewCase{"OverLongRowLine",
                 header_lines() + kColumnHeaderLine + "MST-00000010 : " + std::string(500, 'Z') + kCrLf +
                     kOneRecord.substr(kColumnHeaderLine.size() + 81),
                 "a", 11,
                 "│ 00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA  │", false},
        // Bare LF line ends read like CR LF.
        ViewCase{"BareLineFeeds", [] {
                   std::string j = header_lines() + kOneRecord;
                   std::string out;
                   for (char ch : j)
                     if (ch != '\r') out += ch;
                   return out;
                 }(),
                 "a", 7, kRowTen, false},
        // Ctrl-Z ends a text file: nothing after it is read.
        ViewCase{"CtrlZEndsTheText", header_lines() + "\x1A" + kOneRecord, "a", 7, kBlankInside, true},
        // Control bytes inside a line show as '.', never as cursor movement.
        ViewCase{"ControlBytesShownAsDots",
                 header_lines() + "x\r\n" + "MST-" + "0\x1B[2J\x08\x0D\x09\x07" + std::string(60, '-') + kCrLf, "a",
                 7, "│ 0.[2J...." + std::string(60, '-') + "        │", true}),
    [](const auto& info) { return info.param.name; });

// No journal at the path: the message on line 21 for two seconds, back to
// the menu; the same when the environment file is missing (its own message
// first) or the path is a directory.
TEST(JournalViewFailure, NoJournalMessage) {
  struct Case {
    std::string environment;
    bool journal;
    long long slept;
  };
  for (const Case& c : {Case{"\\TAV.JNL\r\n", false, 2000}, Case{"-", true, 4000}, Case{"\\DIR\r\n", true, 2000}}) {
    SCOPED_TRACE(c.environment);
    WatchedModeRun t("", "", kOpenJournalView);
    std::filesystem::create_directory(t.dir.file("DIR"));
    if (c.environment == "-") std::filesystem::remove(t.dir.file("TAV.CNF"));
    else t.dir.write("TAV.CNF", c.environment);
    if (c.journal) t.dir.write("TAV.JNL", header_lines());
    t.run_until_keys_end();
    EXPECT_EQ(t.term.slept_ms(), c.slept);
    EXPECT_EQ(t.term.line(t.term.screens.size() - 1, 21),
              "│ ジャーナルは存在していません。                                               │");
  }
}

// A journal path that names something endless or waiting: a device gives
// the no-journal message at once (it is no regular file), a FIFO too (its
// open would wait for a writer), and a large file without line ends ends
// the view at its first line, which no text file has.
TEST(JournalViewFailure, EndlessOrWaitingFilesEndTheViewCleanly) {
  struct Case {
    std::string name;
    bool opens;
  };
  for (const Case& c : {Case{"dev-zero", false}, Case{"fifo", false}, Case{"binary", true}}) {
    SCOPED_TRACE(c.name);
    WatchedModeRun t("", "", kOpenJournalView + std::string(c.opens ? "a" : ""));
    if (c.name == "dev-zero") std::filesystem::create_symlink("/dev/zero", t.dir.file("TAV.JNL"));
    if (c.name == "fifo") {
      ASSERT_EQ(::mkfifo(t.dir.file("TAV.JNL").c_str(), 0600), 0);
    }
    if (c.name == "binary") t.dir.write("TAV.JNL", std::string(8 << 20, '\xFF'));
    t.run_until_keys_end();
    if (!c.opens) {
      EXPECT_EQ(t.term.slept_ms(), 2000);
      EXPECT_EQ(t.term.line(t.term.screens.size() - 1, 21),
                "│ ジャーナルは存在していません。                                               │");
    } else {
      EXPECT_EQ(rtrim(kit::screen_line(t.con, 23)), rtrim(kClosingLine));
    }
  }
}

// A file of random bytes: shown line by line, no crash, the screen whole.
TEST(JournalViewFailure, BinaryFileIsShownWithoutHarm) {
  std::mt19937 gen(11);
  for (int round = 0; round < 5; ++round) {
    std::string junk(4000, '\0');
    for (char& ch : junk) ch = static_cast<char>(gen() & 0xFF);
    ViewRun t(junk, times(600, "k"));
    t.run_until_keys_end();
    EXPECT_EQ(rtrim(t.rig.line(1)), "┌──────────────────────────────────────────────────────────────────────────────┐");
    EXPECT_EQ(rtrim(t.rig.line(25)), "└──────────────────────────────────────────────────────────────────────────────┘");
    EXPECT_EQ(t.rig.con.window(), (kit::Rect{1, 1, 80, 25}));
  }
}

// The compare modes' paths are up to 80 bytes: the view reads every one.
TEST(JournalView, ReadsThePathsTheCompareModesWrite) {
  const std::string path = "\\" + std::string(70, 'J');
  ViewRun t(header_lines() + kOneRecord, "a");
  t.dir.write("TAV.CNF", path + "\r\n");
  t.dir.write(std::string(70, 'J'), header_lines() + kOneRecord);
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(7)), kRowTen);
}

// Past 1 TiB a row line has more than ten digits and is longer than 80
// characters: the view reads it whole, so the record keeps its grouping and
// the line shows from its offset on, the cells one column further right.
TEST(JournalView, RowLinesOfElevenDigitsAreReadWhole) {
  const uint8_t m[16] = {0x41}, t[16] = {0x42};
  const std::string master = format_row_line("MST-", 0x100'0000'0010ull, m, 16);
  const std::string transaction = format_row_line("TRN-", 0x100'0000'0010ull, t, 16);
  ASSERT_EQ(master.size(), 80u);  // 81 characters with its line end
  ModeRun r("", "", kOpenJournalView + "a");
  r.dir.write("TAV.JNL", header_lines() + kColumnHeaderLine + master + kCrLf + transaction + kCrLf +
                             marker_line(kMark + blank_cells(15)) + increase_line("01 " + blank_cells(15)) +
                             decrease_line(blank_cells(16)) + kCrLf + kCrLf + count_line(1));
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(7)), "│ 10000000010 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 A............... │");
  EXPECT_EQ(rtrim(r.rig.line(11)), "│ 10000000010 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B............... │");
  EXPECT_EQ(rtrim(r.rig.line(16)), "│    　増数  01                                                                │");
}

}  // namespace
}  // namespace tav::test
