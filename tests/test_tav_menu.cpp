// TAV's entry and main menu on the headless backend: the command line, the
// start screen, moving through the menu, the quit confirmation, HELP, and the
// return from the menu's modes.
#include <gtest/gtest.h>

#include "common/console/keyboard.hpp"
#include "tests/test_tav_support.hpp"

namespace tav::test {
namespace {

TEST(TavStart, DrawsTitleMenuAndBannerWithItemOneHighlighted) {
  TavRun t;
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kStartScreen));
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(reverse_columns(t.rig, y), y == 22 ? "3-8" : "") << "line " << y;
  EXPECT_FALSE(t.rig.con.cursor_visible());
  EXPECT_FALSE(t.rig.con.guide_line_visible());
  // While the program waits in the menu, its own key table is installed; the quit test checks that
  // the user's table returns.
  EXPECT_EQ(t.rig.con.key_definitions(), kit::tav_key_table());
}

struct MenuCase {
  std::string name;
  std::string keys;
  int item;  // highlighted afterwards
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the object's raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TavMenuMoves : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TavMenuMoves, HighlightsTheExpectedItem) {
  TavRun t(GetParam().keys);
  t.run_until_keys_end();
  // Items start ten columns apart and are six wide: item 8 starts at 3 + 7 * 10 = 73, which gives
  // "73-78".
  EXPECT_EQ(reverse_columns(t.rig, 22), item_columns(GetParam().item));
  // The menu is whole: a refused quit has put the frame and the items back.
  std::vector<std::string> menu = split_lines(fenced(kMenuFrame));
  for (int y = 19; y <= 25; ++y) EXPECT_EQ(rtrim(t.rig.line(y)), menu[static_cast<size_t>(y - 19)]) << "line " << y;
}

// Movement stops at both ends without wrapping. In "6664" the digits act as arrows: 1 to 4 in
// three steps, then back to 3. With "<Esc><Esc>" the first ESC opens the confirmation and the
// second refuses it, which leaves item 8 highlighted even though the menu was on item 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, TavMenuMoves,
    ::testing::Values(MenuCase{"Start", "", 1}, MenuCase{"RightOnce", "<Right>", 2},
                      MenuCase{"RightSevenReachesEight", times(7, "<Right>"), 8},
                      MenuCase{"RightEightStopsAtEight", times(8, "<Right>"), 8},
                      MenuCase{"LeftAtOneStays", "<Left>", 1},
                      MenuCase{"BackFromEightToSeven", times(7, "<Right>") + "<Left>", 7},
                      MenuCase{"DigitsSixAndFour", "6664", 3}, MenuCase{"FourAtOneStays", "4", 1},
                      MenuCase{"EscOnThreeThenEscGoesToEight", "<Right><Right><Esc><Esc>", 8},
                      MenuCase{"EscOnThreeThenNoGoesToEight", "<Right><Right><Esc><Enter>", 8},
                      MenuCase{"ReturnOnEightThenNoStaysOnEight", times(7, "<Right>") + "<Enter><Space>", 8},
                      MenuCase{"RollUpSecondByteIsFlushed", "<PgDn><PgDn>", 1},
                      MenuCase{"OtherKeysIgnored", "<Right>x<Up><F5><BS>", 2},
                      MenuCase{"ApplicationMenuReturnsToOne", "<Right><Right><F1><Esc>", 1},
                      MenuCase{"ShellCommandReturnsToOne", "<Right><Right><Right><F2><Enter>", 1}),
    [](const auto& info) { return info.param.name; });

