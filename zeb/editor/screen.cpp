// ZEB's screen: the frames, the legend and the column header, the dump rows,
// the page redraw and the two one-row scrolls.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/console/put_text.hpp"
#include "common/text/file_charset.hpp"
#include "common/widgets/dump_row.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/texts.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr ZebText kTitle = ZebText::title;
constexpr ZebText kLegend[] = {ZebText::legend_1, ZebText::legend_2, ZebText::legend_3};
constexpr ZebText kAddressHeader = ZebText::address_header;
constexpr std::string_view kColumnHeader = "+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F  0123456789ABCDEF";
constexpr ZebText kReadOnlySign = ZebText::read_only_sign;
constexpr ZebText kNoJournalSign = ZebText::no_journal_sign;
constexpr ZebText kWriteFailedSign = ZebText::write_failed_sign;

constexpr std::string_view kFullWidthBlank = "\x81\x40";
constexpr int kFrameInside = 76;  // columns 3 to 78
constexpr int kSignEnd = 76;      // the sign ends where the dump rows end
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string edge(std::string_view left, std::string_view right) {
  return std::string(left) + kit::repeat(kit::box::horizontal, 38) + std::string(right);
}

std::string side_line() {
  return std::string(kit::box::vertical) + kit::repeat(kFullWidthBlank, 38) + std::string(kit::box::vertical);
}


// The text a path shows as on the FILE line: control bytes as '?', cut at a
// character boundary so that it stays inside the frame (a long path would
// otherwise wrap onto the column header).
std::string shown_file_line(const std::string& name) {
  std::string text = "FILE:";
  for (size_t i = 0; i < name.size();) {
    auto b = static_cast<uint8_t>(name[i]);
    size_t len = kit::is_lead_byte(b) && i + 1 < name.size() ? 2 : 1;
    if (text.size() + len > kFrameInside) break;
    if (len == 1 && (b < 0x20 || b == 0x7F)) text += '?';
    else text.append(name, i, len);
    i += len;
  }
  return text;
}

}  // namespace

// ---- frames, legend, header ---------------------------------------------------

void draw_title(EditorState& st) {
  kit::direct_at(st.con, 1, 1, edge(kit::box::top_left, kit::box::top_right));
  kit::direct_at(st.con, 1, 2, side_line());
  kit::direct_at(st.con, 1, 3, edge(kit::box::bottom_left, kit::box::bottom_right));
  kit::direct_at(st.con, 3, 2, zeb_text(kTitle));
}

void draw_refusal_sign(EditorState& st) {
  if (st.refusal == Refusal::none) return;
  const ZebText text = st.refusal == Refusal::read_only      ? kReadOnlySign
                       : st.refusal == Refusal::write_failed ? kWriteFailedSign
                                                             : kNoJournalSign;
  const std::string& sign = zeb_text(text);
  // In reverse video, so that it stands out from the title.
  st.con.direct_reverse(true);
  kit::direct_at(st.con, kSignEnd + 1 - static_cast<int>(sign.size()), 2, sign);
  st.con.direct_reverse(false);
}

void draw_dump_frame(EditorState& st) {
  kit::direct_at(st.con, 1, 4, edge(kit::box::top_left, kit::box::top_right));
  kit::direct_at(st.con, 3, 4, shown_file_line(st.file_name));
  const std::string side = side_line();
  for (int y = 5; y <= 21; ++y) kit::direct_at(st.con, 1, y, side);
  kit::direct_at(st.con, 1, 22, edge(kit::box::bottom_left, kit::box::bottom_right));
}

void draw_key_legend(EditorState& st) {
  for (int k = 0; k < 3; ++k) kit::direct_at(st.con, 3, 23 + k, zeb_text(kLegend[k]));
}

void draw_column_header(EditorState& st) {
  kit::Console& con = st.con;
  con.set_colour(3, 1);
  con.cursor_to(3, 5);
  con.write_text(zeb_text(kAddressHeader));
  con.cursor_to(12, 5);
  con.write_text(kColumnHeader);
  con.set_colour(3, 7);
}

// ---- rows ---------------------------------------------------------------------

void format_editor_row(int count, uint64_t row, const uint8_t* bytes, EditorRowText& text, kit::FileCharset charset) {
  const int n = std::clamp(count, 0, kRowBytes);
  char* p = text.data();
  // The address column holds the offset's low eight digits; those past
  // them stand in front of column 3 (draw_row_edge).
  p = kit::put_offset(p, row * kRowBytes, kit::kOffsetDigits);
  *p++ = ' ';
  for (int i = 0; i < kRowBytes; ++i) {
    if (i < n) {
      *p++ = kHexDigits[bytes[i] >> 4];
      *p++ = kHexDigits[bytes[i] & 0x0F];
    } else {
      *p++ = '\xA5';  // "･･": a byte beyond the end of the file
      *p++ = '\xA5';
    }
    *p++ = ' ';
  }
  *p++ = ' ';
  // The text column, in the file's charset; zeb shows half-width katakana.
  kit::charset_text_column(charset, true, bytes, n, p);
  p += kRowBytes;
  // One byte per column: the text always fills the row.
  std::fill(p, text.data() + text.size(), ' ');
}

