// ZEB's tools: F6 jumps to a row typed in hexadecimal, F7 shows the search
// pattern and the converters' last values, F8 turns a decimal number into
// byte-reversed hexadecimal (the order of its four bytes in a file), F9 a
// hexadecimal number into a signed decimal one. Each works in a dialog over
// the dump and gives the screen back as it was; only F6 moves the page.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/console/put_text.hpp"
#include "common/text/sjis.hpp"
#include "common/widgets/dump_row.hpp"
#include "zeb/editor/texts.hpp"
#include "zeb/editor/dialogs.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr ZebText kJumpPrompt = ZebText::jump_prompt;
constexpr ZebText kDecimalPrompt = ZebText::decimal_prompt;
constexpr ZebText kHexPrompt = ZebText::hex_prompt;
constexpr ZebText kPatternLabel = ZebText::pattern_label;
constexpr ZebText kToHexLabel = ZebText::to_hex_label;
constexpr ZebText kToDecimalLabel = ZebText::to_decimal_label;
constexpr int kNumberFieldLength = 9;   // 8 digits

uint64_t parse_hex(const std::string& digits) {
  uint64_t v = 0;
  for (char c : digits) {
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return v;
}

uint64_t parse_decimal(const std::string& digits) {
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

// "10  ->  16：" and the value's eight hexadecimal digits with the four pairs
// in reverse order: its bytes from the least significant on.
std::string to_hex_text(uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(value));
  const char reversed[8] = {digits[6], digits[7], digits[4], digits[5], digits[2], digits[3], digits[0], digits[1]};
  return zeb_text(kToHexLabel) + std::string(reversed, 8);
}

// "16  ->  10：" and the value as a signed 32-bit number.
std::string to_decimal_text(uint32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(value)));
  return zeb_text(kToDecimalLabel) + number;
}

// What every tool does first: the cursor is noted, the second byte of the
// key discarded and the screen saved.
kit::Pos begin_tool(EditorState& st) {
  const kit::Pos noted = st.con.cursor_position();
  st.con.flush_keys();
  st.con.save_screen(st.screen_save);
  return noted;
}

// What every tool does last: the screen and the cursor come back.
void end_tool(EditorState& st, kit::Pos noted) {
  st.con.restore_screen(st.screen_save);
  st.con.cursor_to(noted.x, noted.y);
  st.con.cursor_show();
}

// The input dialog of F6, F8 and F9 with its prompt (direct output).
void draw_prompt(EditorState& st, ZebText prompt, bool entry_line) {
  draw_input_dialog(st.con, entry_line);
  kit::direct_at(st.con, kDialogTextColumn, 6, zeb_text(prompt));
}

}  // namespace

void address_jump(EditorState& st) {
  kit::Console& con = st.con;
  const kit::Pos noted = begin_tool(st);
  con.cursor_hide();
  draw_prompt(st, kJumpPrompt, true);
  // A row number: 7 digits, as many as the last row needs past 4 GiB.
  const int64_t size = st.file.size();
  const int field_length = kit::row_number_digits(size > 0 ? static_cast<uint64_t>(size) : 0) + 1;
  const std::string digits = read_dialog_entry(con, EntryKind::hex, field_length);
  con.cursor_hide();
  con.set_colour(3, 7);
  if (digits.empty()) return end_tool(st, noted);
  // The digits are a row number: the address column without its last digit.
  // No test against the size: a row beyond the end shows placeholders.
  con.restore_screen(st.screen_save);
  redraw_page(st, parse_hex(digits));
  con.cursor_to(st.side == Side::hex ? kFirstHexCell : kFirstTextCell, kFirstDumpLine);
  con.cursor_show();
}

void settings_view(EditorState& st) {
  kit::Console& con = st.con;
  con.flush_keys();
  const kit::Pos noted = con.cursor_position();
  con.save_screen(st.screen_save);
  con.cursor_hide();
  draw_dialog_box(con, 5, 9);
  kit::direct_at(con, kDialogTextColumn, 6, zeb_text(kPatternLabel));
  // The pattern's bytes up to the first zero byte, as stream output. The
  // search length is left as the last entry set it.
  std::string digits;
  for (size_t k = 0; k < st.search_pattern.size() && st.search_pattern[k] != 0; ++k) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", st.search_pattern[k]);
    digits += pair;
  }
  con.write_text(digits);
  con.cursor_to(kDialogTextColumn, 7);
  con.direct_write(to_hex_text(st.last_decimal));
  con.cursor_to(kDialogTextColumn, 8);
  con.direct_write(to_decimal_text(st.last_hex));
  con.read_key();
  con.flush_keys();
  end_tool(st, noted);
}

void decimal_to_hex(EditorState& st) {
  kit::Console& con = st.con;
  const kit::Pos noted = begin_tool(st);
  draw_prompt(st, kDecimalPrompt, false);
  const std::string digits = read_dialog_entry(con, EntryKind::digits, kNumberFieldLength);
  con.set_colour(3, 7);
  con.cursor_hide();
  if (!digits.empty()) {
    // Eight digits at most: 99999999 fits in 32 bits.
    st.last_decimal = static_cast<uint32_t>(parse_decimal(digits));
    draw_result_box(con, to_hex_text(st.last_decimal));
    con.read_key();
    con.flush_keys();
  }
  end_tool(st, noted);
}

void hex_to_decimal(EditorState& st) {
  kit::Console& con = st.con;
  const kit::Pos noted = begin_tool(st);
  draw_prompt(st, kHexPrompt, true);
  const std::string digits = read_dialog_entry(con, EntryKind::hex, kNumberFieldLength);
  con.set_colour(3, 7);
  con.cursor_hide();
  if (!digits.empty()) {
    st.last_hex = static_cast<uint32_t>(parse_hex(digits));
    draw_result_box(con, to_decimal_text(st.last_hex));
    con.read_key();
  }
  con.flush_keys();
  end_tool(st, noted);
}

}  // namespace zeb
