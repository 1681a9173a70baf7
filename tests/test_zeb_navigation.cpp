// ZEB's cursor model on the headless backend: the arrows, TAB, the page keys.
// Each case ends with an edit ("+" on the HEX side, a letter on the ASCII
// side), so that the changed byte of the file shows which row and byte the
// editor took the cursor to be on, not only where the cursor is drawn.
#include <gtest/gtest.h>

#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

struct MoveCase {
  std::string name;
  std::string keys;
  kit::Pos cursor;          // after all keys
  std::string top_address;  // on line 6
  long changed;             // offset of the byte the final key changed
  char value;               // its new value
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class ZebMoves : public ::testing::TestWithParam<MoveCase> {};

// 512 full rows of zeros.
constexpr size_t kFileSize = 0x2000;

TEST_P(ZebMoves, PutTheCursorOnTheExpectedByte) {
  const MoveCase& c = GetParam();
  ZebRun t(c.keys);
  const std::string before(kFileSize, '\0');
  t.dir.write("d.bin", before);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(t.rig.con.cursor_position(), c.cursor);
  EXPECT_EQ(t.rig.line(6).substr(4, 8), c.top_address);
  std::string after = t.dir.read("d.bin");
  ASSERT_EQ(after.size(), kFileSize);
  std::string expected = before;
  expected[static_cast<size_t>(c.changed)] = c.value;
  EXPECT_EQ(after.find_first_not_of('\0'), static_cast<size_t>(c.changed));
  EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ZebMoves,
    ::testing::Values(
        MoveCase{"Start", "+", {12, 6}, "00000000", 0, 1},
        MoveCase{"RightThrice", times(3, "<Right>") + "+", {21, 6}, "00000000", 3, 1},
        MoveCase{"RightOnLastHexCellGoesToNextLine", times(4, "<Down>") + times(15, "<Right>") + "<Right>+",
                 {12, 11}, "00000000", 0x50, 1},
        MoveCase{"LeftAtTheOriginStays", "<Left><Up>+", {12, 6}, "00000000", 0, 1},
        MoveCase{"LeftOnFirstCellGoesToPreviousLine", "<Down><Left>+", {57, 6}, "00000000", 15, 1},
        MoveCase{"UpOnTheTopLineScrollsBack", "<PgDn><Up>+", {12, 6}, "000000F0", 0xF0, 1},
        MoveCase{"LeftOnTheTopLineScrollsBack", "<PgDn><Left>+", {57, 6}, "000000F0", 0xFF, 1},
        MoveCase{"DownOnTheLastLineScrolls", times(16, "<Down>") + "+", {12, 21}, "00000010", 0x100, 1},
        MoveCase{"RightOnTheLastCellScrolls", times(15, "<Down>") + times(16, "<Right>") + "+", {12, 21},
                 "00000010", 0x100, 1},
        MoveCase{"RollUpCountsFromTheCursorRow", "<PgDn><PgDn>" + times(4, "<Down>") + "<PgDn>+", {12, 6},
                 "00000340", 0x340, 1},
        MoveCase{"RollDownBelowRowSixteenDoesNothing", times(3, "<Down>") + "<PgUp>+", {12, 9}, "00000000", 0x30, 1},
        MoveCase{"RollDownFromRowSixteen", "<PgDn><Right><PgUp>+", {12, 6}, "00000000", 0, 1},
        MoveCase{"InsGoesForward256Rows", "<Ins>+", {12, 6}, "00001000", 0x1000, 1},
        MoveCase{"DelBelowRow256DoesNothing", "<PgDn><Del>+", {12, 6}, "00000100", 0x100, 1},
        MoveCase{"DelGoesBack256Rows", "<Ins><PgDn><Del>+", {12, 6}, "00000100", 0x100, 1},
        MoveCase{"HomeGoesToTheFirstPage", "<PgDn><Down><Right><Home>+", {12, 6}, "00000000", 0, 1},
        MoveCase{"HelpGoesToTheLastPage", "<End>+", {12, 6}, "00001FF0", 0x1FF0, 1},
        MoveCase{"TabToTheTextOfByteFive", times(5, "<Right>") + "<Tab>Z", {67, 6}, "00000000", 5, 'Z'},
        MoveCase{"TabAndBack", times(5, "<Right>") + "<Tab><Tab>+", {27, 6}, "00000000", 5, 1},
        MoveCase{"TextRightOnLastCellGoesToNextLine", "<Tab>" + times(16, "<Right>") + "Z", {62, 7}, "00000000",
                 16, 'Z'},
        MoveCase{"TextLeftOnFirstCellGoesToPreviousLine", "<Tab><Down><Left>Z", {61, 7}, "00000000", 15, 'Z'},
        MoveCase{"PageKeysKeepTheTextSide", "<Tab><Right><PgDn>Z", {62, 6}, "00000100", 0x100, 'Z'},
        MoveCase{"PadDigitsAreText", "<Tab>2", {62, 6}, "00000000", 0, '2'},
        MoveCase{"FunctionKeysDoNotEdit", "<F3><F4><F5>+", {12, 6}, "00000000", 0, 1}),
    [](const auto& info) { return info.param.name; });

TEST(ZebMovesPastTheEnd, InsShowsAPageBeyondTheEndWhereNothingCanBeEdited) {
  ZebRun t("<Ins><Ins>+41<Tab>Z");
  const std::string before(kFileSize, 'x');
  t.dir.write("d.bin", before);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 00002000 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │");
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{61, 6}));
  EXPECT_EQ(t.dir.read("d.bin"), before);
  EXPECT_EQ(t.journal(), run_header() + file_line("d.bin"));
}

TEST(ZebShortFile, ForwardPagingStopsAtAShortBottomRow) {
  ZebRun t("<PgDn><Ins>" + times(3, "<Down>"));
  t.dir.write("d.bin", "ABCDEFGHIJKLMNOPQRST");
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(t.rig.line(6).substr(4, 8), "00000000");
  // Down needs no file beneath it.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 9}));
}

TEST(ZebShortFile, AnEditOfAFullRowAllowsRollUp) {
  // The write-back reads the edited row (16 bytes) again: that count now
  // decides, although the bottom row of the page is short.
  ZebRun t("+<PgDn>");
  t.dir.write("d.bin", "ABCDEFGHIJKLMNOPQRST");
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(t.rig.line(6).substr(4, 8), "00000100");
  EXPECT_EQ(t.dir.read("d.bin"), "BBCDEFGHIJKLMNOPQRST");
}

TEST(ZebShortFile, EmptyFileShowsPlaceholdersAndMovesEverywhere) {
  ZebRun t("<PgDn><Ins><End>" + times(15, "<Down>") + times(15, "<Right>") + "<Down><Right>");
  t.dir.write("d.bin", "");
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(t.rig.line(6).substr(4, 8), "00000000");
  EXPECT_EQ(t.rig.line(21).substr(4, 8), "000000F0");
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{57, 21}));
}

}  // namespace
}  // namespace zeb::test
