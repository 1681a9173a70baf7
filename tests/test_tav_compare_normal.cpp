// The normal compare mode on the headless backend: its screens, the stop at
// a differing row, the key poll after every row (pause, ESC, HELP), the
// journal it writes, and files and journal paths that are not as expected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/console/console.hpp"
#include "tav/compare/compare_walk.hpp"
#include "tests/test_tav_repair_support.hpp"

namespace tav::test {
namespace {

// 40 bytes that differ in byte 0x13 only (0x41 and 0x43).
const std::string kForty(40, 'A');
std::string forty_with_c() {
  std::string t = kForty;
  t[0x13] = 'C';
  return t;
}

const std::string kStartScreen = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   通常コンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│                                                                              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│                                                                              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐
|│                                                                              │
|│                                                                              │
|│                                                                              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│                                                                              │
|│ 何かキーを押すとコンペアを開始します。                                       │
|│                                                                              │
|│                                                                              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

// Stopped at row 0x10: the mark in the fourth cell, the increase 02 under it.
const std::string kPauseScreen = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   通常コンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐
|│ 　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F                   │
|│    不一致           ※                                                        │
|│      増数           02                                                       │
|│      減数                                                                    │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│                                                                              │
|│ このアドレスには不一致があります。何かキーを押すとコンペアを再開します。     │
|│                                                                              │
|│ コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

// At the end: the last row (8 bytes) stays, the result and the closing prompt.
const std::string kResultScreen = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   通常コンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000020 : 41 41 41 41 41 41 41 41                         AAAAAAAA          │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000020 : 41 41 41 41 41 41 41 41                         AAAAAAAA          │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐
|│ 　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F                   │
|│    不一致                                                                    │
|│      増数                                                                    │
|│      減数                                                                    │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│                                                                              │
|│ 不一致バイトは1バイトです。                                                  │
|│                                                                              │
|│ 何かキーを押すとメニューに戻ります。                                         │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

const std::string kRowSixteen = "MST-00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n"
                                "TRN-00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA\r\n";
// The record of the row that differs in byte 0x13, with its two empty lines.
const std::string kRecordSixteen = kColumnHeaderLine + kRowSixteen +
                                   marker_line(blank_cells(3) + kMark + blank_cells(12)) +
                                   increase_line(blank_cells(3) + "02 " + blank_cells(12)) +
                                   decrease_line(blank_cells(16)) + kCrLf + kCrLf;

TEST(CompareNormal, StartPromptAfterBothFilesAreChosen) {
  ModeRun t(kForty, forty_with_c(), kOpenNormal + kChooseFiles);
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kStartScreen));
  // The journal exists, empty, before the start key.
  EXPECT_TRUE(std::filesystem::exists(t.dir.file("TAV.JNL")));
  EXPECT_EQ(t.journal(), "");
}

// A path too long for its frame line (a 240-byte name) is cut to fit: the
// frame keeps its 80 columns and its corner, and the end of the path, the
// file's own name, stays visible after the shortening mark.
TEST(CompareNormal, LongPathIsCutToItsFrameKeepingItsEnd) {
  const std::string name = "A" + std::string(232, 'X') + "END.BIN";
  ModeRun t(kForty, forty_with_c(), kOpenNormal + kChooseFiles);
  t.dir.write(name, forty_with_c());  // listed after A.BIN: the transaction
  t.run_until_keys_end();
  const std::string line = rtrim(t.rig.line(9));
  EXPECT_TRUE(line.starts_with("┌─ トランファイル：A:\\～")) << line;
  EXPECT_TRUE(line.ends_with("XXXXEND.BIN─┐")) << line;
  EXPECT_EQ(line.find("\\A.BIN"), std::string::npos);
  // Every other line is the usual start screen: nothing wrapped onto the next.
  ModeRun usual(kForty, forty_with_c(), kOpenNormal + kChooseFiles);
  usual.run_until_keys_end();
  for (int y = 1; y <= 25; ++y) {
    if (y == 9) continue;
    EXPECT_EQ(rtrim(t.rig.line(y)), rtrim(usual.rig.line(y))) << "line " << y;
  }
}

