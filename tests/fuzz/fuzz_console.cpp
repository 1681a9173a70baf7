// The console under arbitrary output: stream bytes through the escape
// interpreter, direct output, window and line operations. The model must stay
// whole: every lead cell followed by its trail, the cursor on the screen, each
// line 80 columns when shown.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/console/console.hpp"
#include "common/console/frames.hpp"
#include "common/headless/headless.hpp"

namespace {

// Reads the input as a list of console operations, each an opcode byte, a length byte and up to 47
// payload bytes, with coordinates drawn from the bytes that follow. The whole screen is checked
// after each operation, so an abort points at the last one run. A final save, clear and restore
// must bring back the same text.
void check(const kit::Console& con) {
  for (int y = 1; y <= kit::kLines; ++y)
    for (int x = 1; x <= kit::kColumns; ++x) {
      auto p = con.cell(x, y).part;
      if (p == kit::CellPart::lead && (x == kit::kColumns || con.cell(x + 1, y).part != kit::CellPart::trail)) std::abort();
      if (p == kit::CellPart::trail && (x == 1 || con.cell(x - 1, y).part != kit::CellPart::lead)) std::abort();
    }
  kit::Pos c = con.cursor_screen();
  if (c.x < 1 || c.x > kit::kColumns || c.y < 1 || c.y > kit::kLines) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::HeadlessTerminal term;
  kit::Console con(term);
  size_t i = 0;
  // Gives 0 once the input is used up, so an operation cut short still gets its arguments.
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    uint8_t op = next();
    size_t len = next() % 48;
    std::string bytes(reinterpret_cast<const char*>(data + i), std::min(len, size - i));
    i += bytes.size();
    switch (op % 10) {
      case 0: case 1: case 2: con.write_text(bytes); break;
      case 3: case 4: con.direct_write(bytes); break;
      // Columns run from 0 to 81 and lines from 0 to 26, so corners just off the screen are tried
      // too.
      case 5: con.text_window(next() % 82, next() % 27, next() % 82, next() % 27); break;
      case 6: con.window_goto(next() % 82, next() % 27); break;
      // Bit 0x10 picks the variant apart from op % 10: 7 deletes a line, 17 (0x11) inserts one.
      case 7: (op & 0x10) ? con.window_insert_line() : con.window_delete_line(); break;
      case 8: (op & 0x10) ? con.window_clear() : con.direct_reverse(op & 0x20); break;
      case 9: {
        int top = 1 + next() % 25, bottom = 1 + next() % 25;
        // An earlier operation may have left a smaller window. top may also lie below bottom here.
        con.text_window(1, 1, 80, 25);
        if (op & 0x10) kit::draw_wide_frame(con, top, bottom);
        else kit::draw_narrow_frame(con, top, bottom);
        break;
      }
    }
    check(con);
  }
  std::string text = kit::screen_text(con);
  kit::ScreenSave saved;
  con.save_screen(saved);
  con.write_text("\x1b[2J");
  con.restore_screen(saved);
  if (kit::screen_text(con) != text) std::abort();
  return 0;
}
