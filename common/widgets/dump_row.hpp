// Dump rows: up to 16 bytes as hexadecimal cells followed by their text, with
// Shift-JIS double-byte characters kept whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/text/file_charset.hpp"

namespace kit {

// A formatted dump row: exactly 64 bytes, no terminating zero.
constexpr int kDumpRowBytes = 64;
constexpr int kTextColumnBytes = 16;
using DumpRowBuffer = std::array<char, kDumpRowBytes>;

// Writes the 16-byte text column of a row of n bytes (0 to 16) to out:
// printable ASCII as it is, a lead byte with its trail byte (both inside the
// row) as one double-byte character, anything else '.', blanks after byte n.
// Only bytes 0 to n - 1 of row are read. In another charset the row's
// characters are read in it (charset_text_column, half-width katakana '.').
void format_text_column(const uint8_t* row, int n, char* out, FileCharset charset = FileCharset::shift_jis);
// Writes the 64-byte dump row to out: 16 cells "%02X " then the text column;
// cells k >= n are three blanks, or "･･ " (0xA5 0xA5 0x20) when dotted.
// No allocation: meant for walks over very large files.
void format_dump_row(const uint8_t* row, int n, bool dotted, DumpRowBuffer& out,
                     FileCharset charset = FileCharset::shift_jis);

// The same as strings.
std::string dump_text_column(const uint8_t* row, int n, FileCharset charset = FileCharset::shift_jis);
std::string format_dump_row(const uint8_t* row, int n, bool dotted, FileCharset charset = FileCharset::shift_jis);

// Offsets show as eight upper-case hexadecimal digits ("%08X") below 4 GiB;
// an offset of 4 GiB or more shows with as many digits as it needs.
constexpr int kOffsetDigits = 8;
constexpr int kMaxOffsetDigits = 16;
// The digits offset shows with: 8 below 4 GiB, then 9 to 16.
int offset_digits(uint64_t offset);
// The low `digits` hexadecimal digits of offset (1 to 16), upper case, at
// out; returns the end.
char* put_offset(char* out, uint64_t offset, int digits);
// The label in front of a row: the offset, then separator. Past eight digits
// each further digit takes the place of the separator's first byte, so the
// label keeps its width (8 + separator.size()) while one byte of the
// separator is left; a longer offset keeps its last byte after it and the
// label grows. An offset that needs more than max_digits shows its low
// max_digits digits (the screens' room: kScreenOffsetDigits). Returns the end.
char* put_offset_label(char* out, uint64_t offset, std::string_view separator, int max_digits);
std::string offset_label(uint64_t offset, std::string_view separator, int max_digits);
// The most digits a screen's row label has room for: the eight of the
// design and the two places of its separator (or of the frame's edge).
constexpr int kScreenOffsetDigits = 10;
// The hexadecimal digits a typed row number of a file of size bytes may need:
// seven (every row below 4 GiB), more for the last row of a larger file.
int row_number_digits(uint64_t size);

// Direct output of the dump row at the cursor (normal white).
void draw_dump_row(Console& con, const uint8_t* row, int n, FileCharset charset = FileCharset::shift_jis);
void draw_dump_row_dotted(Console& con, const uint8_t* row, int n, FileCharset charset = FileCharset::shift_jis);
// Fills the rest of the difference line, then writes the increase line at
// (3,16) and the decrease line at (3,17) with stream output.
void draw_increase_decrease(Console& con, const uint8_t* master, const uint8_t* transaction, int n);

}  // namespace kit
