// ZEB's byte editing: HEX-side overwrite by two digits, ASCII-side overwrite
// (a waiting second byte follows at once), "+" and "-". Each overwrite is
// journalled, then written to the file by the row write-back; "+" and "-"
// write the row back without a record.
#include "common/console/keyboard.hpp"
#include "common/text/sjis.hpp"
#include "zeb/zeb.hpp"

namespace zeb {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_hex_digit(int k) { return (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F') || (k >= 'a' && k <= 'f'); }

int digit_value(int k) { return k <= '9' ? k - '0' : (k & ~0x20) - 'A' + 10; }

std::string two_digits(uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

// What the text cell of a lone byte shows.
char text_cell(uint8_t b) {
  return (b >= 0x20 && b <= 0x7E) || kit::is_half_width_kana(b) ? static_cast<char>(b) : '.';
}

// Byte index of a HEX-side column: (x - 9) / 3 - 1; -1 off the cells.
int hex_index(int x) {
  if (x < kFirstHexCell || x > kLastHexCell) return -1;
  return (x - 9) / 3 - 1;
}

// Byte index of an ASCII-side column, through its HEX column (x - 57) * 3.
int text_index(int x) {
  if (x < kFirstTextCell || x > kLastTextCell) return -1;
  return hex_index((x - 57) * 3);
}

bool exists(const EditorState& st, int i) { return i >= 0 && i + 1 <= st.last_read_count; }

// Rewrites the ASCII cell of the byte whose HEX column is hex_x.
void update_text_cell(EditorState& st, int hex_x, int y, uint8_t b) {
  st.con.cursor_to(hex_x / 3 + 57, y);
  st.con.write_text(std::string(1, text_cell(b)));
}

// Draws the cursor's row as the file holds it, on the cursor's line.
void show_true_row(EditorState& st, int y) {
  draw_editor_row(st.con, st.last_read_count, st.cursor_row, st.row.data(), y - kFirstDumpLine);
}

// Writes the valid part of the row back at its offset, never past the file's
// current end, and reads the row again. When the file did not take the whole
// row, the row is drawn again so that the screen shows what the file holds.
// Returns whether byte i reached the file.
bool row_write_back(EditorState& st, int y, int i) {
  const int count = st.last_read_count;
  const int put = count > 0 ? st.file.write_inside(st.cursor_row * kRowBytes, st.row.data(), count) : 0;
  read_cursor_row(st);
  if (put != count) show_true_row(st, y);
  return put > i;
}

// The journal could not take a record: no change is made without one. The
// row is shown as it is in the file, and from now on changes are refused.
void journal_failed(EditorState& st, kit::Pos p) {
  st.refusal = Refusal::no_journal;
  draw_refusal_sign(st);
  read_cursor_row(st);
  show_true_row(st, p.y);
  st.con.cursor_to(p.x, p.y);
}

// The file did not take a change (a full disk, an I/O error): the change's
// record is taken out of the journal again, so that the journal never
// claims what the file does not hold; the sign says so, the row shows what
// the file holds (row_write_back drew it), and from now on changes are
// refused.
void file_write_failed(EditorState& st, kit::Pos p, bool recorded) {
  if (recorded) st.journal.take_back_record();
  st.refusal = Refusal::write_failed;
  draw_refusal_sign(st);
  st.con.cursor_to(p.x, p.y);
}

// One ASCII-side byte on the cell at p (index i, known to exist): echo,
// record, HEX cell, write-back, step right. False when the journal or the
// file failed. The journal's lock is held from the record to the end of the
// write-back, so that a record the file did not take can be taken back
// without touching what another zeb appends.
bool ascii_put(EditorState& st, kit::Pos p, int i, uint8_t b, AfterForm form) {
  kit::Console& con = st.con;
  const UpdateJournal::Hold hold(st.journal.shared());
  con.write_text(std::string(1, text_cell(b)));
  if (!st.journal.write_record(st.cursor_row * kRowBytes + static_cast<uint64_t>(i), st.row[static_cast<size_t>(i)], b,
                               form)) {
    journal_failed(st, p);
    return false;
  }
  st.row[static_cast<size_t>(i)] = b;
  const int hex_x = (p.x - 57) * 3;
  con.cursor_to(hex_x, p.y);
  con.write_text(two_digits(b) + ' ');
  if (!row_write_back(st, p.y, i)) {
    file_write_failed(st, p, true);
    return false;
  }
  con.cursor_to(p.x, p.y);
  step_right(st, p);
  return true;
}

}  // namespace

void hex_overwrite(EditorState& st, int key) {
  if (st.refusal != Refusal::none) return;
  kit::Console& con = st.con;
  read_cursor_row(st);
  const kit::Pos p = con.cursor_position();
  const int i = hex_index(p.x);
  if (!exists(st, i) || !is_hex_digit(key)) return;
  con.write_text(std::string(1, static_cast<char>(key)));
  // Once the first digit is typed the byte cannot be abandoned: every other
  // key, ESC and the command keys included, is swallowed.
  int second;
  do {
    con.cursor_to(p.x + 1, p.y);
    second = con.read_key();
  } while (!is_hex_digit(second));
  // The wait may have been long: take the row as the file holds it now, so
  // that the record and the write-back never rest on stale bytes, and show
  // it again if it changed meanwhile.
  const int shown_count = st.last_read_count;
  const std::array<uint8_t, kRowBytes> shown = st.row;
  read_cursor_row(st);
  if (st.last_read_count != shown_count || st.row != shown) show_true_row(st, p.y);
  if (!exists(st, i)) {  // the file shrank: the byte is gone
    con.cursor_to(p.x, p.y);
    return;
  }
  const auto value = static_cast<uint8_t>(digit_value(key) << 4 | digit_value(second));
  const UpdateJournal::Hold hold(st.journal.shared());  // from the record to the end of the write-back
  if (!st.journal.write_record(st.cursor_row * kRowBytes + static_cast<uint64_t>(i), st.row[static_cast<size_t>(i)],
                               value, AfterForm::with_blank)) {
    journal_failed(st, p);
    return;
  }
  st.row[static_cast<size_t>(i)] = value;
  con.cursor_to(p.x, p.y);
  con.direct_write(two_digits(value));
  update_text_cell(st, p.x, p.y, value);
  if (!row_write_back(st, p.y, i)) {
    file_write_failed(st, p, true);
    return;
  }
  con.cursor_to(p.x, p.y);
  step_right(st, p);
}

void ascii_overwrite(EditorState& st, int key) {
  if (st.refusal != Refusal::none) return;
  kit::Console& con = st.con;
  kit::Pos p = con.cursor_position();
  read_cursor_row(st);
  int i = text_index(p.x);
  if (!exists(st, i)) return;  // a waiting second byte stays for the main loop
  // The trail byte of a character typed through an input method is waiting
  // already; whatever else is waiting is taken just the same.
  int second = con.key_pending() ? con.read_key() : -1;
  if (!ascii_put(st, p, i, static_cast<uint8_t>(key), AfterForm::without_blank) || second < 0) return;
  p = con.cursor_position();
  read_cursor_row(st);
  i = text_index(p.x);
  if (!exists(st, i)) return;  // beyond the end: dropped without a record
  ascii_put(st, p, i, static_cast<uint8_t>(second), AfterForm::with_blank);
}

void increment_decrement(EditorState& st, int key) {
  if (st.side == Side::ascii || st.refusal != Refusal::none) return;
  kit::Console& con = st.con;
  read_cursor_row(st);
  const kit::Pos p = con.cursor_position();
  const int i = hex_index(p.x);
  if (!exists(st, i)) return;
  uint8_t& b = st.row[static_cast<size_t>(i)];
  b = static_cast<uint8_t>(key == '+' ? b + 1 : b - 1);  // 0xFF + 1 is 0x00, 0x00 - 1 is 0xFF
  con.cursor_to(p.x, p.y);
  con.direct_write(two_digits(b));
  update_text_cell(st, p.x, p.y, b);
  if (!row_write_back(st, p.y, i)) {
    file_write_failed(st, p, false);
    return;
  }
  con.cursor_to(p.x, p.y);
}

}  // namespace zeb
