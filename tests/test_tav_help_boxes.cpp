// The six help boxes: their exact look, the cells each one covers, the
// colour each is drawn in, and the screen given back after the key.
#include <gtest/gtest.h>

#include "common/text/display.hpp"
#include "common/text/sjis.hpp"
#include "tests/test_tav_support.hpp"

namespace tav::test {
namespace {

// Shows a box and stops while it waits for its key.
void show_and_stop(kit::test::Rig& rig, int type) { EXPECT_THROW(show_help_box(rig.con, type), kit::ScriptExhausted); }

TEST(TavHelpBox, SixIsTheEditorBox) {
  kit::test::Rig rig;
  show_and_stop(rig, 6);
  EXPECT_EQ(screen(rig), fenced(times(4, kBlankLine) + R"(
|         ┌──────────────────────────────────────────────────┐
|         │             エディタモード説明                   │
|         ├───────────────────┬──────────────────────────────┤
|         │        ｶｰｿﾙの移動 │  上下左右のｶｰｿﾙ              │
|         │     ｱﾄﾞﾚｽのプラス │  ROLL-UP                     │
|         │   ｱﾄﾞﾚｽのマイナス │  ROLL-DOWN                   │
|         │       ｱﾄﾞﾚｽの指定 │  F1キーを入力後数値入力      │
|         │              修正 │  修正バイト上で16進数入力    │
|         │              終了 │  ESC                         │
|         └───────────────────┴──────────────────────────────┘
|┌────────────────────────────────────────────────────────────────────────────┐
|│ ZEB的にエディット出来るコンペアモードです                                  │
|│ ブルーに出ているのが不一致点です。　これは変更した時にもとに戻ります       │
|│ 修正の仕方は変更したいバイトの上で１６進文字を入力します                   │
|│ ２文字１６進数を入れないと元に戻りませんので注意して下さい                 │
|│ ｱﾄﾞﾚｽの移動については128バイトずつ移動する２つのキーと直接ｱﾄﾞﾚｽを指定する  │
|│ ものの２つを付加しました。　ｱﾄﾞﾚｽの指定はF1を押してから１６進数で数値をい  │
|│ れればそこのｱﾄﾞﾚｽに移ります。　また、ｱﾄﾞﾚｽが変更された時はその時点でコンペ │
|│ アされます。                                                               │
|└────────────────────────────────────────────────────────────────────────────┘
|)"));
}

// The label of box 2's second row is too long to end at the cell's 13th
// column like the others: it starts after one blank and ends at the 17th.
TEST(TavHelpBox, TwoPlacesItsLongLabelAfterOneBlank) {
  kit::test::Rig rig;
  show_and_stop(rig, 2);
  EXPECT_EQ(rtrim(rig.line(8)), "         │  ファイル選択     │  ｶｰｿﾙ上下・ﾃﾝｷｰ２８・ｽﾍﾟｰｽ   │");
  EXPECT_EQ(rtrim(rig.line(9)), "         │  ﾌｧｲﾙ･ﾃﾞｨﾚｸﾄﾘ決定 │  ﾘﾀｰﾝ                        │");
}

struct Geometry {
  int type;
  int upper_bottom, upper_right;  // last line and last column of the key table
  int lower_top, lower_bottom;    // lines of the paragraph frame; 0 for none
  bool direct;                    // normal white whatever the stream colour
};
void PrintTo(const Geometry& g, std::ostream* os) { *os << "box " << g.type; }

class TavHelpBoxes : public ::testing::TestWithParam<Geometry> {};

bool inside(const Geometry& g, int x, int y) {
  bool upper = x >= 10 && x <= g.upper_right && y >= 5 && y <= g.upper_bottom;
  bool lower = g.lower_top != 0 && x >= 1 && x <= 78 && y >= g.lower_top && y <= g.lower_bottom;
  return upper || lower;
}

// A screen full of 'x' in reverse white: the box replaces exactly its own
// rectangles, closed by corner pieces, and leaves every other cell alone.
TEST_P(TavHelpBoxes, CoverExactlyTheirRectanglesInTheirColour) {
  const Geometry& g = GetParam();
  kit::test::Rig rig;
  rig.con.set_colour(4, 7);
  for (int y = 1; y <= 25; ++y) {
    rig.con.cursor_to(1, y);
    rig.con.write_text(std::string(80, 'x'));
  }
  show_and_stop(rig, g.type);

  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const kit::Cell& c = rig.con.cell(x, y);
      if (!inside(g, x, y)) {
        ASSERT_EQ(c.ch, 'x') << "outside at " << x << "," << y;
        continue;
      }
      ASSERT_NE(c.ch, 'x') << "inside at " << x << "," << y;
      ASSERT_EQ(c.attr, g.direct ? kit::kNormalWhite : kit::kReverseWhite) << x << "," << y;
    }
  }
  auto piece = [&](int x, int y) {
    return std::string{static_cast<char>(rig.con.cell(x, y).ch), static_cast<char>(rig.con.cell(x + 1, y).ch)};
  };
  using namespace kit::box;
  EXPECT_EQ(piece(10, 5), top_left);
  EXPECT_EQ(piece(g.upper_right - 1, 5), top_right);
  EXPECT_EQ(piece(10, g.upper_bottom), bottom_left);
  EXPECT_EQ(piece(g.upper_right - 1, g.upper_bottom), bottom_right);
  for (int y = 8; y < g.upper_bottom; ++y) EXPECT_EQ(piece(g.upper_right - 1, y), vertical) << "line " << y;
  if (g.lower_top != 0) {
    EXPECT_EQ(piece(1, g.lower_top), top_left);
    EXPECT_EQ(piece(77, g.lower_top), top_right);
    EXPECT_EQ(piece(1, g.lower_bottom), bottom_left);
    EXPECT_EQ(piece(77, g.lower_bottom), bottom_right);
    for (int y = g.lower_top + 1; y < g.lower_bottom; ++y) EXPECT_EQ(piece(77, y), vertical) << "line " << y;
  }
}

// Any key takes the box away and gives back every cell and attribute.
TEST_P(TavHelpBoxes, RestoreTheScreenAfterOneKey) {
  kit::test::Rig rig("<Esc><Enter>");
  rig.con.set_colour(4, 7);
  rig.con.cursor_to(3, 9);
  rig.con.write_text(kit::sj("前の画面"));
  rig.con.set_colour(3, 1);
  rig.con.cursor_to(40, 20);
  rig.con.write_text("RED");
  kit::ScreenSave before;
  rig.con.save_screen(before);

  show_help_box(rig.con, GetParam().type);
  EXPECT_EQ(rig.con.cells(), before.cells);
  EXPECT_EQ(rig.term.keys_left(), 1u);  // the box took one key only
}

INSTANTIATE_TEST_SUITE_P(Types, TavHelpBoxes,
                         ::testing::Values(Geometry{1, 13, 57, 14, 24, true}, Geometry{2, 11, 61, 14, 20, true},
                                           Geometry{3, 11, 61, 14, 19, false}, Geometry{4, 11, 61, 0, 0, false},
                                           Geometry{5, 11, 61, 14, 21, false}, Geometry{6, 14, 61, 15, 24, false}),
                         [](const auto& info) { return "Box" + std::to_string(info.param.type); });

// Box 4 over a screen whose double-byte characters its edges cut (columns
// 9-10 and 61-62, as the custom compare's frames and headers lie): the
// halves outside the box stay: a frame's pieces keep their lines, a wide
// character shows the stand-in of its half. Nothing outside turns blank.
TEST(TavHelpBox, FourKeepsTheHalvesItsEdgesCut) {
  kit::test::Rig rig;
  const std::string frame = std::string(kit::box::bottom_left) + kit::repeat(kit::box::horizontal, 38) +
                            std::string(kit::box::bottom_right);
  // "│", "ア", four blanks, then "ス" in columns 9-10, 11-12, ... 79-80.
  const std::string kanji = std::string(kit::box::vertical) + kit::sj("ア") + "    " + kit::repeat(kit::sj("ス"), 36);
  for (int y = 5; y <= 12; ++y) kit::direct_at(rig.con, 1, y, y % 2 ? frame : kanji);
  show_and_stop(rig, 4);
  kit::CellDisplay display;
  using Shown = std::pair<char32_t, int>;  // the glyph's first code point, its cells
  auto glyph = [&](int x, int y) {
    int cells = 1;
    const kit::Glyph g = display.glyph_at(rig.con, x, y, cells);
    return Shown{g.first, cells};
  };
  for (int y = 5; y <= 11; ++y) {
    SCOPED_TRACE("line " + std::to_string(y));
    const bool frame_line = y % 2 != 0;
    EXPECT_EQ(glyph(9, y), (frame_line ? Shown{U'─', 1} : Shown{U'?', 1}));
    EXPECT_EQ(glyph(62, y), (frame_line ? Shown{U'─', 1} : Shown{U'?', 1}));
    EXPECT_EQ(glyph(7, y), (frame_line ? Shown{U'─', 2} : Shown{U' ', 1}));
    EXPECT_EQ(glyph(63, y), (frame_line ? Shown{U'─', 2} : Shown{U'ス', 2}));
  }
  // Below the box the characters are whole.
  EXPECT_EQ(glyph(9, 12), (Shown{U'ス', 2}));
}

TEST(TavHelpBox, UnknownTypeDrawsNothingButWaitsForTheKey) {
  for (int type : {0, 7, -1}) {
    kit::test::Rig rig;
    show_and_stop(rig, type);
    EXPECT_EQ(screen(rig), fenced(times(25, kBlankLine)));
  }
}

}  // namespace
}  // namespace tav::test
