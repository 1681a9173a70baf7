/*
 * Moves the console cursor, then passes the text to the stream or direct writer.
 */
#include "common/console/put_text.hpp"

namespace kit {

void stream_at(Console& con, int x, int y, std::string_view sjis) {
  con.cursor_to(x, y);
  con.write_text(sjis);
}

void direct_at(Console& con, int x, int y, std::string_view sjis) {
  con.cursor_to(x, y);
  con.direct_write(sjis);
}

}  // namespace kit
