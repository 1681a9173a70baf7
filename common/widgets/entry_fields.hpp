// The four one-line entry fields. Each echoes with stream output in the
// current stream colour and ends on RETURN or ESC with the text typed so far.
#pragma once

#include <string>

#include "common/console/console.hpp"

namespace kit {

// n is the field length (1 to 99): at most n - 1 bytes of text; (x, y) the
// screen position of the field's first byte. The text is left in result.
void read_digits(Console& con, std::string& result, int n, int x, int y);
void read_hex(Console& con, std::string& result, int n, int x, int y);
void read_word(Console& con, std::string& result, int n, int x, int y);
void read_text(Console& con, std::string& result, int n, int x, int y);

}  // namespace kit