TEST(CompareNormal, StopsAtTheDifferingRowWithRedHeaders) {
  ModeRun t(kForty, forty_with_c(), kOpenNormal + kChooseFiles + "s");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kPauseScreen));
  std::vector<std::string> attrs = split_lines(t.rig.attrs());
  EXPECT_EQ(attrs[5].substr(2, 69), std::string(69, '1'));  // (3,6) red, to KANJI
  EXPECT_EQ(attrs[9].substr(2, 69), std::string(69, '1'));
  EXPECT_EQ(attrs[13].substr(2, 58), std::string(58, '1'));
  EXPECT_EQ(attrs[14], std::string(80, '.'));  // label and marks in white
  EXPECT_EQ(attrs[6], std::string(80, '.'));   // rows: direct output, white
  // Header only: the record is written after the key.
  EXPECT_EQ(t.journal(), header_lines());
}

TEST(CompareNormal, WritesTheRecordAfterTheKeyAndShowsTheCount) {
  ModeRun t(kForty, forty_with_c(), kOpenNormal + kChooseFiles + "sp");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kResultScreen));
  EXPECT_EQ(t.journal(), header_lines() + kRecordSixteen + count_line(1));
}

TEST(CompareNormal, ClosingKeyReturnsToTheMenuAtItemOne) {
  ModeRun t(kForty, forty_with_c(), kOpenNormal + kChooseFiles + "spq");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kMenuScreen));
  EXPECT_EQ(reverse_columns(t.rig, 22), item_columns(1));
}

TEST(CompareNormal, IdenticalFilesRunThroughWithTheAllMatchResult) {
  ModeRun t(kForty, kForty, kOpenNormal + kChooseFiles + "s");
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(7)), "│ 00000020 : 41 41 41 41 41 41 41 41                         AAAAAAAA          │");
  EXPECT_EQ(rtrim(t.rig.line(21)), "│ 基本・対象ファイルは全て一致しています。                                     │");
  EXPECT_EQ(t.journal(), header_lines() + kAllMatchLine);
  EXPECT_EQ(split_lines(t.journal()).size(), 3u);
}

TEST(CompareNormal, EmptyMasterShowsNoRow) {
  ModeRun t("", "anything", kOpenNormal + kChooseFiles + "s");
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(7)), "│                                                                              │");
  EXPECT_EQ(rtrim(t.rig.line(11)), "│                                                                              │");
  EXPECT_EQ(rtrim(t.rig.line(21)), "│ 基本・対象ファイルは全て一致しています。                                     │");
  EXPECT_EQ(t.journal(), header_lines() + kAllMatchLine);
}

// A transaction file longer than the master is compared only as far as the
// master goes; a shorter one is compared with zero bytes past its end.
TEST(CompareNormal, TransactionLongerOrShorterThanTheMaster) {
  {
    ModeRun t(kForty, kForty + "tail", kOpenNormal + kChooseFiles + "s");
    t.run_until_keys_end();
    EXPECT_EQ(t.journal(), header_lines() + kAllMatchLine);
  }
  {
    ModeRun t(std::string(18, 'A'), std::string(17, 'A'), kOpenNormal + kChooseFiles + "sp");
    t.run_until_keys_end();
    EXPECT_EQ(t.journal(), header_lines() + kColumnHeaderLine + "MST-00000010 : 41 41 " + blank_cells(14) + "AA\r\n" +
                               "TRN-00000010 : 41 00 " + blank_cells(14) + "A.\r\n" +
                               marker_line(blank_cells(1) + kMark + blank_cells(14)) + increase_line(blank_cells(16)) +
                               decrease_line(blank_cells(1) + "41 " + blank_cells(14)) + kCrLf + kCrLf +
                               count_line(1));
  }
}