std::string format_editor_row(int count, uint64_t row, const uint8_t* bytes, kit::FileCharset charset) {
  EditorRowText text;
  format_editor_row(count, row, bytes, text, charset);
  return std::string(text.data(), text.size());
}

std::string address_lead(uint64_t row) {
  const uint64_t offset = row * kRowBytes;
  const int digits = std::min(kit::offset_digits(offset), kit::kScreenOffsetDigits);
  if (digits <= kit::kOffsetDigits) return {};
  char text[kit::kScreenOffsetDigits];
  kit::put_offset(text, offset, digits);
  std::string lead(kLeadColumns, ' ');
  const int more = digits - kit::kOffsetDigits;
  lead.replace(static_cast<size_t>(kLeadColumns - more), static_cast<size_t>(more), text, static_cast<size_t>(more));
  return lead;
}

void draw_row_edge(EditorState& st, uint64_t row, int line) {
  kit::Console& con = st.con;
  const int y = kFirstDumpLine + line;
  const std::string lead = st.long_addresses ? address_lead(row) : std::string();
  if (!lead.empty()) {
    con.cursor_to(1, y);
    con.direct_write(lead);
  } else if (con.cell(1, y).ch != static_cast<uint8_t>(kit::box::vertical[0]) ||
             con.cell(2, y).ch != static_cast<uint8_t>(kit::box::vertical[1])) {
    // A longer address stood here before: the frame's edge comes back.
    con.cursor_to(1, y);
    con.direct_write(kit::box::vertical);
  }
}

void draw_editor_row(EditorState& st, int count, uint64_t row, const uint8_t* bytes, int line) {
  kit::Console& con = st.con;
  EditorRowText text;
  format_editor_row(count, row, bytes, text, st.charset);
  draw_row_edge(st, row, line);
  con.cursor_to(kRowColumn, kFirstDumpLine + line);
  con.direct_write(std::string_view(text.data(), text.size()));
}

void read_cursor_row(EditorState& st) {
  st.last_read_count = st.file.read_at(st.cursor_row * kRowBytes, st.row.data(), kRowBytes);
}

// The page's 16 rows come with one read. A row's count is what that read
// holds of it; a row past a short read counts 0 (past the end, or past a
// failure that a read of its own would report as -1: both show as beyond
// the end and neither can be edited). Afterwards, as after reading each row
// in turn, the row buffer and its count are the bottom row's.
void redraw_page(EditorState& st, uint64_t top) {
  std::array<uint8_t, static_cast<size_t>(kDumpLines) * kRowBytes> page;
  const int got = st.file.read_at(top * kRowBytes, page.data(), static_cast<int>(page.size()));
  for (int line = 0; line < kDumpLines; ++line) {
    const int at = line * kRowBytes;
    const int count = got < 0 ? -1 : std::clamp(got - at, 0, kRowBytes);
    draw_editor_row(st, count, top + static_cast<uint64_t>(line), page.data() + at, line);
    st.last_read_count = count;
  }
  std::copy_n(page.begin() + (kDumpLines - 1) * kRowBytes, kRowBytes, st.row.begin());
  st.cursor_row = top;
}

// ---- scrolling ----------------------------------------------------------------

// Rows on lines 6 to 20 move down one line, the row on line 21 goes. In a
// window over lines 6 to 22: deleting window line 16 brings the bottom edge
// up to line 21, inserting window line 1 pushes it back down to line 22.
void scroll_back(EditorState& st) {
  kit::Console& con = st.con;
  con.text_window(3, kFirstDumpLine, 78, 22);
  con.window_goto(1, 16);
  con.window_delete_line();
  con.window_goto(1, 1);
  con.window_insert_line();
  con.text_window(1, 1, kit::kColumns, kit::kLines);
  --st.cursor_row;
  // The window leaves the columns in front of the rows where they were.
  for (int line = 1; line < kDumpLines; ++line) draw_row_edge(st, st.cursor_row + static_cast<uint64_t>(line), line);
  read_cursor_row(st);
  draw_editor_row(st, st.last_read_count, st.cursor_row, st.row.data(), 0);
}

// Rows on lines 7 to 21 move up one line; the next row comes in on line 21.
void scroll_forward(EditorState& st) {
  kit::Console& con = st.con;
  con.text_window(3, kFirstDumpLine, 78, kLastDumpLine);
  con.window_goto(1, 1);
  con.window_delete_line();
  con.text_window(1, 1, kit::kColumns, kit::kLines);
  ++st.cursor_row;
  for (int line = 0; line < kDumpLines - 1; ++line) {
    draw_row_edge(st, st.cursor_row - static_cast<uint64_t>(kDumpLines - 1 - line), line);
  }
  read_cursor_row(st);
  draw_editor_row(st, st.last_read_count, st.cursor_row, st.row.data(), kDumpLines - 1);
}

}  // namespace zeb
