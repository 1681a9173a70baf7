// Dump rows: up to 16 bytes as hexadecimal cells followed by their text, with
// Shift-JIS double-byte characters kept whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/console/console.hpp"

namespace kit {

// A formatted dump row: exactly 64 bytes, no terminating zero.
constexpr int kDumpRowBytes = 64;
constexpr int kTextColumnBytes = 16;
using DumpRowBuffer = std::array<char, kDumpRowBytes>;

// Writes the 16-byte text column of a row of n bytes (0 to 16) to out:
// printable ASCII as it is, a lead byte with its trail byte (both inside the
// row) as one double-byte character, anything else '.', blanks after byte n.
// Only bytes 0 to n - 1 of row are read.
void format_text_column(const uint8_t* row, int n, char* out);
// Writes the 64-byte dump row to out: 16 cells "%02X " then the text column;
// cells k >= n are three blanks, or "･･ " (0xA5 0xA5 0x20) when dotted.
// No allocation: meant for walks over very large files.
void format_dump_row(const uint8_t* row, int n, bool dotted, DumpRowBuffer& out);

// The same as strings.
std::string dump_text_column(const uint8_t* row, int n);
std::string format_dump_row(const uint8_t* row, int n, bool dotted);

// Direct output of the dump row at the cursor (normal white).
void draw_dump_row(Console& con, const uint8_t* row, int n);
void draw_dump_row_dotted(Console& con, const uint8_t* row, int n);
// Fills the rest of the difference line, then writes the increase line at
// (3,16) and the decrease line at (3,17) with stream output.
void draw_increase_decrease(Console& con, const uint8_t* master, const uint8_t* transaction, int n);

}  // namespace kit
