// Frames and screen clearing built on the console.
#pragma once

#include "common/console/console.hpp"

namespace kit {

// 80-column frame from line top to line bottom with stream output, inside blanked.
void draw_wide_frame(Console& con, int top, int bottom);
// 54-column frame at columns 1 to 54 with direct output, inside blanked.
void draw_narrow_frame(Console& con, int top, int bottom);
// Blanks lines 4 to 25, leaving the title bar; expects the whole screen as window.
void clear_lower_screen(Console& con);

}  // namespace kit
