// The host key decoder under arbitrary bytes in arbitrary pieces and times:
// only keys of the table, bytes, real Unicode characters, whole Shift-JIS
// characters or the break come out, in each of the terminal's encodings, and
// a waiting Esc is always settled once its time has passed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/console/keyboard.hpp"
#include "common/text/sjis.hpp"
#include "common/terminal/key_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::KeyDecoder d;
  if (size > 0) d.set_encoding(static_cast<kit::TextEncoding>(data[0] % 3));
  int64_t now = 0;
  size_t i = size > 0 ? 1 : 0;
  while (i < size) {
    size_t piece = 1 + data[i] % 8;
    now += data[i] % 64;
    ++i;
    piece = std::min(piece, size - i);
    d.feed(std::string_view(reinterpret_cast<const char*>(data + i), piece), now);
    i += piece;
    kit::DecodedInput out;
    while (d.next(out)) {
      switch (out.kind) {
        case kit::DecodedInput::Kind::key:
          if (!kit::is_key_number(static_cast<int>(out.value))) std::abort();
          break;
        case kit::DecodedInput::Kind::byte:
          if (out.value > 0xFF) std::abort();
          break;
        case kit::DecodedInput::Kind::codepoint:
          if (out.value < 0x80 || out.value > 0x10FFFF || (out.value >= 0xD800 && out.value <= 0xDFFF)) std::abort();
          break;
        case kit::DecodedInput::Kind::sjis:
          if (out.value > 0xFF ? !kit::is_lead_byte(static_cast<uint8_t>(out.value >> 8)) ||
                                     !kit::is_trail_byte(static_cast<uint8_t>(out.value)) || out.value > 0xFFFF
                               : !kit::is_half_width_kana(static_cast<uint8_t>(out.value)))
            std::abort();
          break;
        case kit::DecodedInput::Kind::brk:
          break;
      }
    }
  }
  d.advance(now + 1000);
  kit::DecodedInput out;
  while (d.next(out)) {
  }
  if (d.deadline()) std::abort();
  return 0;
}
