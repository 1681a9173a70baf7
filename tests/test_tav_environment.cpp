// The environment file "\TAV.CNF": the setup screen of menu item 7 and the
// reader of the journal paths, on sound, missing and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "common/text/sjis.hpp"
#include "tests/test_tav_support.hpp"

namespace tav::test {
namespace {

using namespace std::string_literals;

const std::string kOpenSetup = times(6, "<Right>") + "<Enter>";

TEST(TavEnvironmentSetup, AsksForBothPathsInReverseBars) {
  TavRun t(kOpenSetup + "<Enter>");
  t.dir.write("TAV.CNF", "OLD CONTENTS\r\n");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kTitleBar + kBlankLine + R"(
|┌─ 通常ジャーナルのファイル名をパス名込みで入れて下さい。(↓ で\TAV.JNL) ───────┐
|│    \TAV.JNL                                                                  │
|└──────────────────────────────────────────────────────────────────────────────┘)" +
                                  times(3, kBlankLine) + R"(
|┌─ 前後比較ジャーナルのファイル名をパス名込みで入れて下さい。(↓ で\TAV.JN2) ───┐
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘)" +
                                  times(12, kBlankLine)));
  for (int y = 1; y <= 25; ++y)
    EXPECT_EQ(reverse_columns(t.rig, y), y == 6 || y == 12 ? "6-65" : "") << "line " << y;
  EXPECT_TRUE(t.rig.con.cursor_visible());
  EXPECT_EQ(t.rig.con.cursor_screen(), (kit::Pos{6, 12}));
  // The file was made anew before anything was typed; the first path is in it.
  EXPECT_EQ(t.dir.read("TAV.CNF"), "\\TAV.JNL\r\n");
}

