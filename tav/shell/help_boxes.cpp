// The six help boxes: each a key table (upper part, at column 10 from line 5)
// and most an explanatory paragraph (lower part, at column 1), kept as data
// and drawn by one routine over the saved screen.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/sjis.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

struct KeyRow {
  TavText label;
  TavText keys;
};

struct HelpBox {
  TavText title;
  int key_cell;   // columns of the key cell: 24 in box 1, 28 in the others
  int label_end;  // column of the label cell where a label ends
  std::span<const KeyRow> rows;
  int lower_top;  // line of the lower part's top line; 0 for no lower part
  std::span<const TavText> text;
  bool direct;  // direct output (normal white) or stream output (current colour)
};

constexpr KeyRow kRows1[] = {
    {TavText::help1_label1, TavText::help1_keys1},
    {TavText::help1_label2, TavText::help1_keys2},
    {TavText::help1_label3, TavText::help1_keys3},
    {TavText::help1_label4, TavText::help1_keys4},
    {TavText::help1_label5, TavText::help1_keys5},
};
constexpr TavText kText1[] = {
    TavText::help1_line1, TavText::help1_line2, TavText::help1_line3, TavText::help1_line4,
    TavText::help1_line5, TavText::help1_line6, TavText::help1_line7, TavText::help1_line8,
    TavText::help1_line9,
};

constexpr KeyRow kRows2[] = {
    {TavText::help2_label1, TavText::help2_keys1},
    {TavText::help2_label2, TavText::help2_keys2},
    {TavText::help2_label3, TavText::help2_keys3},
};
constexpr TavText kText2[] = {
    TavText::help2_line1, TavText::help2_line2, TavText::help2_line3, TavText::help2_line4,
    TavText::help2_line5,
};

constexpr KeyRow kRows3[] = {
    {TavText::help3_label1, TavText::help3_keys1},
    {TavText::help3_label2, TavText::help3_keys2},
    {TavText::help3_label3, TavText::help3_keys3},
};
constexpr TavText kText3[] = {
    TavText::help3_line1, TavText::help3_line2, TavText::help3_line3, TavText::help3_line4,
};

constexpr KeyRow kRows4[] = {
    {TavText::help4_label1, TavText::help4_keys1},
    {TavText::help4_label2, TavText::help4_keys2},
    {TavText::help4_label3, TavText::help4_keys3},
};

constexpr KeyRow kRows5[] = {
    {TavText::help5_label1, TavText::help5_keys1},
    {TavText::help5_label2, TavText::help5_keys2},
    {TavText::help5_label3, TavText::help5_keys3},
};
constexpr TavText kText5[] = {
    TavText::help5_line1, TavText::help5_line2, TavText::help5_line3, TavText::help5_line4,
    TavText::help5_line5, TavText::help5_line6,
};

constexpr KeyRow kRows6[] = {
    {TavText::help6_label1, TavText::help6_keys1},
    {TavText::help6_label2, TavText::help6_keys2},
    {TavText::help6_label3, TavText::help6_keys3},
    {TavText::help6_label4, TavText::help6_keys4},
    {TavText::help6_label5, TavText::help6_keys5},
    {TavText::help6_label6, TavText::help6_keys6},
};
constexpr TavText kText6[] = {
    TavText::help6_line1, TavText::help6_line2, TavText::help6_line3, TavText::help6_line4,
    TavText::help6_line5, TavText::help6_line6, TavText::help6_line7, TavText::help6_line8,
};

constexpr HelpBox kBoxes[6] = {
    {TavText::help1_title, 24, 13, kRows1, 14, kText1, true},
    {TavText::help2_title, 28, 13, kRows2, 14, kText2, true},
    {TavText::help3_title, 28, 17, kRows3, 14, kText3, false},
    {TavText::help4_title, 28, 17, kRows4, 0, {}, false},
    {TavText::help5_title, 28, 17, kRows5, 14, kText5, false},
    {TavText::help6_title, 28, 17, kRows6, 15, kText6, false},
};

