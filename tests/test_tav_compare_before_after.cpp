// The before/after compare mode: the master's previous and next rows on the
// screen and in the context journal, with the prompts one line lower.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

// 48 bytes 0x30 to 0x5F; the transaction differs in byte 0x15 only.
std::string master48() {
  std::string m;
  for (int b = 0x30; b < 0x60; ++b) m += static_cast<char>(b);
  return m;
}
std::string transaction48() {
  std::string t = master48();
  t[0x15] = '\0';
  return t;
}

const std::string kStopScreen = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   前後確認コンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000010 : 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F @ABCDEFGHIJKLMNO  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000010 : 40 41 42 43 44 00 46 47 48 49 4A 4B 4C 4D 4E 4F @ABCD.FGHIJKLMNO  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減／マスタファイル前後データ ─────────────────────────────────┐
|│ 　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F                   │
|│    不一致                 ※                                                  │
|│      増数                                                                    │
|│      減数                 45                                                 │
|│ 00000000 : 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?  │
|│ 00000020 : 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F PQRSTUVWXYZ[\]^_  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│ このアドレスには不一致があります。何かキーを押すとコンペアを再開します。     │
|│                                                                              │
|│ コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

TEST(CompareBeforeAfter, StartPromptOnLineTwentyThree) {
  ModeRun t(master48(), transaction48(), kOpenBeforeAfter + kChooseFiles);
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(4)), " ■ ■ ■   前後確認コンペアモード  ■ ■ ■");
  EXPECT_EQ(rtrim(t.rig.line(20)), "└──────────────────────────────────────────────────────────────────────────────┘");
  EXPECT_EQ(rtrim(t.rig.line(21)), "┌──────────────────────────────────────────────────────────────────────────────┐");
  EXPECT_EQ(rtrim(t.rig.line(23)), "│ 何かキーを押すとコンペアを開始します。                                       │");
  EXPECT_EQ(t.context_journal(), "");
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("TAV.JNL")));  // only the context journal
}

TEST(CompareBeforeAfter, StopShowsThePreviousAndNextRows) {
  ModeRun t(master48(), transaction48(), kOpenBeforeAfter + kChooseFiles + "s");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kStopScreen));
}

// The middle row of three: the record carries both neighbours, eleven lines.
TEST(CompareBeforeAfter, ContextRecordOfTheMiddleRow) {
  ModeRun t(master48(), transaction48(), kOpenBeforeAfter + kChooseFiles + "sx");
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(23)), "│ 不一致バイトは1バイトです。                                                  │");
  EXPECT_EQ(rtrim(t.rig.line(24)), "│ 何かキーを押すとメニューに戻ります。                                         │");
  // The last row stays with its previous row and an empty next row.
  EXPECT_EQ(rtrim(t.rig.line(18)), "│ 00000010 : 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F @ABCDEFGHIJKLMNO  │");
  EXPECT_EQ(rtrim(t.rig.line(19)), "│ 00000030 :                                                                   │");
  EXPECT_EQ(t.context_journal(),
            header_lines() + kColumnHeaderLine +
                "MST-00000010 : 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F @ABCDEFGHIJKLMNO\r\n"
                "TRN-00000010 : 40 41 42 43 44 00 46 47 48 49 4A 4B 4C 4D 4E 4F @ABCD.FGHIJKLMNO\r\n" +
                marker_line(blank_cells(5) + kMark + blank_cells(10)) + increase_line(blank_cells(16)) +
                decrease_line(blank_cells(5) + "45 " + blank_cells(10)) +
                "MST-00000000 : 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?\r\n"
                "MST-00000020 : 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F PQRSTUVWXYZ[\\]^_\r\n" +
                kCrLf + kCrLf + kCrLf + count_line(1));
}

// Which neighbour lines a record gets, by the rows that differ: the first
// row has no previous line, the last row an empty next line, a short last
// row's neighbour carries its own length.
struct ContextCase {
  std::string name;
  size_t size;
  std::vector<size_t> flips;
  std::vector<std::string> neighbours;  // "MST-" lines, as offset and text column
};
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class CompareBeforeAfterContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(CompareBeforeAfterContext, NeighbourLines) {
  const ContextCase& c = GetParam();
  std::string m, t;
  for (size_t i = 0; i < c.size; ++i) m += static_cast<char>('a' + i % 26);
  t = m;
  for (size_t f : c.flips) t[f] = '#';
  ModeRun r(m, t, kOpenBeforeAfter + kChooseFiles + "s" + std::string(c.flips.size(), 'x'));
  r.run_until_keys_end();
  // The neighbour lines are the "MST-" lines after the first of each record.
  std::vector<std::string> got;
  bool in_record = false;
  for (const std::string& line : split_lines(r.context_journal())) {
    if (line.starts_with(" ")) in_record = false;  // a column header line
    if (!line.starts_with("MST-")) continue;
    if (!in_record) {
      in_record = true;
      continue;
    }
    const size_t text = 15 + 48;
    got.push_back(line.substr(4, 8) + " " + line.substr(text, line.size() - text - 1));
  }
  EXPECT_EQ(got, c.neighbours);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CompareBeforeAfterContext,
    ::testing::Values(
        // Exactly 16 bytes: no previous row, an empty next row (ten lines).
        ContextCase{"OneRow", 16, {3}, {"00000010 "}},
        // 40 bytes: the row at 0x10 has a next row of 8 bytes; the last row an empty one.
        ContextCase{"ShortLastRowAsNext", 40, {0x14}, {"00000000 abcdefghijklmnop", "00000020 ghijklmn"}},
        ContextCase{"ShortLastRowDiffers", 40, {0x25}, {"00000010 qrstuvwxyzabcdef", "00000030 "}},
        // Two rows in a row: the second record's previous row is the first's master row.
        ContextCase{"ConsecutiveRows", 48, {1, 0x11},
                    {"00000010 qrstuvwxyzabcdef", "00000000 abcdefghijklmnop", "00000020 ghijklmnopqrstuv"}}),
    [](const auto& info) { return info.param.name; });

