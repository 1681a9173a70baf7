#include "common/widgets/dump_row.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/messages/kit_texts.hpp"

namespace kit {
namespace {

constexpr int kRowBytes = 16;
constexpr int kCellBytes = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kLabelRoom = 16;  // the labels are 11 bytes

// The filler of a cell beyond the row's end: blanks, or two half-width middle
// dots so that the missing part of a short last row shows.
constexpr char kBlankCell[kCellBytes] = {' ', ' ', ' '};
constexpr char kDottedCell[kCellBytes] = {'\xA5', '\xA5', ' '};

int clamp_length(int n) { return std::clamp(n, 0, kRowBytes); }

// "%02X " of every byte value, three bytes each, built at compile time.
struct CellTable {
  char cells[256][kCellBytes];
  constexpr CellTable() : cells{} {
    for (int b = 0; b < 256; ++b) {
      cells[b][0] = kHexDigits[b >> 4];
      cells[b][1] = kHexDigits[b & 0x0F];
      cells[b][2] = ' ';
    }
  }
};
constexpr CellTable kCells;

// "%02X " of one byte into out[0..2].
inline void put_cell(uint8_t b, char* out) { std::memcpy(out, kCells.cells[b], kCellBytes); }

// The 16 cells of a row: bytes 0 to n - 1 in hexadecimal, then the filler.
void put_cells(const uint8_t* row, int n, const char* filler, char* out) {
  for (int k = 0; k < n; ++k) put_cell(row[k], out + k * kCellBytes);
  for (int k = n; k < kRowBytes; ++k) std::memcpy(out + k * kCellBytes, filler, kCellBytes);
}

// One line of draw_increase_decrease: the label, then for every byte where
// `from` is below `to` the distance "%02X ", else three blanks.
void put_distance_line(std::string_view label, const uint8_t* from, const uint8_t* to, int n, char* out,
                       size_t& len) {
  len = std::min(label.size(), kLabelRoom);
  std::memcpy(out, label.data(), len);
  for (int k = 0; k < kRowBytes; ++k, len += kCellBytes) {
    if (k < n && from[k] < to[k]) put_cell(static_cast<uint8_t>(to[k] - from[k]), out + len);
    else std::memcpy(out + len, kBlankCell, kCellBytes);
  }
}

const std::string& increase_label() { return kit_text(KitText::increase_label); }
const std::string& decrease_label() { return kit_text(KitText::decrease_label); }

}  // namespace

int offset_digits(uint64_t offset) {
  int digits = kOffsetDigits;
  while (digits < kMaxOffsetDigits && (offset >> (4 * digits)) != 0) ++digits;
  return digits;
}

char* put_offset(char* out, uint64_t offset, int digits) {
  digits = std::clamp(digits, 1, kMaxOffsetDigits);
  for (int i = digits - 1; i >= 0; --i, offset >>= 4) out[i] = kHexDigits[offset & 0x0F];
  return out + digits;
}

char* put_offset_label(char* out, uint64_t offset, std::string_view separator, int max_digits) {
  const int digits = std::min(offset_digits(offset), std::max(max_digits, kOffsetDigits));
  const size_t longer = static_cast<size_t>(digits - kOffsetDigits);
  // The separator's tail that is left, at least its last byte.
  const size_t kept = separator.empty() ? 0 : separator.size() - std::min(longer, separator.size() - 1);
  out = put_offset(out, offset, digits);
  std::memcpy(out, separator.data() + separator.size() - kept, kept);
  return out + kept;
}

std::string offset_label(uint64_t offset, std::string_view separator, int max_digits) {
  char text[kMaxOffsetDigits + 16];
  separator = separator.substr(0, 16);
  const char* end = put_offset_label(text, offset, separator, max_digits);
  return std::string(text, static_cast<size_t>(end - text));
}

int row_number_digits(uint64_t size) {
  const uint64_t last_row = size == 0 ? 0 : (size - 1) / kRowBytes;
  int digits = 7;
  while (digits < kMaxOffsetDigits && (last_row >> (4 * digits)) != 0) ++digits;
  return digits;
}

void format_text_column(const uint8_t* row, int n, char* out, FileCharset charset) {
  // The compare screens' rule shows half-width katakana as '.'.
  charset_text_column(charset, false, row, clamp_length(n), out);
}

void format_dump_row(const uint8_t* row, int n, bool dotted, DumpRowBuffer& out, FileCharset charset) {
  n = clamp_length(n);
  put_cells(row, n, dotted ? kDottedCell : kBlankCell, out.data());
  format_text_column(row, n, out.data() + kRowBytes * kCellBytes, charset);
}

std::string dump_text_column(const uint8_t* row, int n, FileCharset charset) {
  char text[kTextColumnBytes];
  format_text_column(row, n, text, charset);
  return std::string(text, sizeof text);
}

std::string format_dump_row(const uint8_t* row, int n, bool dotted, FileCharset charset) {
  DumpRowBuffer out;
  format_dump_row(row, n, dotted, out, charset);
  return std::string(out.data(), out.size());
}

// The row goes out in one direct output call, so it takes the console's
// normal white whatever the stream colour is.
void draw_dump_row(Console& con, const uint8_t* row, int n, FileCharset charset) {
  DumpRowBuffer out;
  format_dump_row(row, n, false, out, charset);
  con.direct_write(std::string_view(out.data(), out.size()));
}

void draw_dump_row_dotted(Console& con, const uint8_t* row, int n, FileCharset charset) {
  DumpRowBuffer out;
  format_dump_row(row, n, true, out, charset);
  con.direct_write(std::string_view(out.data(), out.size()));
}

void draw_increase_decrease(Console& con, const uint8_t* master, const uint8_t* transaction, int n) {
  n = clamp_length(n);
  char line[kLabelRoom + kRowBytes * kCellBytes];
  size_t len = 0;

  // The rest of the difference line, after its n mark cells.
  for (int k = n; k < kRowBytes; ++k, len += kCellBytes) std::memcpy(line + len, kBlankCell, kCellBytes);
  if (len > 0) con.write_text(std::string_view(line, len));

  put_distance_line(increase_label(), master, transaction, n, line, len);
  con.cursor_to(3, 16);
  con.write_text(std::string_view(line, len));

  put_distance_line(decrease_label(), transaction, master, n, line, len);
  con.cursor_to(3, 17);
  con.write_text(std::string_view(line, len));
}

}  // namespace kit
