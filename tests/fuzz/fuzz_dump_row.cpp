// The dump row formatters on arbitrary rows: always 64 columns, the cells in
// hexadecimal, pairs only inside the row, and the increase and decrease lines
// never both filled for one byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/console/console.hpp"
#include "common/widgets/dump_row.hpp"
#include "common/text/sjis.hpp"
#include "common/headless/headless.hpp"

// Takes a row length, 16 master bytes and 16 trans bytes from the input, then checks two things:
// the formatted row, in both dotted modes, and the increase and decrease marks drawn on a console.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int n = data[0] % 18;  // also lengths past 16, which are clamped
  uint8_t master[16] = {}, trans[16] = {};
  std::memcpy(master, data + 1, std::min<size_t>(16, size - 1));
  // The size test also keeps size - 17 from wrapping; bytes the input lacks stay zero.
  if (size > 17) std::memcpy(trans, data + 17, std::min<size_t>(16, size - 17));
  const int shown = std::min(n, 16);
  for (bool dotted : {false, true}) {
    std::string row = kit::format_dump_row(master, n, dotted);
    if (row.size() != 64) std::abort();
    for (int k = 0; k < shown; ++k) {
      char cell[4];
      std::snprintf(cell, sizeof cell, "%02X ", master[k]);
      // Cell k starts at column 3k, so sixteen cells fill 48 columns and the text part starts at
      // 48.
      if (row.compare(static_cast<size_t>(k) * 3, 3, cell) != 0) std::abort();
    }
    std::string text = row.substr(48);
    for (int k = 0; k < 16; ++k) {
      auto b = static_cast<uint8_t>(text[k]);
      if (k >= shown) {
        if (b != ' ') std::abort();
      } else if (kit::is_lead_byte(b) && b == master[k] && k + 1 < shown && kit::is_trail_byte(master[k + 1]) &&
                 static_cast<uint8_t>(text[k + 1]) == master[k + 1]) {
        // Skips the trail byte, already matched with its lead. A lead byte in the last shown place
        // has no partner in the row, so it must appear as a dot.
        ++k;
      } else if (!(b == '.' || (b >= 0x20 && b <= 0x7E && b == master[k]))) {
        std::abort();
      }
    }
  }
  kit::HeadlessTerminal term;
  kit::Console con(term);
  con.cursor_to(14, 15);
  kit::draw_increase_decrease(con, master, trans, n);
  for (int k = 0; k < 16; ++k) {
    bool up = con.cell(14 + 3 * k, 16).ch != ' ';
    bool down = con.cell(14 + 3 * k, 17).ch != ' ';
    if (up && down) std::abort();
    if (k < shown && (up != (master[k] < trans[k]) || down != (trans[k] < master[k]))) std::abort();
  }
  return 0;
}
