/*
 * Builds the lines of a dialog box as Shift-JIS strings and writes them straight to the console at
 * a fixed column. The box functions all draw through dialog_line, so their edges and sides share
 * one width. Nothing here saves or restores what the box covers, and the entry reader expects its
 * frame to be on the screen already.
 */
#include "zeb/editor/dialogs.hpp"

#include "common/widgets/entry_fields.hpp"
#include "common/console/put_text.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/texts.hpp"

namespace zeb {
namespace {

constexpr std::string_view kFullWidthBlank = "\x81\x40";
// With a two-column piece at each end this gives 2 + 33 * 2 + 2 = 70 columns.
constexpr int kInsidePieces = 33;  // 33 two-column pieces between the sides
constexpr ZebText kPressAnyKey = ZebText::press_any_key;
// Fills the key line after its text: 33 - 19 leaves 14 pieces, so the text has to take 28 columns
// for the right side to line up.
constexpr int kPressAnyKeyBlanks = 19;

}  // namespace

std::string dialog_line(DialogLine kind) {
  std::string s;
  switch (kind) {
    case DialogLine::top:
      s = std::string(kit::box::top_left) + kit::repeat(kit::box::horizontal, kInsidePieces) +
          std::string(kit::box::top_right);
      break;
    case DialogLine::side:
      s = std::string(kit::box::vertical) + kit::repeat(kFullWidthBlank, kInsidePieces) +
          std::string(kit::box::vertical);
      break;
    case DialogLine::entry:
      // Single-byte blanks, 66 of them, cover the same columns as the 33 full-width ones of a side
      // line.
      s = std::string(kit::box::vertical) + std::string(2 * kInsidePieces, ' ') + std::string(kit::box::vertical);
      break;
    case DialogLine::bottom:
      s = std::string(kit::box::bottom_left) + kit::repeat(kit::box::horizontal, kInsidePieces) +
          std::string(kit::box::bottom_right);
      break;
  }
  return s;
}

void draw_dialog_line(kit::Console& con, DialogLine kind, int y) { kit::direct_at(con, kDialogColumn, y, dialog_line(kind)); }

void draw_dialog_box(kit::Console& con, int top, int bottom) {
  draw_dialog_line(con, DialogLine::top, top);
  const std::string side = dialog_line(DialogLine::side);
  // Both edges are left out here; with bottom at top + 1 no side line is drawn.
  for (int y = top + 1; y < bottom; ++y) kit::direct_at(con, kDialogColumn, y, side);
  draw_dialog_line(con, DialogLine::bottom, bottom);
}

void draw_input_dialog(kit::Console& con, bool entry_line) {
  draw_dialog_line(con, DialogLine::top, 5);
  draw_dialog_line(con, DialogLine::side, 6);
  draw_dialog_line(con, entry_line ? DialogLine::entry : DialogLine::side, kEntryLine);
  draw_dialog_line(con, DialogLine::bottom, 8);
}

std::string read_dialog_entry(kit::Console& con, EntryKind kind, int n, bool flush_first) {
  con.set_colour(4, 7);
  con.cursor_show();
  con.cursor_to(kDialogTextColumn, kEntryLine);
  // n must be at least 1, since n - 1 becomes an unsigned count; n = 9 paints 8 blanks, columns 7
  // to 14.
  con.write_text(std::string(static_cast<size_t>(n - 1), ' '));
  if (flush_first) con.flush_keys();
  std::string text;
  switch (kind) {
    case EntryKind::digits: kit::read_digits(con, text, n, kDialogTextColumn, kEntryLine); break;
    case EntryKind::hex: kit::read_hex(con, text, n, kDialogTextColumn, kEntryLine); break;
    case EntryKind::text: kit::read_text(con, text, n, kDialogTextColumn, kEntryLine); break;
  }
  con.set_colour(3, 7);
  return text;
}

void draw_result_box(kit::Console& con, std::string_view result) {
  draw_dialog_line(con, DialogLine::top, 9);
  draw_dialog_line(con, DialogLine::side, 10);
  // Overwrites blanks of the side line just drawn, so it must come second; columns 7 to 72 lie
  // between the sides.
  kit::direct_at(con, kDialogTextColumn, 10, result);
  kit::direct_at(con, kDialogColumn, 11,
            std::string(kit::box::vertical) + zeb_text(kPressAnyKey) + kit::repeat(kFullWidthBlank, kPressAnyKeyBlanks) +
                std::string(kit::box::vertical));
  draw_dialog_line(con, DialogLine::bottom, 12);
}

}  // namespace zeb
