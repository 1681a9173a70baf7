// The read-only view of the console's screen that the backends and the glyph
// mapping are given: plain cells, no console behind them, so that the text
// layer can turn a screen into what a terminal shows.
#pragma once

#include <array>
#include <cstdint>

#include "common/text/cells.hpp"

namespace kit {

// What a backend may see of the console: the cells, the cursor, whether it
// is shown, and a generation number that changes with any of them. It only
// refers to the console's own storage: valid while the call it is passed to
// lasts.
class ScreenView {
 public:
  using CellArray = std::array<Cell, kColumns * kLines>;
  ScreenView(const CellArray& cells, Pos cursor, bool cursor_visible, uint64_t generation)
      : cells_(&cells), cursor_(cursor), cursor_visible_(cursor_visible), generation_(generation) {}

  // Screen coordinates from 1.
  const Cell& cell(int x, int y) const { return (*cells_)[static_cast<size_t>((y - 1) * kColumns + (x - 1))]; }
  const CellArray& cells() const { return *cells_; }
  Pos cursor_screen() const { return cursor_; }
  bool cursor_visible() const { return cursor_visible_; }
  uint64_t generation() const { return generation_; }

 private:
  const CellArray* cells_;
  Pos cursor_;
  bool cursor_visible_;
  uint64_t generation_;
};

}  // namespace kit
