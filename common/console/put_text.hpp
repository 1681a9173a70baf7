// Text at a position: the two ways the screens put a Shift-JIS text on the
// console. Both take SCREEN coordinates (column 1-80, line 1-25), whatever
// the text window is, and Shift-JIS bytes only. A string literal cannot be
// passed: fixed texts come from the programs' text tables, already in
// Shift-JIS, so a UTF-8 literal can never reach the screen by mistake.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/console/console.hpp"

namespace kit {

// Stream output at (x, y), screen coordinates: the cursor is moved with the
// console's cursor sequence and the bytes go through the escape interpreter,
// in the stream colour; a long text wraps at column 80.
void stream_at(Console& con, int x, int y, std::string_view sjis);

// Direct output at (x, y), screen coordinates: cells in normal (or reverse)
// white, wrapping inside the text window when (x, y) lies inside it.
void direct_at(Console& con, int x, int y, std::string_view sjis);

template <std::size_t N>
void stream_at(Console&, int, int, const char (&)[N]) = delete;  // a literal: take it from a text table
template <std::size_t N>
void direct_at(Console&, int, int, const char (&)[N]) = delete;

}  // namespace kit
