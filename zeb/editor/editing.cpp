// ZEB's byte editing: HEX-side overwrite by two digits, ASCII-side overwrite
// (a waiting second byte follows at once), "+" and "-". Each overwrite is
// journalled, then its byte alone is written to the file; "+" and "-" write
// the byte without a record. The byte is read, journalled and written under
// one hold of the journal's lock, so that a byte and its record agree
// whatever other runs do to the file.
#include "common/console/keyboard.hpp"
#include "common/text/file_charset.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_hex_digit(int k) { return (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F') || (k >= 'a' && k <= 'f'); }

int digit_value(int k) { return k <= '9' ? k - '0' : (k & ~0x20) - 'A' + 10; }

std::string two_digits(uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

// What the text cell of a lone byte shows in the file's charset (in
// Shift-JIS: itself when printable or half-width katakana, else '.').
char text_cell(const EditorState& st, uint8_t b) {
  char shown[kRowBytes];
  kit::charset_text_column(st.charset, true, &b, 1, shown);
  return shown[0];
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
  st.con.write_text(std::string(1, text_cell(st, b)));
}

// Draws the cursor's row as the file holds it, on the cursor's line.
void show_true_row(EditorState& st, int y) {
  draw_editor_row(st, st.last_read_count, st.cursor_row, st.row.data(), y - kFirstDumpLine);
}

// Reads the cursor's row again, under the journal's lock: another run may
// have changed it while this one waited for a key or for the lock. When it
// differs from the row as it was read before, it is drawn as the file holds
// it now, so that the screen never shows what the file no longer holds.
void reread_cursor_row(EditorState& st, int y) {
  const int shown_count = st.last_read_count;
  const std::array<uint8_t, kRowBytes> shown = st.row;
  read_cursor_row(st);
  if (st.last_read_count != shown_count || st.row != shown) show_true_row(st, y);
}

// Writes byte i of the row, and only it, at its offset (never past the
// file's current end: a file that shrank is not lengthened again), and reads
// the row again. The other bytes of the row are left as the file holds
// them: another run may have written them since this one read the row. When
// the file did not take the byte, the row is drawn again so that the screen
// shows what the file holds. Returns whether the byte reached the file.
bool write_byte(EditorState& st, int y, int i) {
  const int put = st.file.write_inside(st.cursor_row * kRowBytes + static_cast<uint64_t>(i),
                                       &st.row[static_cast<size_t>(i)], 1);
  read_cursor_row(st);
  if (put != 1) show_true_row(st, y);
  return put == 1;
}

// The change at p is not made, for the reason why: the sign says so and the
// row is shown as it is in the file. The journal could not take a record
// (no_journal): no change is made without one, and from now on changes are
// refused. Another run kept the journal's lock for the whole wait
// (journal_busy): the next change tries again.
void refuse_change(EditorState& st, kit::Pos p, Refusal why) {
  st.refusal = why;
  draw_refusal_sign(st);
  read_cursor_row(st);
  show_true_row(st, p.y);
  st.con.cursor_to(p.x, p.y);
}

// The journal's lock, for one change: false, with the change refused for
// now, when another run kept it for the whole wait. A sign left by an
// earlier such wait goes once the lock is had.
bool hold_for_change(EditorState& st, const UpdateJournal::Hold& hold, kit::Pos p) {
  if (!hold.ok()) {
    refuse_change(st, p, Refusal::journal_busy);
    return false;
  }
  if (st.refusal == Refusal::journal_busy) {
    st.refusal = Refusal::none;
    draw_title(st);
    st.con.cursor_to(p.x, p.y);
  }
  return true;
}

// The file did not take a change (a full disk, an I/O error): the change's
// record is taken out of the journal again, so that the journal never
// claims what the file does not hold; the sign says so, the row shows what
// the file holds (write_byte drew it), and from now on changes are
// refused.
void file_write_failed(EditorState& st, kit::Pos p, bool recorded) {
  if (recorded) st.journal.take_back_record();
  st.refusal = Refusal::write_failed;
  draw_refusal_sign(st);
  st.con.cursor_to(p.x, p.y);
}

// One ASCII-side byte on the cell at p (index i): echo, record, HEX cell,
// write, step right. False when the byte no longer exists or the journal or
// the file failed. The journal's lock is held from reading the row to the
// end of the write, so that the record's before value is what the file
// holds and a record the file did not take can be taken back without
// touching what another zeb appends.
bool ascii_put(EditorState& st, kit::Pos p, int i, uint8_t b, AfterForm form) {
  kit::Console& con = st.con;
  const UpdateJournal::Hold hold(st.journal.shared());
  if (!hold_for_change(st, hold, p)) return false;
  reread_cursor_row(st, p.y);
  if (!exists(st, i)) {  // the file shrank meanwhile
    con.cursor_to(p.x, p.y);
    return false;
  }
  con.cursor_to(p.x, p.y);
  con.write_text(std::string(1, text_cell(st, b)));
  if (!st.journal.write_record(st.cursor_row * kRowBytes + static_cast<uint64_t>(i), st.row[static_cast<size_t>(i)], b,
                               form)) {
    refuse_change(st, p, Refusal::no_journal);
    return false;
  }
  st.row[static_cast<size_t>(i)] = b;
  const int hex_x = (p.x - 57) * 3;
  con.cursor_to(hex_x, p.y);
  con.write_text(two_digits(b) + ' ');
  if (!write_byte(st, p.y, i)) {
    file_write_failed(st, p, true);
    return false;
  }
  con.cursor_to(p.x, p.y);
  step_right(st, p);
  return true;
}

bool refuses_changes(const EditorState& st) {
  return st.refusal != Refusal::none && st.refusal != Refusal::journal_busy;
}

// The text side in a charset other than Shift-JIS: the character typed
// (its lead and waiting trail byte) goes to the file in the charset's bytes
// (UTF-8 one to four, EUC-JP one to three), each byte journalled and
// written as the text side writes a byte, the first record without the
// blank, the others with it. A character with no form in the charset, or
// one whose bytes would run past the file's end, writes nothing. The page
// is drawn again after a character of several bytes, so that it shows
// whole.
void charset_overwrite(EditorState& st, int key, kit::Pos p) {
  kit::Console& con = st.con;
  int i = text_index(p.x);
  std::string typed(1, static_cast<char>(key));
  if (kit::is_lead_byte(static_cast<uint8_t>(key)) && con.key_pending()) typed += static_cast<char>(con.read_key());
  const std::string bytes = kit::charset_from_sjis(st.charset, typed);
  const int64_t size = st.file.size();
  const uint64_t at = st.cursor_row * kRowBytes + static_cast<uint64_t>(i);
  if (bytes.empty() || size < 0 || at + bytes.size() > static_cast<uint64_t>(size)) return;
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (k > 0) {
      p = con.cursor_position();
      read_cursor_row(st);
      i = text_index(p.x);
      if (!exists(st, i)) return;  // the file shrank meanwhile
    }
    if (!ascii_put(st, p, i, static_cast<uint8_t>(bytes[k]), k == 0 ? AfterForm::without_blank : AfterForm::with_blank))
      return;
  }
  if (bytes.size() == 1) return;
  p = con.cursor_position();
  redraw_page(st, st.cursor_row - static_cast<uint64_t>(p.y - kFirstDumpLine));
  read_cursor_row(st);
  con.cursor_to(p.x, p.y);
}

}  // namespace