struct PathCase {
  std::string name;
  std::string first_keys, second_keys;
  std::string first, second;  // the paths as written (UTF-8 here, Shift-JIS in the file)
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TavEnvironmentPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(TavEnvironmentPaths, WritesBothLinesAndReturnsToItemSeven) {
  const PathCase& c = GetParam();
  TavRun t(kOpenSetup + c.first_keys + c.second_keys);
  t.run_until_keys_end();

  std::string first = kit::sj(c.first), second = kit::sj(c.second);
  EXPECT_EQ(t.dir.read("TAV.CNF"), first + "\r\n" + second + "\r\n");
  EXPECT_EQ(screen(t.rig), fenced(kMenuScreen));
  EXPECT_EQ(reverse_columns(t.rig, 22), item_columns(7));
  EXPECT_FALSE(t.rig.con.cursor_visible());
  EXPECT_EQ(t.rig.term.slept_ms(), 2000);  // "環境が更新されました。" stays two seconds

  // The modes read back what the screen wrote.
  TavState st{t.rig.con, t.fs};
  EXPECT_EQ(read_environment(st, 1), first);
  EXPECT_EQ(read_environment(st, 2), second);
}

const std::string k70 = "\\" + std::string(69, 'P');

INSTANTIATE_TEST_SUITE_P(
    Keys, TavEnvironmentPaths,
    ::testing::Values(
        PathCase{"EmptyFieldsTakeDefaults", "<Enter>", "<Enter>", "\\TAV.JNL", "\\TAV.JN2"},
        PathCase{"EscEndsLikeReturn", "A:\\LOG\\ONE.JNL<Esc>", "<Esc>", "A:\\LOG\\ONE.JNL", "\\TAV.JN2"},
        PathCase{"SecondTyped", "<Space><BS><Enter>", "\\CTX.JN2<Enter>", "\\TAV.JNL", "\\CTX.JN2"},
        PathCase{"SeventyBytesWholeSeventyFirstIgnored", k70 + "Z<Enter>", k70 + "<Esc>", k70, k70},
        PathCase{"ShiftJisPath", "\\記録\\比較.JNL<Enter>", "\\記録\\前後.JN2<Enter>", "\\記録\\比較.JNL",
                 "\\記録\\前後.JN2"}),
    [](const auto& info) { return info.param.name; });

// The file cannot be made: the message at (1,4), and the program ends with
// status 1 and the reason for stderr.
TEST(TavEnvironmentSetup, UncreatableFileEndsTheProgramWithStatusOne) {
  struct Case {
    std::string name;
    std::string cnf;           // "dir": TAV.CNF is a directory, "fifo" a FIFO, "ro" a file without write bits
    std::string start_subdir;  // drive A: below the temporary directory
  };
  // A FIFO would hold a plain open until someone reads it; a file without
  // write bits would be written by root.
  for (const Case& c : {Case{"TavCnfIsADirectory", "dir", ""}, Case{"DriveAIsMissing", "", "missing"},
                        Case{"TavCnfIsAFifo", "fifo", ""}, Case{"TavCnfHasNoWriteBit", "ro", ""},
                        Case{"TavCnfIsALinkToNothing", "dangling", ""}, Case{"DriveAHasNoWriteBit", "closed", ""}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.cnf == "dir") std::filesystem::create_directory(dir.file("TAV.CNF"));
    if (c.cnf == "fifo") {
      ASSERT_EQ(::mkfifo(dir.file("TAV.CNF").c_str(), 0600), 0);
    }
    if (c.cnf == "ro") {
      dir.write("TAV.CNF", "\\KEEP.JNL\r\n");
      ::chmod(dir.file("TAV.CNF").c_str(), 0444);
    }
    // A link to nothing is not followed: its target is never created.
    if (c.cnf == "dangling") std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("TAV.CNF"));
    // No new file in a directory without write bits, for root neither.
    if (c.cnf == "closed") ::chmod(dir.path().c_str(), 0555);
    std::string drive_a = c.start_subdir.empty() ? dir.path() : dir.file(c.start_subdir);
    kit::DosFs fs(drive_a);
    kit::test::Rig rig(kOpenSetup);
    try {
      tav_main(rig.con, fs, {});
      ADD_FAILURE() << "the program went on";
    } catch (const kit::ProgramExit& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(e.message.find("環境ファイルが作れません。"), std::string::npos) << e.message;
      EXPECT_NE(e.message.find(drive_a + "/TAV.CNF"), std::string::npos) << e.message;
    }
    EXPECT_EQ(rtrim(rig.line(4)), "環境ファイルが作れません。");
    EXPECT_EQ(screen(rig), fenced(kTitleBar + "\n|環境ファイルが作れません。" + times(21, kBlankLine)));
    if (c.cnf == "ro") {
      EXPECT_EQ(dir.read("TAV.CNF"), "\\KEEP.JNL\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    if (c.cnf == "closed") {
      EXPECT_FALSE(std::filesystem::exists(dir.file("TAV.CNF")));
      ::chmod(dir.path().c_str(), 0755);
    }
  }
}

struct ReadCase {
  std::string name;
  // nullopt: no file; "/": TAV.CNF is a directory; "|fifo": a FIFO; "|zero":
  // a link to /dev/zero (an endless file without line ends).
  std::optional<std::string> contents;
  int which;
  size_t max_bytes;
  std::string expected;
  bool complaint;  // "環境が異常です。" shown for two seconds
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TavReadEnvironment : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TavReadEnvironment, GivesThePathOrNothing) {
  const ReadCase& c = GetParam();
  TempDir dir;
  if (c.contents == "/") std::filesystem::create_directory(dir.file("TAV.CNF"));
  else if (c.contents == "|fifo") ASSERT_EQ(::mkfifo(dir.file("TAV.CNF").c_str(), 0600), 0);
  else if (c.contents == "|zero") std::filesystem::create_symlink("/dev/zero", dir.file("TAV.CNF"));
  else if (c.contents) dir.write("TAV.CNF", *c.contents);
  kit::DosFs fs(dir.path());
  kit::test::Rig rig;
  TavState st{rig.con, fs};

  EXPECT_EQ(read_environment(st, c.which, c.max_bytes), c.expected);
  EXPECT_EQ(rtrim(rig.line(21)), c.complaint ? "         環境が異常です。" : "");
  EXPECT_EQ(rig.term.slept_ms(), c.complaint ? 2000 : 0);
  EXPECT_EQ(screen(rig), fenced(times(20, kBlankLine) + (c.complaint ? "\n|         環境が異常です。" : "\n|") +
                                times(4, kBlankLine)));
}

const std::string kDefaults = "\\TAV.JNL\r\n\\TAV.JN2\r\n";
const size_t kFull = kJournalPathMax, kView = kJournalViewPathMax;

INSTANTIATE_TEST_SUITE_P(
    Files, TavReadEnvironment,
    ::testing::Values(
        ReadCase{"Missing", std::nullopt, 1, kFull, "", true},
        ReadCase{"MissingSecond", std::nullopt, 2, kFull, "", true},
        ReadCase{"Directory", "/", 1, kFull, "", true},
        ReadCase{"Fifo", "|fifo", 1, kFull, "", true},
        ReadCase{"EndlessDevice", "|zero", 2, kFull, "", true},
        ReadCase{"ManyBlankLinesThenAPath", std::string(100000, '\n') + "\\A.JNL\r\n", 1, kFull, "", true},
        ReadCase{"DefaultsFirst", kDefaults, 1, kFull, "\\TAV.JNL", false},
        ReadCase{"DefaultsSecond", kDefaults, 2, kFull, "\\TAV.JN2", false},
        ReadCase{"TwoWordsFirstLineFirst", "\\A.JNL \\B.JN2\r\n\\C.JN2\r\n", 1, kFull, "\\A.JNL", false},
        ReadCase{"TwoWordsFirstLineSecond", "\\A.JNL \\B.JN2\r\n\\C.JN2\r\n", 2, kFull, "\\B.JN2", false},
        ReadCase{"SingleLineGivesEmptySecond", "\\ONE.JNL\r\n", 2, kFull, "", false},
        ReadCase{"NoLineEnd", "\\ONE.JNL", 1, kFull, "\\ONE.JNL", false},
        ReadCase{"EmptyFile", "", 1, kFull, "", false},
        ReadCase{"EmptyFileSecond", "", 2, kFull, "", false},
        ReadCase{"BlankLinesTabsAndBareLineFeeds", "\n\r\n \t\\A.JNL\t\n\n\\B.JN2", 2, kFull, "\\B.JN2", false},
        ReadCase{"EightyBytesFit", std::string(80, 'L') + "\r\n", 1, kFull, std::string(80, 'L'), false},
        ReadCase{"EightyOneBytesRefused", std::string(81, 'L') + "\r\n", 1, kFull, "", true},
        ReadCase{"JournalViewSixtyThreeFit", std::string(63, 'V'), 1, kView, std::string(63, 'V'), false},
        ReadCase{"JournalViewSixtyFourRefused", std::string(64, 'V'), 1, kView, "", true},
        ReadCase{"LongFirstTokenIsDropped", std::string(5000, 'X') + "\r\n\\B.JN2\r\n", 2, kFull, "\\B.JN2", false},
        ReadCase{"LongSecondLineLeavesFirst", "\\A.JNL\r\n" + std::string(5000, 'X'), 1, kFull, "\\A.JNL", false},
        ReadCase{"HugeLineWithoutEnd", std::string(200000, 'H'), 1, kFull, "", true},
        ReadCase{"BinaryBytesKept", "\x01\xff\x86\xa2\x7f\r\n"s, 1, kFull, "\x01\xff\x86\xa2\x7f"s, false},
        ReadCase{"ZeroByteRefused", "\\A\0B.JNL\r\n"s, 1, kFull, "", true},
        ReadCase{"CtrlZEndsTheText", "\\A.JNL\x1a\\B.JN2\r\n", 1, kFull, "\\A.JNL", false},
        ReadCase{"NothingAfterCtrlZ", "\\A.JNL\x1a\\B.JN2\r\n", 2, kFull, "", false},
        ReadCase{"CtrlZAfterTheLines", kDefaults + "\x1a", 2, kFull, "\\TAV.JN2", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tav::test
