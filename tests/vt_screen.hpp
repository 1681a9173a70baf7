// A small terminal for the tests: it reads what a program sent to its
// terminal (UTF-8 text, CUP, ED 2, EL, CR, LF, BS) into a grid of cells and
// gives its lines back as text, so a test can check what a screen shows,
// whatever the order and cursor moves the renderer chose. Attributes, modes
// and unknown sequences are read over. ambiguous_wide: East Asian
// ambiguous-width characters take two columns, as on xterm -cjk_width.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/display.hpp"

namespace kit::test {

class VtScreen {
 public:
  explicit VtScreen(int cols = 80, int rows = 25, bool ambiguous_wide = false)
      : cols_(cols), rows_(rows), wide_(ambiguous_wide), cells_(static_cast<size_t>(cols * rows), " ") {}

  void feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i);
      } else if (b == '\r') {
        x_ = 0, ++i;
      } else if (b == '\n') {
        y_ = std::min(y_ + 1, rows_ - 1), ++i;
      } else if (b == '\b') {
        x_ = std::max(x_ - 1, 0), ++i;
      } else if (b < 0x20) {
        ++i;
      } else {
        const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + static_cast<size_t>(k) < bytes.size(); ++k)
          c = (c << 6) | (static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]) & 0x3F);
        put(std::string(bytes.substr(i, static_cast<size_t>(len))), display_width(c, wide_));
        i += static_cast<size_t>(len);
      }
    }
  }

  // Line y (from 1) as text, a wide glyph once, trailing blanks kept.
  std::string line(int y) const {
    std::string out;
    for (int x = 0; x < cols_; ++x) out += cells_[static_cast<size_t>((y - 1) * cols_ + x)];
    return out;
  }
  int cursor_x() const { return x_ + 1; }
  int cursor_y() const { return y_ + 1; }

 private:
  std::string& at(int x, int y) { return cells_[static_cast<size_t>(y * cols_ + x)]; }

  void put(const std::string& glyph, int width) {
    if (width <= 0) return;
    if (x_ + width > cols_) {  // wrap
      x_ = 0;
      y_ = std::min(y_ + 1, rows_ - 1);
    }
    at(x_, y_) = glyph;
    if (width == 2) at(x_ + 1, y_) = "";
    x_ += width;
    if (x_ >= cols_) x_ = cols_ - 1;  // the next glyph wraps (simplified: overwrites the last column)
  }

  size_t escape(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return s.size();
    if (s[i + 1] >= 0x20 && s[i + 1] <= 0x2F) {  // ESC ( B and the like: intermediates, then a final byte
      size_t j = i + 1;
      while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
      return std::min(j + 1, s.size());
    }
    if (s[i + 1] != '[') return i + 2;
    size_t j = i + 2;
    std::string params;
    while (j < s.size() && static_cast<uint8_t>(s[j]) >= 0x20 && static_cast<uint8_t>(s[j]) <= 0x3F) params += s[j++];
    while (j < s.size() && static_cast<uint8_t>(s[j]) >= 0x20 && static_cast<uint8_t>(s[j]) <= 0x2F) ++j;
    if (j >= s.size()) return s.size();
    const char final_byte = s[j];
    if (!params.empty() && (params[0] == '?' || params[0] == '>')) return j + 1;
    std::vector<int> n;
    int v = 0;
    bool any = false;
    for (char c : params) {
      if (c == ';') {
        n.push_back(any ? v : 0);
        v = 0, any = false;
      } else if (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0'), any = true;
      }
    }
    n.push_back(any ? v : 0);
    switch (final_byte) {
      case 'H':
      case 'f':
        y_ = std::clamp((n[0] ? n[0] : 1) - 1, 0, rows_ - 1);
        x_ = std::clamp((n.size() > 1 && n[1] ? n[1] : 1) - 1, 0, cols_ - 1);
        break;
      case 'J':
        if (n[0] == 2) std::fill(cells_.begin(), cells_.end(), " ");
        break;
      case 'K':
        if (n[0] == 0)
          for (int x = x_; x < cols_; ++x) at(x, y_) = " ";
        break;
      default:
        break;
    }
    return j + 1;
  }

  int cols_, rows_;
  bool wide_;
  std::vector<std::string> cells_;
  int x_ = 0, y_ = 0;
};

}  // namespace kit::test
