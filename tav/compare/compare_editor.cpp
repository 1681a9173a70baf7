// The editor compare mode: one page of the master (8 rows of 16 bytes) with
// the bytes that differ from the transaction file in blue, the transaction's
// row under the cursor row, the signed difference of the byte under the
// cursor, and overwriting of master bytes by two hexadecimal digits. Edits
// stay in the page buffer and are written back whenever the page is left.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/widgets/dump_row.hpp"
#include "common/widgets/entry_fields.hpp"
#include "common/text/sjis.hpp"
#include "tav/compare/compare_screen.hpp"
#include "tav/compare/repair_file.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

constexpr int kPageRows = 8;
constexpr int kRowBytes = 16;
constexpr int kPageBytes = kPageRows * kRowBytes;

// The text window of the rows, and the places inside it (window columns
// and rows): offsets at column 1, hexadecimal cells from column 12 (byte k
// at 12 + 3k), text cells from column 60, the transaction row on row 12.
constexpr int kWindowLeft = 4, kWindowTop = 7, kWindowBottom = 18;
constexpr int kFirstCell = 12, kLastCell = kFirstCell + 3 * (kRowBytes - 1);
constexpr int kTextCell = 60;
constexpr int kTransactionRow = 12;

// The texts of the screen in Shift-JIS, from TAV's text table; the file
// labels are those of every compare screen.
struct EditorTexts : WalkTexts {
  std::string title = tav_text(TavText::editor_title);
  // The column header of the page, one column further right than the
  // compare screens' own.
  std::string page_header = tav_text(TavText::editor_page_header);
  std::string legend = tav_text(TavText::editor_legend);
  std::string difference = tav_text(TavText::editor_difference);
  std::string address_prompt = tav_text(TavText::editor_address_prompt);
  std::string end = tav_text(TavText::editor_end);
  // A write-back that did not reach the file, leaving the page as it is;
  // after ESC a second ESC leaves without the page's edits.
  std::string write_failed = tav_text(TavText::editor_write_failed);
  std::string write_failed_end = tav_text(TavText::editor_write_failed_end);
};

// Columns of line 21 a message of this mode may cover, from column 4.
constexpr int kMessageColumns = 72;

// One run of the mode. page_start and the transaction row are row numbers;
// their byte offsets (row × 16) are 64-bit and shown whole (write_offset).
struct EditorRun {
  kit::Console& con;
  const EditorTexts& texts;
  const RepairFile& master;
  const RepairFile& transaction;
  uint64_t page_start = 0;
  uint64_t transaction_row = 0;
  uint8_t master_page[kPageBytes] = {};
  uint8_t transaction_page[kPageBytes] = {};
  int m = 0;  // bytes of the master page buffer (0 to 128)
  int t = 0;  // bytes of the transaction page buffer
  int x = kFirstCell, y = 1;  // the cursor, in window columns and rows
  bool message_shown = false;  // a write failure is on line 21
  bool long_addresses = false;  // the master is larger than 4 GiB (write_offset)
};

// "%08lX   " of a row's byte offset: the offset and three blanks up to
// window column 12. In a master of more than 4 GiB an offset past 4 GiB
// takes the further digits it needs in the places of the first two blanks,
// so a page before 4 GiB drawn after one past it leaves no digit behind; a
// smaller master's rows show eight digits, those beyond its end too.
void write_offset(const EditorRun& run, uint64_t row) {
  char text[kit::kMaxOffsetDigits + 3];
  const uint64_t offset = row * kRowBytes;
  const char* end = kit::put_offset_label(text, run.long_addresses ? offset : offset & 0xFFFFFFFFu, "   ",
                                          kit::kScreenOffsetDigits);
  run.con.write_text(std::string_view(text, static_cast<size_t>(end - text)));
}

void write_byte(kit::Console& con, uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", b);
  con.write_text(std::string_view(text, 2));
}

// The bytes of the page's row r (0 to 7) in a buffer of `count` bytes.
int row_length(int count, int r) {
  const int left = count - r * kRowBytes;
  return left <= 0 ? 0 : left < kRowBytes ? left : kRowBytes;
}

// The transaction's row at the transaction display row, on window row 12.
void draw_transaction_row(EditorRun& run) {
  uint8_t row[kRowBytes];
  const int n = run.transaction.read_at(run.transaction_row * kRowBytes, row, kRowBytes);
  run.con.window_goto(1, kTransactionRow);
  write_offset(run, run.transaction_row);
  kit::draw_dump_row_dotted(run.con, row, n, run.texts.charset);
}