// A short last row that differs, and a Shift-JIS pair cut by the row end:
// each half shows as '.' in its own row.
TEST(CompareNormal, ShortLastRowAndAPairSplitAtTheRowEnd) {
  std::string m = std::string(15, 'A') + "\x82\xA0" + "BC";  // 19 bytes
  std::string t = std::string(15, 'A') + "\x82\xA0" + "BD";
  t[0] = 'Z';
  ModeRun r(m, t, kOpenNormal + kChooseFiles + "sxy");
  r.run_until_keys_end();
  EXPECT_EQ(r.journal(),
            header_lines() + kColumnHeaderLine +
                "MST-00000000 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 82 AAAAAAAAAAAAAAA.\r\n"
                "TRN-00000000 : 5A 41 41 41 41 41 41 41 41 41 41 41 41 41 41 82 ZAAAAAAAAAAAAAA.\r\n" +
                marker_line(kMark + blank_cells(15)) + increase_line("19 " + blank_cells(15)) +
                decrease_line(blank_cells(16)) + kCrLf + kCrLf + kColumnHeaderLine + "MST-00000010 : A0 42 43 " +
                blank_cells(13) + ".BC\r\n" + "TRN-00000010 : A0 42 44 " + blank_cells(13) + ".BD\r\n" +
                marker_line(blank_cells(2) + kMark + blank_cells(13)) +
                increase_line(blank_cells(2) + "01 " + blank_cells(13)) + decrease_line(blank_cells(16)) + kCrLf +
                kCrLf + count_line(2));
}

// ---- the key poll ------------------------------------------------------------

// 64 identical bytes: four rows, no stop of their own.
const std::string kSixtyFour(64, 'A');

// A key pauses the walk at the row it arrives after, and that row is on the
// screen whole, marks and all, whatever the renderer skipped before. The
// walk polls once per step, and a step passes a whole run of equal rows:
// the first poll comes after row 0, the second after the run's last row
// (row 3), the rows between are passed without one.
TEST(CompareNormalKeyPoll, PausedRowIsShownWhole) {
  for (auto [poll, row] : {std::pair{1, 0}, std::pair{2, 3}}) {
    SCOPED_TRACE(poll);
    ModeRun t(kSixtyFour, kSixtyFour, kOpenNormal + kChooseFiles + "s<poll:" + std::to_string(poll) + ">p");
    t.run_until_keys_end();
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08X", row * 16);
    EXPECT_EQ(rtrim(t.rig.line(7)),
              "│ " + std::string(offset) + " : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │");
    EXPECT_EQ(rtrim(t.rig.line(11)), rtrim(t.rig.line(7)));
    // The walk waits in the pause: no result yet.
    EXPECT_EQ(rtrim(t.rig.line(21)), "│                                                                              │");
  }
}

// A run of equal rows longer than a block is passed a block at a time, so a
// key is polled at least once per block (about 65536 rows): a key that
// comes with the second poll pauses the walk at the first block's last row,
// shown whole.
TEST(CompareNormalKeyPoll, KeyIsPolledAtLeastOncePerBlock) {
  const std::string same(CompareWalk::kBlockBytes * 2 + 40, 'A');
  ModeRun t(same, same, kOpenNormal + kChooseFiles + "s<poll:2>p");
  t.run_until_keys_end();
  char offset[16];
  std::snprintf(offset, sizeof offset, "%08zX", CompareWalk::kBlockBytes - 16);
  EXPECT_EQ(rtrim(t.rig.line(7)),
            "│ " + std::string(offset) + " : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │");
  EXPECT_EQ(rtrim(t.rig.line(21)), "│                                                                              │");
}

