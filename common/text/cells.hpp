// The console's cells and coordinates: the screen size, a cell's byte, part
// and attribute, a position and a rectangle (both from 1, edges inclusive).
// Plain data in the text layer, so that the glyph mapping reads cells
// without knowing the console that fills them.
#pragma once

#include <cstdint>

namespace kit {

constexpr int kColumns = 80;
constexpr int kLines = 25;

// Cell attribute: bits 0-2 the colour number, bit 3 reverse video.
constexpr uint8_t kReverseBit = 0x08;
constexpr uint8_t make_attr(int mode, int colour) {
  return static_cast<uint8_t>((colour & 7) | (mode == 4 ? kReverseBit : 0));
}
constexpr uint8_t kNormalWhite = make_attr(3, 7);
constexpr uint8_t kReverseWhite = make_attr(4, 7);

// Which part of a character a cell holds.
enum class CellPart : uint8_t { single, lead, trail };

// A lead or trail cell whose other half is not beside it is half of a
// character that something else covers (the cells around a help box):
// `other` keeps the covered half's byte, so that the display can draw a box
// piece's half.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kNormalWhite;
  CellPart part = CellPart::single;
  uint8_t other = 0;
  bool operator==(const Cell&) const = default;
};

struct Pos {
  int x = 1;
  int y = 1;
  bool operator==(const Pos&) const = default;
};

struct Rect {
  int left = 1, top = 1, right = kColumns, bottom = kLines;
  bool operator==(const Rect&) const = default;
};

}  // namespace kit
