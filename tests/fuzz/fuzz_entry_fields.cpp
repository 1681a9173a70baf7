// The four entry fields under arbitrary keys: a field ends or runs out of
// keys, never holds more than n - 1 bytes, and keeps only what it accepts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/console/console.hpp"
#include "common/widgets/entry_fields.hpp"
#include "common/text/sjis.hpp"
#include "common/headless/headless.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int kind = data[0] % 4;
  const int n = 1 + data[1] % 99;
  const int x = 1 + data[2] % 80;
  const int y = 1 + data[3] % 25;
  kit::HeadlessTerminal term;
  for (size_t i = 4; i < size; ++i)
    term.add_key(kit::ScriptKey{kit::InputEvent{kit::InputEvent::Kind::bytes, 0, std::string(1, static_cast<char>(data[i]))}, -1});
  kit::Console con(term);
  std::string result = "untouched";
  try {
    switch (kind) {
      case 0: kit::read_digits(con, result, n, x, y); break;
      case 1: kit::read_hex(con, result, n, x, y); break;
      case 2: kit::read_word(con, result, n, x, y); break;
      case 3: kit::read_text(con, result, n, x, y); break;
    }
  } catch (const kit::ScriptExhausted&) {
    return 0;  // the field was still waiting
  }
  if (static_cast<int>(result.size()) > n - 1) std::abort();
  for (size_t i = 0; i < result.size(); ++i) {
    auto b = static_cast<uint8_t>(result[i]);
    bool ok = false;
    switch (kind) {
      case 0: ok = b >= '0' && b <= '9'; break;
      case 1: ok = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); break;
      case 2: ok = b >= 0x21 && b <= 0x7E; break;
      case 3:
        // The byte after a lead byte is taken whatever it is, and BACKSPACE's
        // two-byte rule can split pairs, so any byte may follow a lead byte.
        ok = (b >= 0x20 && b <= 0x7E) || kit::is_half_width_kana(b) || kit::is_lead_byte(b) ||
             (i > 0 && kit::is_lead_byte(static_cast<uint8_t>(result[i - 1])));
        break;
    }
    if (!ok) std::abort();
  }
  return 0;
}