struct PollCase {
  std::string name;
  std::string keys;     // after the start key
  std::string journal;  // after the header lines
  bool result;          // the walk reached the end
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class CompareNormalPoll : public ::testing::TestWithParam<PollCase> {};

// Files of 64 bytes that differ in row 2 only (byte 0x23).
TEST_P(CompareNormalPoll, PausesResumesAndEnds) {
  std::string t = kSixtyFour;
  t[0x23] = 'C';
  ModeRun r(kSixtyFour, t, kOpenNormal + kChooseFiles + "s" + GetParam().keys);
  r.run_until_keys_end();
  EXPECT_EQ(r.journal(), header_lines() + GetParam().journal);
  const std::string result = "│ 不一致バイトは1バイトです。                                                  │";
  if (GetParam().result) EXPECT_EQ(rtrim(r.rig.line(21)), result);
  else EXPECT_EQ(screen(r.rig), fenced(kMenuScreen));
}

const std::string kRecordTwenty =
    kColumnHeaderLine + "MST-00000020 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n" +
    "TRN-00000020 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA\r\n" +
    marker_line(blank_cells(3) + kMark + blank_cells(12)) + increase_line(blank_cells(3) + "02 " + blank_cells(12)) +
    decrease_line(blank_cells(16)) + kCrLf + kCrLf;

INSTANTIATE_TEST_SUITE_P(
    Keys, CompareNormalPoll,
    ::testing::Values(
        // A letter pauses after row 0, another resumes; the differing row stops.
        PollCase{"LetterPausesLetterResumes", "<poll:1>ab" "d", kRecordTwenty + count_line(1), true},
        // ESC in the pause ends the walk before the differing row: header only.
        PollCase{"EscBeforeTheFirstDifferingRow", "<poll:1>a<Esc>", "", false},
        // ESC at the differing row's poll: counted, not written, no closing line.
        PollCase{"EscAtTheDifferingRowIsNotRecorded", "<poll:3>a<Esc>", "", false},
        // ESC at the stop message only resumes; the record is written.
        PollCase{"EscAtTheStopMessageResumes", "<Esc>", kRecordTwenty + count_line(1), true},
        // ESC after the record: the record stays, no closing line.
        PollCase{"EscAfterARecord", "d<poll:1>a<Esc>", kRecordTwenty, false},
        // Holding ESC: the first pauses, the second ends.
        PollCase{"HoldingEsc", "<poll:2><Esc><Esc>", "", false},
        // HELP in the pause shows box 3; a key closes it and the walk goes on.
        PollCase{"HelpInThePauseThenOn", "<poll:1>a<End>xd", kRecordTwenty + count_line(1), true},
        // A special key's second byte is pending after it: it pauses again.
        PollCase{"ArrowInThePausePausesAgain", "<poll:1>a<Right>bd", kRecordTwenty + count_line(1), true}),
    [](const auto& info) { return info.param.name; });

// HELP in the pause: box 3 over the rows; after its key the screen is back
// exactly, cells and colours (a key typed at once pauses again right there).
TEST(CompareNormalKeyPoll, HelpBoxThreeOverTheRowsThenTheSameScreen) {
  const std::string start = kOpenNormal + kChooseFiles + "s<poll:1>a";
  ModeRun before(kForty, forty_with_c(), start);
  before.run_until_keys_end();
  ModeRun help(kForty, forty_with_c(), start + "<End>");
  help.run_until_keys_end();
  EXPECT_NE(help.rig.line(6).find("コンペア中のキー説明"), std::string::npos);
  EXPECT_NE(help.rig.line(8).find("コンペア一時停止"), std::string::npos);
  ModeRun after(kForty, forty_with_c(), start + "<End>x<ahead>y");
  after.run_until_keys_end();
  EXPECT_EQ(after.rig.text(), before.rig.text());
  EXPECT_EQ(after.rig.attrs(), before.rig.attrs());
}

// ---- files and journal paths that are not as expected --------------------------

TEST(CompareNormalFailure, CancelledSelectionReturnsSilently) {
  ModeRun t(kForty, kForty, kOpenNormal + "<Esc>");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kMenuScreen));
  EXPECT_EQ(t.rig.term.slept_ms(), 0);
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("TAV.JNL")));
}