// Reads the page at page start into both page buffers and draws it: the 8
// master rows, the transaction row at the page start, the differing master
// bytes in blue. The cursor goes to the page's first byte.
void draw_page(EditorRun& run) {
  kit::Console& con = run.con;
  const uint64_t offset = run.page_start * kRowBytes;
  run.m = run.master.read_at(offset, run.master_page, kPageBytes);
  run.t = run.transaction.read_at(offset, run.transaction_page, kPageBytes);
  for (int r = 0; r < kPageRows; ++r) {
    con.window_goto(1, r + 1);
    write_offset(run, run.page_start + static_cast<uint64_t>(r));
    con.window_goto(kFirstCell, r + 1);
    kit::draw_dump_row_dotted(con, run.master_page + r * kRowBytes, row_length(run.m, r), run.texts.charset);
  }
  run.transaction_row = run.page_start;
  draw_transaction_row(run);

  con.set_colour(3, 4);
  for (int i = 0; i < run.m && i < run.t; ++i) {
    if (run.master_page[i] == run.transaction_page[i]) continue;
    con.window_goto(kFirstCell + 3 * (i % kRowBytes), i / kRowBytes + 1);
    write_byte(con, run.master_page[i]);
  }
  con.set_colour(3, 7);
  run.x = kFirstCell;
  run.y = 1;
  con.window_goto(run.x, run.y);
  con.cursor_show();
}

// Writes the M bytes of the master page buffer back at the page's offset;
// false when not all of them reached the file.
bool write_back(const EditorRun& run) {
  return run.master.write_back(run.page_start * kRowBytes, run.master_page, run.m);
}

// A failed write-back: the page and its buffer stay, the user is told.
void report_write_failure(EditorRun& run, bool leaving) {
  kit::stream_at(run.con, 4, 21, leaving ? run.texts.write_failed_end : run.texts.write_failed);
  run.message_shown = true;
  run.con.window_goto(run.x, run.y);
  run.con.cursor_show();
}

void erase_message(EditorRun& run) {
  if (!run.message_shown) return;
  kit::stream_at(run.con, 4, 21, std::string(kMessageColumns, ' '));
  run.message_shown = false;
}

// "MST:TRN増減：" and the signed difference of the byte under the cursor.
void show_difference(const EditorRun& run, int i) {
  char value[8] = "   ";
  if (i < run.m && i < run.t) {
    const uint8_t mb = run.master_page[i], tb = run.transaction_page[i];
    if (mb > tb) std::snprintf(value, sizeof value, "+%02X", mb - tb);
    if (mb < tb) std::snprintf(value, sizeof value, "-%02X", tb - mb);
  }
  kit::stream_at(run.con, 24, 22, run.texts.difference);
  run.con.write_text(std::string_view(value, 3));
}

// The numeric pad's keys that stand for the digits A to F.
int numeric_pad_digit(int k) {
  switch (k) {
    case '*': return 'A';
    case '+': return 'B';
    case '=': return 'C';
    case kit::kReturn: return 'D';
    case '.': return 'E';
    case ',': return 'F';
    default: return k;
  }
}

int hex_value(int k) {
  if (k >= '0' && k <= '9') return k - '0';
  if (k >= 'A' && k <= 'F') return k - 'A' + 10;
  if (k >= 'a' && k <= 'f') return k - 'a' + 10;
  return -1;
}

// Two hexadecimal digits typed on the byte under the cursor replace it in
// the page buffer. A key that is no digit, or a byte past the master's end,
// is ignored; once the first digit is typed the second is waited for.
void hex_edit(EditorRun& run, int key, int i) {
  kit::Console& con = run.con;
  if (i > run.m - 1) return;
  const int first = numeric_pad_digit(key);
  if (hex_value(first) < 0) return;
  con.write_text(std::string(1, static_cast<char>(first)));
  int second = 0;
  do {
    con.window_goto(run.x + 1, run.y);
    second = numeric_pad_digit(con.read_key());
  } while (hex_value(second) < 0);
  const uint8_t b = static_cast<uint8_t>(hex_value(first) * 16 + hex_value(second));
  run.master_page[i] = b;
  con.window_goto(run.x, run.y);
  write_byte(con, b);
  con.window_goto(kTextCell + (run.x - kFirstCell) / 3, run.y);
  const bool shown = (b >= 0x20 && b <= 0x7E) || kit::is_half_width_kana(b);
  con.write_text(std::string(1, shown ? static_cast<char>(b) : '.'));
  con.window_goto(run.x, run.y);
}

// F1: the page is written back, a row number is typed in hexadecimal (at
// most 7 digits, or as many as the master's last row needs past 4 GiB; an
// empty entry is 0), and that page is drawn.
void address_jump(EditorRun& run) {
  kit::Console& con = run.con;
  if (!write_back(run)) {
    report_write_failure(run, false);
    return;
  }
  const int64_t size = run.master.file().size();
  const int digits_room = kit::row_number_digits(size > 0 ? static_cast<uint64_t>(size) : 0);
  con.cursor_show();
  kit::stream_at(con, 4, 21, run.texts.address_prompt);
  con.set_colour(4, 7);
  con.flush_keys();
  kit::stream_at(con, 19, 21, std::string(static_cast<size_t>(digits_room), ' '));
  std::string digits;
  kit::read_hex(con, digits, digits_room + 1, 19, 21);
  con.set_colour(3, 7);
  con.cursor_hide();
  run.page_start = digits.empty() ? 0 : std::strtoull(digits.c_str(), nullptr, 16);
  kit::stream_at(con, 4, 21, std::string(32, ' '));
  draw_page(run);
}

