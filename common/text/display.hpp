// How the cells of the console look on a terminal: Shift-JIS through iconv
// (CP932) to code points, the PC-98 box pieces drawn by us, a visible
// stand-in for whatever cannot be shown. Every cell keeps its column: a
// double-byte character is always two terminal columns, a single byte one.
// The terminal's encoding (common/text/encoding.*) turns the code points
// into bytes; what a code point looks like does not depend on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/text/screen_view.hpp"

namespace kit {

// What one character of the model shows as.
struct Glyph {
  char32_t first = U' ';
  char32_t second = 0;  // for a double-byte character drawn as two narrow glyphs
  bool standin = false; // a stand-in for a byte that has no form
};

// The one width function of both backends: the columns a code point takes
// on the terminal (0, 1 or 2), from our own tables of Unicode's East Asian
// wide and full-width ranges; ambiguous_wide counts East Asian
// ambiguous-width characters two columns, as a terminal of the wide kind
// draws them. No library is asked: a static build and a dynamic one count
// alike, whatever the C library's tables say.
int display_width(char32_t c, bool ambiguous_wide = false);

// Whether c is an East Asian ambiguous-width character (box pieces, "※",
// "Ⅱ", Greek, Cyrillic, many symbols): terminals disagree on its width.
bool is_ambiguous(char32_t c);

// Appends c as UTF-8.
void append_utf8(std::string& out, char32_t c);

class CellDisplay {
 public:
  // ambiguous_wide: the kind of terminal (whether it draws ambiguous-width
  // characters two columns wide); narrow unless told.
  explicit CellDisplay(bool ambiguous_wide = false);
  ~CellDisplay();
  CellDisplay(const CellDisplay&) = delete;
  CellDisplay& operator=(const CellDisplay&) = delete;

  bool ambiguous_wide() const { return wide_; }
  void set_ambiguous_wide(bool wide);

  // The glyph of a single-byte cell (one column).
  Glyph single(uint8_t b) const;
  // The glyph of a double-byte character (two columns): either one wide code
  // point in first, or two narrow ones in first and second.
  // A vertical box piece comes back as a frame's left side: only glyph_at
  // can tell the two sides apart.
  Glyph pair(uint8_t lead, uint8_t trail);
  // The glyph of the character that starts at (x, y), screen coordinates;
  // cells is set to the cells it takes (1 or 2). The one way both backends
  // look at the model, so the headless snapshots and the terminal agree.
  Glyph glyph_at(const ScreenView& screen, int x, int y, int& cells);

  // Converts one line of the model to UTF-8, exactly 80 display columns.
  std::string line_utf8(const ScreenView& screen, int y);

 private:
  struct Iconv;
  std::unique_ptr<Iconv> iconv_;
  std::vector<char32_t> cache_;  // per double-byte code; 0 = not looked up yet
  std::vector<int8_t> widths_;   // the width of that code's character; -1 = not yet
  bool wide_ = false;            // the kind of terminal (widths_ holds widths for it)
};

}  // namespace kit
