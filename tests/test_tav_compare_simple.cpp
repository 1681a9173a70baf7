// The simple compare mode: no rows on the screen, the offset of the row in
// hand, no stop at differing rows, and the same compare journal as the
// normal mode.
#include <gtest/gtest.h>

#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

const std::string kSimpleStart = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   簡易コンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│                                                                              │
|│        画面確認はありません                                                  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│                                                                              │
|│        画面確認はありません                                                  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐
|│                                                                              │
|│        画面確認はありません                                                  │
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


TEST(CompareSimple, StartScreenSaysThreeTimesThatNothingIsShown) {
  ModeRun t(master33(), transaction33(), kOpenSimple + kChooseFiles);
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kSimpleStart));
}

// The offset line follows the walk: a key pauses it at row 0, 1 or 2, and
// the line shows that row's offset in direct output (white).
TEST(CompareSimple, OffsetLineShowsTheRowInHand) {
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ModeRun t(master33(), transaction33(),
              kOpenSimple + kChooseFiles + "s<poll:" + std::to_string(row + 1) + ">p");
    t.run_until_keys_end();
    char expected[80];
    std::snprintf(expected, sizeof expected, "│  現在ｱﾄﾞﾚｽ：%08X", row * 16);
    EXPECT_EQ(rtrim(t.rig.line(21)), std::string(expected) + std::string(57, ' ') + "│");
    EXPECT_EQ(rtrim(t.rig.line(23)), "│ コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。              │");
    // No rows, no marks: the notes stay alone in their frames.
    EXPECT_EQ(rtrim(t.rig.line(7)), "│        画面確認はありません                                                  │");
    EXPECT_EQ(rtrim(t.rig.line(15)), "│        画面確認はありません                                                  │");
  }
}

TEST(CompareSimple, NoStopAtDifferencesThreeRecordsAndTheCount) {
  ModeRun t(master33(), transaction33(), kOpenSimple + kChooseFiles + "s");
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(21)), "│ 不一致バイトは5バイトです。                                                  │");
  EXPECT_EQ(rtrim(t.rig.line(23)), "│ 何かキーを押すとメニューに戻ります。                                         │");
  EXPECT_EQ(t.journal(),
            header_lines() + kColumnHeaderLine +
                "MST-00000000 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n"
                "TRN-00000000 : 41 42 43 41 41 41 41 41 41 41 41 41 41 41 41 41 ABCAAAAAAAAAAAAA\r\n" +
                marker_line(blank_cells(1) + kMark + kMark + blank_cells(13)) +
                increase_line(blank_cells(1) + "01 02 " + blank_cells(13)) + decrease_line(blank_cells(16)) + kCrLf +
                kCrLf + kColumnHeaderLine +
                "MST-00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n"
                "TRN-00000010 : 41 30 41 41 41 41 41 41 41 41 41 41 41 41 41 FF A0AAAAAAAAAAAAA.\r\n" +
                marker_line(blank_cells(1) + kMark + blank_cells(13) + kMark) +
                increase_line(blank_cells(15) + "BE ") + decrease_line(blank_cells(1) + "11 " + blank_cells(14)) +
                kCrLf + kCrLf + kColumnHeaderLine + "MST-00000020 : 41 " + blank_cells(15) + "A\r\n" +
                "TRN-00000020 : 20 " + blank_cells(15) + " \r\n" + marker_line(kMark + blank_cells(15)) +
                increase_line(blank_cells(16)) + decrease_line("21 " + blank_cells(15)) + kCrLf + kCrLf +
                count_line(5));
}

TEST(CompareSimple, IdenticalAndEmptyFilesGiveTheAllMatchResult) {
  for (std::string data : {std::string(), std::string(100, 'x')}) {
    SCOPED_TRACE(data.size());
    ModeRun t(data, data, kOpenSimple + kChooseFiles + "s");
    t.run_until_keys_end();
    EXPECT_EQ(rtrim(t.rig.line(21)), "│ 基本・対象ファイルは全て一致しています。                                     │");
    EXPECT_EQ(t.journal(), header_lines() + kAllMatchLine);
  }
}

struct SimplePollCase {
  std::string name;
  std::string keys;  // after the start key
  int records;       // records in the journal
  bool closed;       // the journal has its closing line
};
void PrintTo(const SimplePollCase& c, std::ostream* os) { *os << c.name; }

class CompareSimplePoll : public ::testing::TestWithParam<SimplePollCase> {};