struct JournalPathCase {
  std::string name;
  std::string environment;  // contents of TAV.CNF; "-" for none
  long long slept;          // two seconds per message
};
void PrintTo(const JournalPathCase& c, std::ostream* os) { *os << c.name; }

class CompareNormalJournalPath : public ::testing::TestWithParam<JournalPathCase> {};

// The journal cannot be created: the message at (2,16) for two seconds, back
// to the menu, nothing compared, and the data files untouched.
TEST_P(CompareNormalJournalPath, CannotBeCreated) {
  const JournalPathCase& c = GetParam();
  WatchedModeRun t(kForty, forty_with_c(), kOpenNormal + kChooseFiles);
  std::filesystem::create_directory(t.dir.file("DIR"));
  ASSERT_EQ(::link(t.dir.file("B.BIN").c_str(), t.dir.file("LINK.BIN").c_str()), 0);
  ASSERT_EQ(::mkfifo(t.dir.file("PIPE").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", t.dir.file("NULL"));
  std::filesystem::create_symlink(t.dir.file("ELSEWHERE"), t.dir.file("DANGLING"));
  t.dir.write("RO.JNL", "kept");
  ASSERT_EQ(::chmod(t.dir.file("RO.JNL").c_str(), 0444), 0);
  const std::string zeb_journal = "\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:B.BIN\r\n";
  t.dir.write("ZEB.JNL", zeb_journal);
  std::filesystem::remove(t.dir.file("TAV.CNF"));
  if (c.environment == "|fifo") ASSERT_EQ(::mkfifo(t.dir.file("TAV.CNF").c_str(), 0600), 0);
  else if (c.environment != "-") t.dir.write("TAV.CNF", c.environment);
  t.run_until_keys_end();
  EXPECT_EQ(t.term.slept_ms(), c.slept);
  ASSERT_FALSE(t.term.screens.empty());
  // The lower frames are not drawn yet: the message stands alone at (2,16).
  const size_t last = t.term.screens.size() - 1;
  EXPECT_EQ(t.term.line(last, 16), " ジャーナルが作成出来ない。");
  // Without an environment file its own message came first, at (10,21).
  EXPECT_EQ(t.term.line(0, 21), c.slept == 4000 ? "         環境が異常です。" : "");
  // Nothing of the walk ran: no start prompt, no rows.
  EXPECT_EQ(t.term.line(last, 7), "│                                                                              │");
  EXPECT_EQ(t.dir.read("A.BIN"), kForty);
  EXPECT_EQ(t.dir.read("B.BIN"), forty_with_c());
  EXPECT_EQ(t.dir.read("RO.JNL"), "kept");
  EXPECT_EQ(t.dir.read("ZEB.JNL"), zeb_journal);
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("ELSEWHERE")));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CompareNormalJournalPath,
    ::testing::Values(JournalPathCase{"NoEnvironmentFile", "-", 4000},
                      JournalPathCase{"EmptyEnvironmentFile", "", 2000},
                      JournalPathCase{"NamesTheMaster", "\\A.BIN\r\n\\TAV.JN2\r\n", 2000},
                      JournalPathCase{"NamesTheTransactionWithADrive", "A:\\B.BIN\r\n\\TAV.JN2\r\n", 2000},
                      JournalPathCase{"NamesAHardLinkOfTheTransaction", "\\LINK.BIN\r\n\\TAV.JN2\r\n", 2000},
                      JournalPathCase{"NamesADirectory", "\\DIR\r\n\\TAV.JN2\r\n", 2000},
                      // A FIFO's open would wait for a reader; a device is no journal.
                      JournalPathCase{"NamesAFifo", "\\PIPE\r\n\\TAV.JN2\r\n", 2000},
                      JournalPathCase{"NamesADevice", "\\NULL\r\n\\TAV.JN2\r\n", 2000},
                      // No write bit: not written, for root neither.
                      JournalPathCase{"NamesAFileWithoutWriteBits", "\\RO.JNL\r\n\\TAV.JN2\r\n", 2000},
                      // zeb's update journal: cutting it would lose what zeb --undo needs.
                      JournalPathCase{"NamesZebsJournal", "\\ZEB.JNL\r\n\\TAV.JN2\r\n", 2000},
                      // A link to nothing is not followed: its target is never created.
                      JournalPathCase{"NamesALinkToNothing", "\\DANGLING\r\n\\TAV.JN2\r\n", 2000},
                      JournalPathCase{"EnvironmentFileIsAFifo", "|fifo", 4000},
                      JournalPathCase{"NoSuchDrive", "K:\\TAV.JNL\r\n\\TAV.JN2\r\n", 2000}),
    [](const auto& info) { return info.param.name; });

