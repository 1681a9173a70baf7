/*
 * Draws bordered boxes and clears lines through a Console, whose single cursor serves both stream
 * and direct output.
 */
#include "common/console/frames.hpp"

#include <string>

#include "common/text/sjis.hpp"

namespace kit {

void draw_wide_frame(Console& con, int top, int bottom) {
  con.cursor_to(1, top);
  con.write_text(std::string(box::top_left) + repeat(box::horizontal, 38) + std::string(box::top_right));
  const std::string side = std::string(box::vertical) + std::string(76, ' ') + std::string(box::vertical);
  for (int y = top + 1; y < bottom; ++y) {
    con.cursor_to(1, y);
    con.write_text(side);
  }
  // Columns add up to 2 + 38 * 2 + 2 = 80. Filling the last one only leaves a wrap pending, so a
  // bottom of 25 does not scroll the screen.
  con.cursor_to(1, bottom);
  con.write_text(std::string(box::bottom_left) + repeat(box::horizontal, 38) + std::string(box::bottom_right));
}

void draw_narrow_frame(Console& con, int top, int bottom) {
  con.cursor_to(1, top);
  con.direct_write(std::string(box::top_left) + repeat(box::horizontal, 25) + std::string(box::top_right));
  // The inside: a half-width blank each side of 24 full-width blanks (50 columns).
  const std::string side = std::string(box::vertical) + " " + repeat("\x81\x40", 24) + " " + std::string(box::vertical);
  for (int y = top + 1; y < bottom; ++y) {
    con.cursor_to(1, y);
    con.direct_write(side);
  }
  con.cursor_to(1, bottom);
  con.direct_write(std::string(box::bottom_left) + repeat(box::horizontal, 25) + std::string(box::bottom_right));
}

void clear_lower_screen(Console& con) {
  for (int i = 0; i < 22; ++i) {
    con.window_goto(1, 4);
    con.window_delete_line();
  }
}

}  // namespace kit