TEST_P(CompareSimplePoll, EndsOrGoesOn) {
  ModeRun t(master33(), transaction33(), kOpenSimple + kChooseFiles + "s" + GetParam().keys);
  t.run_until_keys_end();
  std::string j = t.journal();
  size_t records = 0;
  for (size_t at = 0; (at = j.find("EXE-C", at)) != std::string::npos; ++at) ++records;
  EXPECT_EQ(records, static_cast<size_t>(GetParam().records));
  EXPECT_EQ(j.ends_with(count_line(5)), GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CompareSimplePoll,
    ::testing::Values(
        // Holding ESC from the first row: nothing recorded, no closing line.
        SimplePollCase{"HoldingEscAtTheFirstRow", "<poll:1><Esc><Esc>", 0, false},
        // The record of a row is written after its poll: ESC at row 1 leaves row 0's.
        SimplePollCase{"HoldingEscAtTheSecondRow", "<poll:2><Esc><Esc>", 1, false},
        // HELP pauses; HELP again shows box 3; its key closes it and the walk goes on.
        SimplePollCase{"HelpThenHelpThenOn", "<poll:1><End><End>x", 3, true},
        // A letter pauses, another resumes.
        SimplePollCase{"LetterPausesLetterResumes", "<poll:2>ab", 3, true}),
    [](const auto& info) { return info.param.name; });

TEST(CompareSimple, HelpInThePauseShowsBoxThree) {
  ModeRun t(master33(), transaction33(), kOpenSimple + kChooseFiles + "s<poll:1><End><End>");
  t.run_until_keys_end();
  EXPECT_NE(t.rig.line(6).find("コンペア中のキー説明"), std::string::npos);
  EXPECT_NE(t.rig.line(15).find("あくまでもコンペア中は何も出来ません"), std::string::npos);
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

// Master and transaction of 5 GiB differ in one byte past 4 GiB, at
// 0x1_0000_0013: the simple walk journals that row with its true offset
// and nothing at 0x13, where a wrapped offset would read.
TEST(CompareSimpleLarge, RowsPastFourGibAreTheTrueOnes) {
  constexpr uint64_t kFourGib = uint64_t{1} << 32;
  constexpr uint64_t kSize = 5 * (uint64_t{1} << 30);
  LargeFileDir large;
  const std::string& dir = large.path();
  SKIP_WITHOUT_SPARSE_FILES(dir, kSize);
  ASSERT_TRUE(make_sparse_file(large.file("A.BIN"), kSize, kFourGib + 0x13, 'A'));
  ASSERT_TRUE(make_sparse_file(large.file("B.BIN"), kSize, kFourGib + 0x13, 'C'));
  std::ofstream(dir + "/TAV.CNF", std::ios::binary) << "\\TAV.JNL\r\n";
  kit::DosFs fs(dir);
  {
    // A key at a poll past 4 GiB pauses the walk there: the offset line
    // shows the row in hand with all its digits.
    // (The polls come about every 512 KiB of holes; which row is in hand
    // is the walk's business, not this test's.)
    kit::test::Rig paused(kOpenSimple + kChooseFiles + "s<poll:8400>p");
    EXPECT_THROW(tav_main(paused.con, fs, {}), kit::ScriptExhausted);
    const std::string line = rtrim(paused.line(21));
    const std::string label = "│  現在ｱﾄﾞﾚｽ：";
    ASSERT_TRUE(line.starts_with(label)) << line;
    const std::string digits = line.substr(label.size(), line.find(' ', label.size()) - label.size());
    EXPECT_EQ(digits.size(), 9u) << line;
    EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
    const uint64_t shown = std::stoull(digits, nullptr, 16);
    EXPECT_GT(shown, kFourGib) << line;
    EXPECT_LT(shown, kSize) << line;
  }
  kit::test::Rig rig(kOpenSimple + kChooseFiles + "s");
  EXPECT_THROW(tav_main(rig.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(rtrim(rig.line(21)), "│ 不一致バイトは1バイトです。                                                  │");
  std::ifstream in(dir + "/TAV.JNL", std::ios::binary);
  std::stringstream journal;
  journal << in.rdbuf();
  const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00";
  EXPECT_EQ(journal.str(), header_lines() + kColumnHeaderLine + "MST-100000010: 00 00 00 41" + zeros +
                               " ...A............\r\n" + "TRN-100000010: 00 00 00 43" + zeros + " ...C............\r\n" +
                               marker_line(blank_cells(3) + kMark + blank_cells(12)) +
                               increase_line(blank_cells(3) + "02 " + blank_cells(12)) +
                               decrease_line(blank_cells(16)) + kCrLf + kCrLf + count_line(1));
}

}  // namespace
}  // namespace tav::test