// ---- files that change while the walk waits ----------------------------------

// The journal's record of a row of n bytes where every master byte is 'A'
// and every transaction byte 'B'.
std::string ab_record(uint32_t offset, int n) {
  char at[9];
  std::snprintf(at, sizeof at, "%08X", offset);
  auto cells = [&](std::string_view cell) {
    std::string out;
    for (int k = 0; k < 16; ++k) out += k < n ? std::string(cell) : "   ";
    return out;
  };
  return kColumnHeaderLine + "MST-" + at + " : " + cells("41 ") + std::string(static_cast<size_t>(n), 'A') + kCrLf +
         "TRN-" + at + " : " + cells("42 ") + std::string(static_cast<size_t>(n), 'B') + kCrLf +
         marker_line(cells(kMark)) + increase_line(cells("01 ")) + decrease_line(blank_cells(16)) + kCrLf + kCrLf;
}

// The master is cut short while the walk waits at its first differing row:
// after the key, only rows that the master still holds are shown, counted
// and journalled, none from what was read ahead before the wait.
TEST(CompareNormalChange, MasterCutShortDuringThePauseEndsTheWalkAtItsNewEnd) {
  struct Case {
    int new_size;
    std::string answers;  // one key per differing row still there
    std::string records;
    long count;
  };
  for (const Case& c : {Case{16, "1", ab_record(0, 16), 16},
                        Case{40, "123", ab_record(0, 16) + ab_record(0x10, 16) + ab_record(0x20, 8), 40},
                        Case{0, "", "", 0}}) {
    SCOPED_TRACE(c.new_size);
    const std::string tail = (c.answers.empty() ? "1" : c.answers) + "q";
    HookedModeRun r(std::string(48, 'A'), std::string(48, 'B'), kOpenNormal + kChooseFiles + "s" + tail);
    r.dir.write("TAV.CNF", "\\TAV.JNL\r\n\\TAV.JN2\r\n");
    r.before_keys(tail, [&] { ASSERT_EQ(::truncate(r.dir.file("A.BIN").c_str(), c.new_size), 0); });
    r.run_until_keys_end();
    EXPECT_EQ(r.dir.read("TAV.JNL"),
              header_lines() + c.records + (c.count == 0 ? kAllMatchLine : count_line(c.count)));
  }
}