struct AnswerCase {
  std::string name;
  std::string keys;  // after the ESC that opens the confirmation
  // "4-9" is the No answer and "16-21" the Yes answer, each three full-width characters, hence six
  // columns.
  std::string yes_no_highlight;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class TavQuitAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The confirmation reads without flushing: ROLL UP's second byte '6' moves the
// answer, the right arrow's second byte '<' does nothing.
TEST_P(TavQuitAnswer, HighlightsTheAnswer) {
  TavRun t("<Esc>" + GetParam().keys);
  t.run_until_keys_end();
  EXPECT_EQ(rtrim(t.rig.line(21)), "│  ＴＡＶを終了しますか？                                                      │");
  EXPECT_EQ(rtrim(t.rig.line(22)), "│  いいえ      は　い                                                          │");
  EXPECT_EQ(reverse_columns(t.rig, 22), GetParam().yes_no_highlight);
}

// In the last case RETURN accepts No and goes back to the menu, then ESC opens the confirmation
// again. It must start on No once more, whatever happened before.
INSTANTIATE_TEST_SUITE_P(Keys, TavQuitAnswer,
                         ::testing::Values(AnswerCase{"OpensOnNo", "", "4-9"},
                                           AnswerCase{"RightMovesToYes", "<Right>", "16-21"},
                                           AnswerCase{"RightAtYesStays", "<Right><Right>", "16-21"},
                                           AnswerCase{"LeftBackToNo", "<Right><Left>", "4-9"},
                                           AnswerCase{"LeftAtNoStays", "<Left>4", "4-9"},
                                           AnswerCase{"RollUpSecondByteSix", "<PgDn>", "16-21"},
                                           AnswerCase{"ReturnOnNoDoesNotQuit", "<Enter><Esc>", "4-9"}),
                         [](const auto& info) { return info.param.name; });

TEST(TavQuit, YesEndsWithStatusZeroBlankScreenAndTheUsersKeys) {
  // The three scripts reach Yes by ESC and the arrow, by choosing item 8 and confirming with the
  // space bar, and by ROLL UP's second byte. The explicit std::string keeps all list elements one
  // type, as the range-based loop needs.
  for (std::string keys : {std::string("<Esc><Right><Enter>"), times(7, "<Right>") + "<Enter><Right><Space>",
                           std::string("<Esc><PgDn><Enter>")}) {
    SCOPED_TRACE(keys);
    TavRun t(keys);
    kit::KeyData user{};
    user[kit::key_area_offset(kit::kF1)] = 'd';
    user[kit::key_area_offset(kit::kF1) + 1] = 'i';
    // The user's keys are written before the run. Being non-zero, they make a true restore
    // distinguishable from a table that was merely cleared.
    t.rig.con.key_data_transfer(kit::KeyTransfer::write, user);

    EXPECT_EQ(t.run(), 0);
    // No key may be left over: the program has to end exactly on the key that accepts Yes.
    EXPECT_EQ(t.rig.term.keys_left(), 0u);
    EXPECT_EQ(screen(t.rig), fenced(times(25, kBlankLine)));
    EXPECT_EQ(t.rig.con.cursor_screen(), (kit::Pos{1, 1}));
    EXPECT_TRUE(t.rig.con.cursor_visible());
    EXPECT_TRUE(t.rig.con.guide_line_visible());
    EXPECT_EQ(t.rig.con.key_definitions(), user);
  }
}

TEST(TavHelp, ShowsBoxOneInWhiteOverTheStartScreen) {
  TavRun t("<End>");
  t.run_until_keys_end();
  EXPECT_EQ(screen(t.rig), fenced(kTitleBar + kBlankLine + R"(
|         ┌──────────────────────────────────────────────┐
|         │             メインメニューの説明             │
|         ├───────────────────┬──────────────────────────┤
|         │  モードの選択     │  ｶｰｿﾙ左右・ﾃﾝｷｰ４６      │
|         │  モードの決定     │  ｽﾍﾟｰｽ・ﾘﾀｰﾝ             │
|         │  ツールの起動     │  F1                      │
|         │  シェルの起動     │  F2                      │
|         │          終了     │  ESC・終了を選択         │
|         └───────────────────┴──────────────────────────┘
|┌────────────────────────────────────────────────────────────────────────────┐
|│ 単純にコンペアをしたい方は通常を選んで下さい                               │
|│ 画面確認を行わずにジャーナルだけを作成したい方は簡易を選択して下さい       │
|│ 前後ｱﾄﾞﾚｽ付きのコンペア・ジャーナル作成したい方は前後を選択して下さい      │
|│ 通常ジャーナルを確認したい方はｼﾞｬｰﾅﾙを選択して下さい                       │
|│ コンペアの不一致点だけを修正しようという方はｶｽﾀﾑを選択して下さい           │─┐
|│ エディタ形式でコンペア・修正したい方はｴﾃﾞｨﾀを選択して下さい                │ │
|│ ｼﾞｬｰﾅﾙファイル名を変更したい方は環境を選択して下さい                       │ │
|│ 終了したい方は終了を選択するかESCを押して下さい                            │ │
|│ ZEBを起動したい方はF1を、一時MS-DOSに戻りたい方はF2を押して下さい          │ │
|└────────────────────────────────────────────────────────────────────────────┘ │
|└──────────────────────────────────────────────────────────────────────────────┘)"));
  // Direct output: the highlighted item under the box is covered in white.
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(reverse_columns(t.rig, y), "") << "line " << y;
}

// Any key closes the box, ESC included, and is not passed on to the menu.
TEST(TavHelp, AnyKeyRestoresTheExactScreenAndKeepsTheItem) {
  for (std::string_view close : {"<Esc>", "x", "<Enter>", "<End>"}) {
    SCOPED_TRACE(close);
    // The reference run stops at item 3 without opening HELP; the second run adds only the opening
    // and closing keys, so any difference in the cells comes from the box.
    TavRun before("<Right><Right>");
    before.run_until_keys_end();
    TavRun after("<Right><Right><End>" + std::string(close));
    after.run_until_keys_end();
    EXPECT_EQ(after.rig.con.cells(), before.rig.con.cells());
    // Item 3 starts at 3 + 2 * 10 = 23. Had the closing ESC reached the menu, the quit
    // confirmation would be open here instead.
    EXPECT_EQ(reverse_columns(after.rig, 22), "23-28");
  }
}

// Items 1 to 6: the mode runs and returns, the lower screen is cleared (the
// banner goes), frame and menu come back with the same item.
TEST(TavModes, ReturnToTheMenuWithTheSameItem) {
  for (int item = 1; item <= 6; ++item) {
    for (std::string_view choose : {"<Enter>", "<Space>"}) {
      SCOPED_TRACE("item " + std::to_string(item) + " " + std::string(choose));
      // The menu starts on item 1, so item - 1 arrows reach the wanted one. The script ends with
      // the choosing key, so the mode has to come back without reading a key of its own.
      TavRun t(times(item - 1, "<Right>") + std::string(choose));
      t.run_until_keys_end();
      EXPECT_EQ(screen(t.rig), fenced(kMenuScreen));
      EXPECT_EQ(reverse_columns(t.rig, 22), item_columns(item));
    }
  }
}

struct ArgsCase {
  std::string name;
  std::vector<std::string> args;
  // True expects the full notice, false the short hint that points to --help.
  bool notice;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class TavCommandLine : public ::testing::TestWithParam<ArgsCase> {};

const std::string kNotice = R"(
|  TAV : Twin Address Verifier     バイナリファイル比較ユーティリティ
|  ZEB : Zoom Edit Binary          １６進ダンプ・エディタ
|  QAF : Quick Access Facility     同シリーズのツール
|  このプログラムはフリーソフトウェアです。使用・複製・改変・配布は自由です。
|  配布の際は著作権表示と許諾表示（LICENSE）をそのまま含めて下さい。
|  無保証です。使用の結果生じた損害について、作者は一切の責任を負いません。
|
|
|  パソコン通信・雑誌等への転載も、著作権表示と許諾表示を残せば自由です。)";

const std::string kHint = R"(
|  TAV COMMAND-OPTION
|    tav --help と入れて下さい。)";

// Any argument ends the program with status 1 before anything is installed;
// no key is read (the empty script would throw).
TEST_P(TavCommandLine, AnswersWithStatusOne) {
  TavRun t;
  EXPECT_EQ(t.run(GetParam().args), 1);
  // Both screens fill 25 lines: the title bar's 3 plus 9 of notice and 13 blank, or 3 plus 2 of
  // hint and 20 blank. A change in the length of either text needs its blank count adjusted.
  std::string expected = GetParam().notice ? kTitleBar + kNotice + times(13, kBlankLine)
                                           : kTitleBar + kHint + times(20, kBlankLine);
  EXPECT_EQ(screen(t.rig), fenced(expected));
  EXPECT_TRUE(t.rig.con.cursor_visible());
  EXPECT_TRUE(t.rig.con.guide_line_visible());
  // The table is still all zero, so TAV's own key definitions were not left behind.
  EXPECT_EQ(t.rig.con.key_definitions(), kit::KeyData{});
}

// Only the first argument decides, and it needs to begin with "/?": "/?help" gets the notice,
// while "/" alone or "/?" in second place gets the hint. An empty string still counts as an
// argument and does not start the menu.
INSTANTIATE_TEST_SUITE_P(
    Args, TavCommandLine,
    ::testing::Values(ArgsCase{"SlashQuestion", {"/?"}, true},
                      ArgsCase{"SlashQuestionLonger", {"/?help", "more"}, true},
                      ArgsCase{"SlashAlone", {"/"}, false}, ArgsCase{"Reversed", {"?/"}, false},
                      ArgsCase{"FileName", {"DATA.BIN"}, false},
                      ArgsCase{"NoticeOnlyAsFirst", {"-x", "/?"}, false},
                      ArgsCase{"Empty", {""}, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tav::test