TEST(CompareBeforeAfter, OneRowRecordIsTenLines) {
  std::string m(16, 'M'), t(16, 'M');
  t[0] = 'T';
  ModeRun r(m, t, kOpenBeforeAfter + kChooseFiles + "sx");
  r.run_until_keys_end();
  std::vector<std::string> lines = split_lines(r.context_journal());
  // Two header lines, ten record lines, the empty line before the count, the count.
  ASSERT_EQ(lines.size(), 2u + 10u + 2u);
  EXPECT_EQ(lines[8], "MST-00000010 : " + blank_cells(16) + "\r");
  EXPECT_EQ(lines[9], "\r");
}

// The context journal's path is the second path; without one the mode says so.
TEST(CompareBeforeAfter, NoSecondPathMeansNoContextJournal) {
  WatchedModeRun t(master48(), transaction48(), kOpenBeforeAfter + kChooseFiles);
  t.dir.write("TAV.CNF", "\\TAV.JNL\r\n");
  t.run_until_keys_end();
  EXPECT_EQ(t.term.slept_ms(), 2000);
  EXPECT_EQ(t.term.line(0, 16), " 前後比較用ジャーナルが作成出来ない。");
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("TAV.JN2")));
}

// ESC at the stop message only resumes; ESC in the poll ends the walk with
// the records so far and no closing line.
TEST(CompareBeforeAfter, EscAtTheStopResumesEscInThePollEnds) {
  ModeRun resumed(master48(), transaction48(), kOpenBeforeAfter + kChooseFiles + "s<Esc>");
  resumed.run_until_keys_end();
  EXPECT_TRUE(resumed.context_journal().ends_with(count_line(1)));
  ModeRun ended(master48(), transaction48(), kOpenBeforeAfter + kChooseFiles + "sx<poll:1>a<Esc>");
  ended.run_until_keys_end();
  EXPECT_TRUE(ended.context_journal().ends_with(kCrLf + kCrLf + kCrLf));
  EXPECT_EQ(screen(ended.rig), fenced(kMenuScreen));
}

// ---- offsets past 4 GiB ----------------------------------------------------------

// Master and transaction of 5 GiB differ in the first row past 4 GiB, at
// 0x1_0000_0003: the stop shows that row and the next with nine digits and
// the previous row, below 4 GiB, with eight, each label eleven columns; the
// context journal has the same labels.
TEST(CompareBeforeAfterLarge, RowsPastFourGibAreTheTrueOnes) {
  constexpr uint64_t kFourGib = uint64_t{1} << 32;
  constexpr uint64_t kSize = 5 * (uint64_t{1} << 30);
  LargeFileDir large;
  const std::string& dir = large.path();
  SKIP_WITHOUT_SPARSE_FILES(dir, kSize);
  ASSERT_TRUE(make_sparse_file(large.file("A.BIN"), kSize, kFourGib + 3, 'A'));
  ASSERT_TRUE(make_sparse_file(large.file("B.BIN"), kSize, kFourGib + 3, 'C'));
  std::ofstream(dir + "/TAV.CNF", std::ios::binary) << "\\TAV.JNL\r\n\\TAV.JN2\r\n";
  const std::string zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................  │";
  kit::DosFs fs(dir);
  {
    kit::test::Rig rig(kOpenBeforeAfter + kChooseFiles + "s");
    EXPECT_THROW(tav_main(rig.con, fs, {}), kit::ScriptExhausted);
    EXPECT_EQ(rtrim(rig.line(7)), "│ 100000000: 00 00 00 41 00 00 00 00 00 00 00 00 00 00 00 00 ...A............  │");
    EXPECT_EQ(rtrim(rig.line(11)), "│ 100000000: 00 00 00 43 00 00 00 00 00 00 00 00 00 00 00 00 ...C............  │");
    EXPECT_EQ(rtrim(rig.line(18)), "│ FFFFFFF0 : " + zeros);
    EXPECT_EQ(rtrim(rig.line(19)), "│ 100000010: " + zeros);
  }
  kit::test::Rig rig(kOpenBeforeAfter + kChooseFiles + "sx");
  EXPECT_THROW(tav_main(rig.con, fs, {}), kit::ScriptExhausted);
  // The last row's neighbours: the row before it and the empty row past the end.
  EXPECT_EQ(rtrim(rig.line(18)), "│ 13FFFFFE0: " + zeros);
  EXPECT_EQ(rtrim(rig.line(19)), "│ 140000000:                                                                   │");
  std::ifstream in(dir + "/TAV.JN2", std::ios::binary);
  std::stringstream journal;
  journal << in.rdbuf();
  const std::string cells = " 00 00 00 00 00 00 00 00 00 00 00 00";
  const std::string dots = "................\r\n";
  EXPECT_EQ(journal.str(), header_lines() + kColumnHeaderLine + "MST-100000000: 00 00 00 41" + cells +
                               " ...A............\r\n" + "TRN-100000000: 00 00 00 43" + cells + " ...C............\r\n" +
                               marker_line(blank_cells(3) + kMark + blank_cells(12)) +
                               increase_line(blank_cells(3) + "02 " + blank_cells(12)) +
                               decrease_line(blank_cells(16)) + "MST-FFFFFFF0 : 00 00 00 00" + cells + " " + dots +
                               "MST-100000010: 00 00 00 00" + cells + " " + dots + kCrLf + kCrLf + kCrLf + count_line(1));
}

}  // namespace
}  // namespace tav::test
