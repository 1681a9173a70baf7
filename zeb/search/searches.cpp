// ZEB's searches: F1 (hexadecimal pattern) and F2 (text pattern) enter the
// pattern and show the page from the cursor row with every occurrence
// highlighted, as F3 (repeat) does; F4 (move search) steps forward page by
// page drawing each page, F5 (launcher search) without drawing, behind a
// progress box, until a page holds an occurrence or the end of the file.
//
// F4 and F5 learn what the pages ahead hold from a PageWalk (block reads and
// a substring search), so that a long stretch without an occurrence costs a
// block read per 128 KiB, not a read and 256 candidate tests per page. They still
// step page by page: the key test, the progress line and (for F4) the drawing
// happen per page as the searches define them, and the page they stop on is
// read, drawn and highlighted exactly as F3 does it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/console/put_text.hpp"
#include "common/text/file_charset.hpp"
#include "common/text/sjis.hpp"
#include "common/widgets/dump_row.hpp"
#include "zeb/editor/texts.hpp"
#include "zeb/editor/dialogs.hpp"
#include "zeb/search/page_walk.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr ZebText kHexPrompt = ZebText::search_hex_prompt;
constexpr ZebText kTextPrompt = ZebText::search_text_prompt;
constexpr ZebText kProgressLabel = ZebText::search_progress;
constexpr int kHexFieldLength = 41;   // 40 digits
constexpr int kTextFieldLength = 21;  // 20 bytes
constexpr int kHighlightLimit = 59;   // a highlight at this column goes on at the next line
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;  // the field takes hexadecimal digits only
}

// Reads the page from the cursor row into the page buffer: 256 bytes and the
// look-ahead.
void read_page(EditorState& st) {
  st.page_count = st.file.read_at(st.cursor_row * kRowBytes, st.page.data(), static_cast<int>(st.page.size()));
}

// Writes the HEX cells of the occurrence at candidate i in reverse video, on
// into the next dump line where it crosses a row end; what lies beyond the
// last dump line is not shown.
void highlight(EditorState& st, int i) {
  kit::Console& con = st.con;
  int line = i / kRowBytes + kFirstDumpLine;
  int column = (i % kRowBytes) * 3 + kFirstHexCell;
  con.write_text(kit::kEditorReverse);
  for (int k = 0; k < st.search_length; ++k) {
    if (column < kHighlightLimit) {
      con.cursor_to(column, line);
      column += 3;
    } else if (line < kLastDumpLine) {
      column = kFirstHexCell;
      ++line;
      con.cursor_to(column, line);
      column += 3;
    } else {
      break;
    }
    const uint8_t b = st.page[static_cast<size_t>(i + k)];
    const char cell[2] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
    con.write_text(std::string_view(cell, 2));
  }
}

// Scans every candidate of the page buffer and highlights each occurrence.
// Returns how many there were.
int highlight_page(EditorState& st) {
  const int candidates = std::min(st.page_count, kPageBytes);
  int found = 0;
  for (int i = 0; i < candidates; ++i) {
    if (!page_match(st.page.data(), st.page_count, i, st.search_pattern.data(), st.search_length)) continue;
    highlight(st, i);
    ++found;
  }
  return found;
}

// Reads the page from the cursor row, then the top row (the last read count
// becomes the top row's), and highlights the page's occurrences from (12, 6).
int search_drawn_page(EditorState& st) {
  read_page(st);
  read_cursor_row(st);
  st.con.cursor_to(kFirstHexCell, kFirstDumpLine);
  return highlight_page(st);
}

// The progress line of F5: the offset of the page now searched, eight
// digits, more past 4 GiB.
void show_progress(EditorState& st, const std::string& label) {
  const uint64_t offset = st.cursor_row * kRowBytes;
  char text[kit::kMaxOffsetDigits];
  const char* end = kit::put_offset(text, offset, kit::offset_digits(offset));
  st.con.cursor_to(kDialogTextColumn, 6);
  st.con.write_text(label + std::string(text, static_cast<size_t>(end - text)));
}

// The start of F1 and F2: notes the cursor, draws the dialog with its prompt
// (stream output) and reads the entry. The screen is saved in st.
struct Entry {
  kit::Pos noted;
  std::string text;
};

Entry enter_pattern(EditorState& st, ZebText prompt, EntryKind kind, int n) {
  kit::Console& con = st.con;
  Entry e;
  e.noted = con.cursor_position();
  con.flush_keys();
  con.cursor_hide();
  con.save_screen(st.screen_save);
  draw_input_dialog(con);
  con.cursor_to(kDialogTextColumn, 6);
  con.write_text(zeb_text(prompt));
  // The text field starts with nothing typed ahead; the hexadecimal field
  // takes what the flush above left.
  e.text = read_dialog_entry(con, kind, n, kind == EntryKind::text);
  return e;
}

// An empty entry cancels: the screen and the cursor come back, and the last
// pattern, if there is one, is shown again by F3.
void cancel_entry(EditorState& st, const Entry& e) {
  st.con.restore_screen(st.screen_save);
  st.con.cursor_to(e.noted.x, e.noted.y);
  st.con.cursor_show();
  repeat_search(st);
}

// The most bytes of text, in the charset, that end at a character's end and
// are at most most.
size_t whole_characters(kit::FileCharset charset, const std::string& text, size_t most) {
  if (text.size() <= most) return text.size();
  size_t end = most;
  if (charset == kit::FileCharset::utf8) {
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return end;
  }
  // EUC-JP: characters walked from the start (0x8E two bytes, 0x8F three).
  size_t k = 0;
  for (;;) {
    const auto b = static_cast<uint8_t>(text[k]);
    const size_t len = b < 0x80 ? 1 : b == 0x8F ? 3 : 2;
    if (k + len > most) return k;
    k += len;
  }
}

}  // namespace