// A file cut short or grown while the walk waits at its differing row: the
// result does not say that the files were compared as they are (the mode
// compares no sizes, but a size that changed under the walk is told). The
// files are zeros, so that no row but the first differs whatever the sizes.
TEST(CompareNormalChange, AFileCutOrGrownDuringTheWalkIsToldInTheResult) {
  const std::string changed = "比較中にファイルの大きさが変わった。";
  struct Case {
    const char* name;
    const char* file;
    int new_size;  // -1: unchanged
    std::string result;
  };
  for (const Case& c : {Case{"Unchanged", "A.BIN", -1, "不一致バイトは1バイトです。"},
                        Case{"MasterCut", "A.BIN", 32, changed}, Case{"MasterGrown", "A.BIN", 64, changed},
                        Case{"TransactionCut", "B.BIN", 16, changed},
                        Case{"TransactionGrown", "B.BIN", 64, changed}}) {
    SCOPED_TRACE(c.name);
    std::string transaction(48, '\0');
    transaction[0] = '\x01';
    HookedModeRun r(std::string(48, '\0'), transaction, kOpenNormal + kChooseFiles + "s1");
    r.dir.write("TAV.CNF", "\\TAV.JNL\r\n\\TAV.JN2\r\n");
    const std::string path = r.dir.file(c.file);
    r.before_keys("1", [&] {
      if (c.new_size >= 0) {
        ASSERT_EQ(::truncate(path.c_str(), c.new_size), 0);
      }
    });
    r.run_until_keys_end();
    EXPECT_NE(r.line(21).find(c.result), std::string::npos) << r.line(21);
    EXPECT_TRUE(r.dir.read("TAV.JNL").ends_with(count_line(1)));
  }
}

// ---- offsets past 4 GiB ----------------------------------------------------------

// Master and transaction of 5 GiB differ in one byte past 4 GiB, at
// 0x1_0000_0013: that row is compared and journalled with its true offset
// (nine digits in the places of the label's first blank and colon), and
// nothing is found at 0x13, where a wrapped offset would read.
TEST(CompareNormalLarge, RowsPastFourGibAreTheTrueOnes) {
  constexpr uint64_t kFourGib = uint64_t{1} << 32;
  constexpr uint64_t kSize = 5 * (uint64_t{1} << 30);
  LargeFileDir large;
  const std::string& dir = large.path();
  SKIP_WITHOUT_SPARSE_FILES(dir, kSize);
  ASSERT_TRUE(make_sparse_file(large.file("A.BIN"), kSize, kFourGib + 0x13, 'A'));
  ASSERT_TRUE(make_sparse_file(large.file("B.BIN"), kSize, kFourGib + 0x13, 'C'));
  std::ofstream(dir + "/TAV.CNF", std::ios::binary) << "\\TAV.JNL\r\n";
  // The start key, the key at the stop, then the result waits.
  kit::test::Rig rig(kOpenNormal + kChooseFiles + "s" + "x");
  kit::DosFs fs(dir);
  EXPECT_THROW(tav_main(rig.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(rtrim(rig.line(21)), "│ 不一致バイトは1バイトです。                                                  │");
  // The last row, at 0x1_3FFF_FFF0, shows all its digits.
  EXPECT_EQ(rtrim(rig.line(7)), "│ 13FFFFFF0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................  │");
  std::ifstream in(dir + "/TAV.JNL", std::ios::binary);
  std::stringstream journal;
  journal << in.rdbuf();
  const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00";
  EXPECT_EQ(journal.str(), header_lines() + kColumnHeaderLine + "MST-100000010: 00 00 00 41" + zeros + " ...A............\r\n" +
                               "TRN-100000010: 00 00 00 43" + zeros + " ...C............\r\n" +
                               marker_line(blank_cells(3) + kMark + blank_cells(12)) +
                               increase_line(blank_cells(3) + "02 " + blank_cells(12)) +
                               decrease_line(blank_cells(16)) + kCrLf + kCrLf + count_line(1));

  // The journal view replays the record in the places of the walk's screen.
  kit::test::Rig view(kOpenJournalView + "a");
  EXPECT_THROW(tav_main(view.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(rtrim(view.line(7)), "│ 100000010: 00 00 00 41 00 00 00 00 00 00 00 00 00 00 00 00 ...A............  │");
  EXPECT_EQ(rtrim(view.line(11)), "│ 100000010: 00 00 00 43 00 00 00 00 00 00 00 00 00 00 00 00 ...C............  │");
  EXPECT_EQ(rtrim(view.line(15)), "│    不一致           ※                                                        │");
}

}  // namespace
}  // namespace tav::test
