// The interactive compare modes with their journal on a disk that fills up
// during the walk: the journal keeps the records that fit, each whole; the
// mode says so in its message line and stops, instead of walking on as if
// every difference were recorded and closing with the usual result.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

// The headless backend keeping the screen of every wait for a key.
class KeyWatch : public kit::HeadlessTerminal {
 public:
  kit::InputEvent wait_input(const kit::ScreenView& console) override {
    screens.push_back(kit::screen_text(console));
    return HeadlessTerminal::wait_input(console);
  }
  // Line y (1 to 25) of screen i, trailing blanks removed.
  std::string line(size_t i, int y) const {
    return rtrim(split_lines(screens.at(i)).at(static_cast<size_t>(y - 1)));
  }
  std::vector<std::string> screens;
};

// A tmpfs mounted at dir/JD with free_pages pages left free (mounting needs
// root: without it the test is skipped with the reason).
class SmallDisk {
 public:
  SmallDisk(const TempDir& dir, int free_pages) : path_(dir.file("JD")) {
    ::mkdir(path_.c_str(), 0755);
    if (geteuid() != 0) {
      why_ = "mounting a small tmpfs needs root";
      return;
    }
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    const std::string filler = path_ + "/filler";
    std::ofstream out(filler, std::ios::binary);
    const std::string page(4096, 'f');
    for (int i = 0; i < 32 && out.write(page.data(), page.size()).flush(); ++i) {
    }
    out.close();
    const auto size = std::filesystem::file_size(filler);
    std::filesystem::resize_file(filler, size - std::min<uintmax_t>(size, 4096u * static_cast<unsigned>(free_pages)));
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& why_not() const { return why_; }

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

struct FullDiskRun {
  TempDir dir;
  KeyWatch term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  FullDiskRun(std::string_view script) {
    term.add_script(script);
    // Every row of the 64 KiB differs: far more records than the disk holds.
    dir.write("A.BIN", std::string(65536, 'A'));
    dir.write("B.BIN", std::string(65536, 'B'));
    dir.write("TAV.CNF", "\\JD\\TAV.JNL\r\n\\JD\\TAV.JN2\r\n");
  }
  void run_until_keys_end() { EXPECT_THROW(tav_main(con, fs, {}), kit::ScriptExhausted); }
  // How many waits showed line y as text.
  size_t screens_with(int y, const std::string& text) const {
    size_t n = 0;
    for (size_t i = 0; i < term.screens.size(); ++i) n += term.line(i, y).find(text) != std::string::npos;
    return n;
  }
};

// The journal ends after a whole record: what follows the header is a run of
// records, each starting with the column header line.
// The first record has lines_per_record - first_shorter lines (the context
// journal has no previous row at offset 0).
void expect_whole_records(const std::string& journal, const std::string& header, size_t lines_per_record,
                          size_t first_shorter = 0) {
  ASSERT_TRUE(journal.starts_with(header)) << journal.substr(0, 200);
  const std::string records = journal.substr(header.size());
  ASSERT_FALSE(records.empty()) << "no record kept, though the disk had room for some";
  size_t lines = static_cast<size_t>(std::count(records.begin(), records.end(), '\n'));
  EXPECT_TRUE(records.ends_with("\r\n\r\n")) << "the journal ends inside a record";
  EXPECT_EQ((lines + first_shorter) % lines_per_record, 0u) << lines;
  EXPECT_TRUE(records.starts_with(kColumnHeaderLine));
}

TEST(CompareJournalFull, SimpleModeKeepsWholeRecordsAndSaysSo) {
  FullDiskRun t(kOpenSimple + kChooseFiles + "s");
  SmallDisk disk(t.dir, 2);
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  t.run_until_keys_end();
  // The start line gives no result the journal does not hold.
  EXPECT_EQ(t.screens_with(21, "ジャーナルに書き込めない。"), 1u);
  EXPECT_EQ(t.screens_with(21, "不一致"), 0u);
  EXPECT_NE(rtrim(kit::screen_line(t.con, 21)).find("ジャーナルに書き込めない。"), std::string::npos);
  EXPECT_NE(rtrim(kit::screen_line(t.con, 23)).find("何かキーを押すと"), std::string::npos) << kit::screen_line(t.con, 23);
  expect_whole_records(t.dir.read("JD/TAV.JNL"), header_lines(), 8);
}

TEST(CompareJournalFull, BeforeAfterModeStopsPausingOnceTheJournalFails) {
  // A key for every pause there could be: the walk must stop long before.
  FullDiskRun t(kOpenBeforeAfter + kChooseFiles + "s" + std::string(200, 'x'));
  SmallDisk disk(t.dir, 1);
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  t.run_until_keys_end();
  EXPECT_EQ(t.screens_with(23, "前後比較用ジャーナルに書き込めない。"), 1u);
  const size_t pauses = t.screens_with(22, "このアドレスには不一致があります。");
  EXPECT_GT(pauses, 0u);
  EXPECT_LT(pauses, 20u);
  expect_whole_records(t.dir.read("JD/TAV.JN2"), header_lines(), 11, 1);
}

}  // namespace
}  // namespace tav::test