// ROLL UP, ROLL DOWN: the page is written back and the next or previous page drawn.
void change_page(EditorRun& run, bool forward) {
  run.con.cursor_hide();
  if (!write_back(run)) {
    report_write_failure(run, false);
    return;
  }
  run.page_start = forward ? run.page_start + kPageRows : run.page_start - kPageRows;
  draw_page(run);
}

void move_row(EditorRun& run, int dy, int x) {
  run.transaction_row = dy < 0 ? run.transaction_row - 1 : run.transaction_row + 1;
  draw_transaction_row(run);
  run.x = x;
  run.y += dy;
}

void show_help(EditorRun& run) {
  kit::Console& con = run.con;
  con.text_window(1, 1, kit::kColumns, kit::kLines);
  con.cursor_hide();
  con.flush_keys();
  show_help_box(con, 6);
  con.text_window(kWindowLeft, kWindowTop, kit::kColumns, kWindowBottom);
  con.window_goto(run.x, run.y);
  con.cursor_show();
}

// The keys, until ESC has written the page back (or, after a failed
// write-back, ESC is pressed once more).
void command_loop(EditorRun& run) {
  kit::Console& con = run.con;
  bool end_pending = false;  // the last key was an ESC whose write-back failed
  for (;;) {
    const int i = (run.y - 1) * kRowBytes + (run.x - kFirstCell) / 3;
    show_difference(run, i);
    con.window_goto(run.x, run.y);
    con.flush_keys();
    const int k = con.read_key();
    erase_message(run);
    con.window_goto(run.x, run.y);
    const bool second_esc = end_pending && k == kit::kEsc;
    end_pending = false;
    switch (k) {
      case kit::kEsc:
        if (write_back(run) || second_esc) return;
        report_write_failure(run, true);
        end_pending = true;
        break;
      case kit::tav_key::roll_up:
        if (run.m > 0) change_page(run, true);
        break;
      case kit::tav_key::roll_down:
        if (run.page_start >= kPageRows) change_page(run, false);
        break;
      case kit::tav_key::up:
        if (run.y > 1) move_row(run, -1, run.x);
        break;
      case kit::tav_key::down:
        if (run.y < kPageRows) move_row(run, 1, run.x);
        break;
      case kit::tav_key::left:
        if (run.x > kFirstCell) run.x -= 3;
        else if (run.y > 1) move_row(run, -1, kLastCell);
        break;
      case kit::tav_key::right:
        if (run.x < kLastCell) run.x += 3;
        else if (run.y < kPageRows) move_row(run, 1, kFirstCell);
        break;
      case kit::tav_key::help: show_help(run); break;
      case kit::tav_key::f1: address_jump(run); break;
      default: hex_edit(run, k, i); break;
    }
  }
}

void draw_screen(kit::Console& con, const EditorTexts& texts, const std::string& master_path,
                 const std::string& transaction_path) {
  kit::stream_at(con, 2, 4, texts.title);
  kit::draw_wide_frame(con, 5, 15);
  kit::stream_at(con, 4, 5, framed_path(texts.master_label, master_path));
  kit::draw_wide_frame(con, 16, 19);
  kit::stream_at(con, 4, 16, framed_path(texts.transaction_label, transaction_path));
  con.set_colour(3, 1);
  kit::stream_at(con, 3, 6, texts.page_header);
  kit::stream_at(con, 3, 17, texts.page_header);
  con.set_colour(3, 7);
  kit::draw_wide_frame(con, 20, 24);
  kit::stream_at(con, 4, 22, texts.legend);
  con.text_window(kWindowLeft, kWindowTop, kit::kColumns, kWindowBottom);
}

}  // namespace

// The files are closed by their owners on every way out.
void compare_editor(TavState& st) {
  kit::Console& con = st.con;
  const EditorTexts texts = with_charset(EditorTexts(), st.charset);
  std::string master_path, transaction_path;
  RepairFile master, transaction;
  if (!choose_repair_files(st, master_path, master, transaction_path, transaction)) return;

  draw_screen(con, texts, master_path, transaction_path);
  EditorRun run{con, texts, master, transaction};
  run.long_addresses = master.file().size() > (int64_t{1} << 32);
  draw_page(run);
  command_loop(run);

  master.close();
  transaction.close();
  kit::stream_at(con, 4, 22, std::string(36, ' '));
  kit::stream_at(con, 4, 21, texts.end);
  con.cursor_hide();
  con.read_key();
  con.text_window(1, 1, kit::kColumns, kit::kLines);
}

}  // namespace tav
