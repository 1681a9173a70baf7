// The rows of zeb --dump, formatted once each, straight into UTF-8: the
// address, the sixteen HEX cells and the text column, with the glyphs the
// screen's cells show (the cell display's own, looked up once into tables).
// A row is what zeb's screen row shows from its address on, the address
// with as many digits as the dump needs, trailing blanks left out. For a
// terminal in another encoding the rows are the same in Shift-JIS, each
// character as its own bytes, for the writer to convert.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/text/file_charset.hpp"

namespace kit {
class CellDisplay;
class TextWriter;
}  // namespace kit

namespace zeb {

class DumpFormat {
 public:
  // The most bytes row() writes for one row, its line end included, with
  // what its fixed-size copies may write beyond the row's end.
  static constexpr size_t kMaxRowBytes = 16 + 16 * 24 + 24 + 16 * 8 + 8 + 1;

  // digits: the address digits of every row (8 to 16); bytes: how much the
  // dump shows in all. A dump large enough to gain from it has its rows
  // formatted by helper threads too (as many as the processors allow, at
  // most kMostHelpers); helpers overrides that (0: none). charset: what
  // the text column reads the bytes in.
  static constexpr int kMostHelpers = 8;
  // What a row is made of: the glyphs in UTF-8, or the Shift-JIS bytes.
  enum class Text { utf8, shift_jis };
  DumpFormat(int digits, uint64_t bytes, int helpers = -1, Text text = Text::utf8,
             kit::FileCharset charset = kit::FileCharset::shift_jis);
  ~DumpFormat();
  DumpFormat(const DumpFormat&) = delete;
  DumpFormat& operator=(const DumpFormat&) = delete;

  // Gives the rows from now on at least `digits` address digits: a stream of
  // unknown length takes more once it passes 4 GiB.
  void widen_digits(int digits) { digits_ = std::clamp(std::max(digits_, digits), 1, 16); }

  // Writes the row of the n bytes (1 to 16) at file offset `offset` with
  // its line end at out, which has room for kMaxRowBytes; returns its end.
  char* row(char* out, uint64_t offset, const uint8_t* bytes, int n);

  // Formats the rows of the n bytes at file offset `offset` (rows of 16
  // bytes, the last one shorter) and hands them to `out` in pieces; nothing
  // once `out` has failed.
  void write_rows(kit::TextWriter& out, uint64_t offset, const uint8_t* bytes, size_t n);

 private:
  // Up to `Size` bytes of UTF-8, copied as a whole and then counted.
  template <size_t Size>
  struct Piece {
    std::array<char, Size> bytes{};
    uint8_t size = 0;
  };
  using Glyph = Piece<8>;  // one or two code points
  using Cell = Piece<24>;  // two glyphs and a blank

  template <bool kCompact>
  char* format_row(char* out, uint64_t offset, const uint8_t* bytes, int n);
  char* format_rows(char* out, uint64_t offset, const uint8_t* bytes, size_t n);
  const Glyph& pair(uint8_t lead, uint8_t trail) {
    const Glyph& known = pairs_[size_t{lead_index_[lead]} * 256 + trail];
    return known.size != 0 ? known : look_up_pair(lead, trail);
  }
  const Glyph& look_up_pair(uint8_t lead, uint8_t trail);
  void write_out(kit::TextWriter& out, const char* text, size_t n);

  class Helpers;

  int digits_;
  Text text_form_;
  kit::FileCharset charset_;
  std::unique_ptr<kit::CellDisplay> display_;
  std::array<Cell, 256> cells_{};    // the HEX cell of each byte value
  Cell missing_cell_;                // "･･" for a byte beyond the end
  Glyph blank_;                      // between the cells and the text column
  std::array<Glyph, 256> text_{};    // the text column's glyph of each single byte
  std::array<uint8_t, 256> lead_index_{};  // the place of a lead byte's pairs in pairs_
  std::vector<Glyph> pairs_;         // per lead and trail byte; size 0: not looked up yet
  bool compact_ = false;             // every cell fits in 8 bytes
  std::vector<char> batch_;
  std::unique_ptr<Helpers> helpers_;  // last: ends before the tables go
};

}  // namespace zeb