void hex_overwrite(EditorState& st, int key) {
  if (refuses_changes(st)) return;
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
  const auto value = static_cast<uint8_t>(digit_value(key) << 4 | digit_value(second));
  // The wait may have been long: the row is taken as the file holds it now,
  // under the lock that the record and the write are made under, so that
  // neither rests on stale bytes.
  const UpdateJournal::Hold hold(st.journal.shared());
  if (!hold_for_change(st, hold, p)) return;
  reread_cursor_row(st, p.y);
  if (!exists(st, i)) {  // the file shrank: the byte is gone
    con.cursor_to(p.x, p.y);
    return;
  }
  if (!st.journal.write_record(st.cursor_row * kRowBytes + static_cast<uint64_t>(i), st.row[static_cast<size_t>(i)],
                               value, AfterForm::with_blank)) {
    refuse_change(st, p, Refusal::no_journal);
    return;
  }
  st.row[static_cast<size_t>(i)] = value;
  con.cursor_to(p.x, p.y);
  con.direct_write(two_digits(value));
  update_text_cell(st, p.x, p.y, value);
  if (!write_byte(st, p.y, i)) {
    file_write_failed(st, p, true);
    return;
  }
  con.cursor_to(p.x, p.y);
  step_right(st, p);
}

void ascii_overwrite(EditorState& st, int key) {
  if (refuses_changes(st)) return;
  kit::Console& con = st.con;
  kit::Pos p = con.cursor_position();
  read_cursor_row(st);
  int i = text_index(p.x);
  if (!exists(st, i)) return;  // a waiting second byte stays for the main loop
  if (st.charset != kit::FileCharset::shift_jis) {
    charset_overwrite(st, key, p);
    return;
  }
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
  if (st.side == Side::ascii || refuses_changes(st)) return;
  kit::Console& con = st.con;
  read_cursor_row(st);
  const kit::Pos p = con.cursor_position();
  const int i = hex_index(p.x);
  if (!exists(st, i)) return;
  // No record, but the byte is read and written under the journal's lock
  // all the same, so that no journalled change of another run comes between.
  const UpdateJournal::Hold hold(st.journal.shared());
  if (!hold_for_change(st, hold, p)) return;
  reread_cursor_row(st, p.y);
  if (!exists(st, i)) {
    con.cursor_to(p.x, p.y);
    return;
  }
  uint8_t& b = st.row[static_cast<size_t>(i)];
  b = static_cast<uint8_t>(key == '+' ? b + 1 : b - 1);  // 0xFF + 1 is 0x00, 0x00 - 1 is 0xFF
  con.cursor_to(p.x, p.y);
  con.direct_write(two_digits(b));
  update_text_cell(st, p.x, p.y, b);
  if (!write_byte(st, p.y, i)) {
    file_write_failed(st, p, false);
    return;
  }
  con.cursor_to(p.x, p.y);
}

}  // namespace zeb