constexpr int kUpperColumn = 10;
constexpr int kUpperTop = 5;
constexpr int kLabelCell = 18;   // columns of the label cell
constexpr int kTitleIndent = 12;  // blanks before the title
constexpr int kLowerInside = 74;  // text columns of the lower part
constexpr int kLowerRules = 37;   // horizontal pieces of the lower part's edges

// Each Shift-JIS byte fills one column, so padding counts bytes.
std::string padded(std::string text, int columns) {
  if (static_cast<int>(text.size()) < columns) text.append(static_cast<size_t>(columns) - text.size(), ' ');
  return text;
}

// The label cell: blanks, the label ending at the box's column, blanks. A
// label too wide for that column ends at the 17th, one blank before the key
// cell's line (box 2's second row).
std::string label_cell(const HelpBox& box, TavText label_id) {
  const std::string& label = tav_text(label_id);
  int end = box.label_end;
  if (static_cast<int>(label.size()) >= end) end = std::max(kLabelCell - 1, static_cast<int>(label.size()));
  std::string cell(static_cast<size_t>(end) - label.size(), ' ');
  cell += label;
  return padded(std::move(cell), kLabelCell);
}

// One line of a box: where it starts and its bytes.
struct BoxLine {
  int x, y;
  std::string bytes;
};

// The lines of a box, from its upper part's top line to its lower part's bottom line.
std::vector<BoxLine> box_lines(const HelpBox& box) {
  using namespace kit::box;
  const int inside = kLabelCell + 2 + box.key_cell;  // between the outer edges
  const int key_rules = box.key_cell / 2;
  std::vector<BoxLine> out;
  int y = kUpperTop;
  auto add = [&](int x, std::string s) { out.push_back({x, y++, std::move(s)}); };

  add(kUpperColumn, std::string(top_left) + kit::repeat(horizontal, inside / 2) + std::string(top_right));
  add(kUpperColumn, std::string(vertical) + std::string(kTitleIndent, ' ') +
                        padded(tav_text(box.title), inside - kTitleIndent) + std::string(vertical));
  add(kUpperColumn, std::string(left_tee) + kit::repeat(horizontal, kLabelCell / 2) + std::string(top_tee) +
                        kit::repeat(horizontal, key_rules) + std::string(right_tee));
  for (const KeyRow& row : box.rows) {
    add(kUpperColumn, std::string(vertical) + label_cell(box, row.label) + std::string(vertical) +
                          padded(" " + tav_text(row.keys), box.key_cell) + std::string(vertical));
  }
  add(kUpperColumn, std::string(bottom_left) + kit::repeat(horizontal, kLabelCell / 2) +
                        std::string(bottom_tee) + kit::repeat(horizontal, key_rules) + std::string(bottom_right));

  if (box.lower_top == 0) return out;
  y = box.lower_top;
  add(1, std::string(top_left) + kit::repeat(horizontal, kLowerRules) + std::string(top_right));
  for (TavText line : box.text)
    add(1, std::string(vertical) + padded(tav_text(line), kLowerInside) + std::string(vertical));
  add(1, std::string(bottom_left) + kit::repeat(horizontal, kLowerRules) + std::string(bottom_right));
  return out;
}

// Draws a box line by line from the top, upper part first, over the screen
// saved in `under`. A double-byte character that a line's edge cuts keeps
// its half outside the line: everything around the box stays visible.
void draw_help_box(kit::Console& con, const HelpBox& box, const kit::ScreenSave& under) {
  for (const BoxLine& line : box_lines(box)) {
    if (box.direct) kit::direct_at(con, line.x, line.y, line.bytes);
    else kit::stream_at(con, line.x, line.y, line.bytes);
    const int right = line.x + static_cast<int>(line.bytes.size()) - 1;  // a byte a column
    con.keep_cut_halves(under, kit::Rect{line.x, line.y, right, line.y});
  }
}

}  // namespace

// Saves the screen, draws the box (nothing for a type outside 1 to 6), waits
// for one key, which is consumed, and puts the screen back as it was.
void show_help_box(kit::Console& con, int type) {
  kit::ScreenSave saved;
  con.save_screen(saved);
  if (type >= 1 && type <= 6) draw_help_box(con, kBoxes[type - 1], saved);
  con.read_key();
  con.restore_screen(saved);
}

}  // namespace tav