void hex_search(EditorState& st) {
  Entry e = enter_pattern(st, kHexPrompt, EntryKind::hex, kHexFieldLength);
  st.con.flush_keys();
  st.con.cursor_hide();
  if (e.text.empty()) return cancel_entry(st, e);
  st.search_active = true;
  st.con.restore_screen(st.screen_save);
  // Pairs of digits make the bytes; an odd last digit is a byte of its own,
  // stored but not compared (the length counts whole pairs).
  st.search_pattern.fill(0);
  const size_t digits = std::min(e.text.size(), st.search_pattern.size() - 1);
  for (size_t k = 0; k < digits; k += 2) {
    int v = hex_value(e.text[k]);
    if (k + 1 < digits) v = v * 16 + hex_value(e.text[k + 1]);
    st.search_pattern[k / 2] = static_cast<uint8_t>(v);
  }
  st.search_length = std::min(static_cast<int>(digits / 2), kMaxSearchLength);
  repeat_search(st);
}

void ascii_search(EditorState& st) {
  Entry e = enter_pattern(st, kTextPrompt, EntryKind::text, kTextFieldLength);
  st.con.flush_keys();
  size_t bytes = std::min<size_t>(e.text.size(), kMaxSearchLength);
  if (st.charset != kit::FileCharset::shift_jis && !e.text.empty()) {
    // The text typed (Shift-JIS) in the file's charset, as many whole
    // characters as the pattern holds; a character the charset has no form
    // for makes it a text that no file in it holds: the entry is cancelled.
    std::string pattern;
    if (!kit::text_in_charset(st.charset, e.text, pattern)) pattern.clear();
    bytes = whole_characters(st.charset, pattern, kMaxSearchLength);
    e.text = pattern;
  }
  if (e.text.empty()) return cancel_entry(st, e);
  st.search_active = true;
  st.con.restore_screen(st.screen_save);
  st.search_pattern.fill(0);
  std::copy_n(e.text.begin(), bytes, st.search_pattern.begin());
  st.search_length = static_cast<int>(bytes);
  repeat_search(st);
}

void repeat_search(EditorState& st) {
  kit::Console& con = st.con;
  con.flush_keys();
  con.cursor_hide();
  if (!st.search_active) {
    con.cursor_show();
    return;
  }
  st.side = Side::hex;
  redraw_page(st, st.cursor_row);
  search_drawn_page(st);
  con.cursor_to(kFirstHexCell, kFirstDumpLine);
  con.write_text(kit::kEditorNormal);
  con.cursor_show();
}

void move_search(EditorState& st) {
  kit::Console& con = st.con;
  con.flush_keys();
  if (!st.search_active) return;
  con.cursor_hide();
  st.side = Side::hex;
  const int cursor_line = con.cursor_position().y;
  PageWalk walk(st.file, (st.cursor_row + kDumpLines) * kRowBytes, st.search_pattern.data(), st.search_length);
  bool stop = false;
  bool searched = false;
  // One key test per page, before the page: a key ends the search and stays
  // for the main loop.
  while (!stop && !con.key_pending()) {
    const unsigned facts = walk.next();
    const uint64_t top = st.cursor_row + kDumpLines;
    searched = true;
    stop = facts != 0;
    // A page that no frame would show is passed without drawing; the page
    // the search stops on is always drawn.
    if (!stop && !con.frame_due()) {
      st.cursor_row = top;
      continue;
    }
    redraw_page(st, top);
    if (st.last_read_count < kRowBytes) stop = true;  // the bottom row holds the end
    if (search_drawn_page(st) > 0) stop = true;
  }
  con.cursor_show();
  if (!searched) {
    // A key came before the first page: nothing moved, so the cursor stays
    // on its row, at the first HEX cell (the search put the editor on the
    // HEX side).
    con.cursor_to(kFirstHexCell, cursor_line);
  } else {
    con.cursor_to(kFirstHexCell, kFirstDumpLine);
  }
  con.write_text(kit::kEditorNormal);
}

void launcher_search(EditorState& st) {
  kit::Console& con = st.con;
  con.flush_keys();
  if (!st.search_active) return;
  con.cursor_hide();
  st.side = Side::hex;
  con.save_screen(st.screen_save);
  draw_dialog_box(con, 5, 8);
  const std::string& label = zeb_text(kProgressLabel);
  PageWalk walk(st.file, (st.cursor_row + kDumpLines) * kRowBytes, st.search_pattern.data(), st.search_length);
  for (;;) {
    st.cursor_row += kDumpLines;
    // The progress line is written only when a frame would show it.
    if (con.frame_due()) show_progress(st, label);
    const unsigned facts = walk.next();
    if (!(facts & PageWalk::kMatch) && !con.key_pending() && !(facts & PageWalk::kLast)) continue;
    break;
  }
  // A key that ended the search is consumed.
  con.flush_keys();
  con.restore_screen(st.screen_save);
  con.set_colour(3, 7);
  redraw_page(st, st.cursor_row);
  read_page(st);
  con.cursor_to(kFirstHexCell, kFirstDumpLine);
  highlight_page(st);
  // The highlights leave the cursor after the last cell they wrote; the
  // search ends, as F3 and F4 do, on the first cell of the top row.
  con.cursor_to(kFirstHexCell, kFirstDumpLine);
  con.write_text(kit::kEditorNormal);
  con.cursor_show();
}

}  // namespace zeb
