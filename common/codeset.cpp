#include "common/codeset.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>

#include "common/sjis.hpp"

namespace kit {

Codeset codeset_named(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (n == "EUCJP" || n == "EUCJPMS" || n == "EUCJISX0213") return Codeset::euc_jp;
  if (n == "SHIFTJIS" || n == "SJIS" || n == "CP932" || n == "WINDOWS31J" || n == "MSKANJI" ||
      n == "SHIFTJISX0213")
    return Codeset::shift_jis;
  return Codeset::utf8;
}

// setlocale(LC_CTYPE, "") reads the environment's LC_CTYPE; the locale in
// force before is put back at once. (newlocale would leave the program's
// locale alone throughout, but glibc's keeps a copy of LOCPATH each call.)
// Called before any thread of the program is started.
Codeset locale_codeset() {
  const char* now = ::setlocale(LC_CTYPE, nullptr);
  const std::string before = now ? now : "C";
  Codeset c = Codeset::utf8;
  if (::setlocale(LC_CTYPE, "")) c = codeset_named(::nl_langinfo(CODESET));
  ::setlocale(LC_CTYPE, before.c_str());
  return c;
}

std::string sjis_to_euc_jp(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      out += '\x8E';
      out += static_cast<char>(b);
    } else if (is_lead_byte(b) && i + 1 < s.size() && is_trail_byte(static_cast<uint8_t>(s[i + 1]))) {
      const auto t = static_cast<uint8_t>(s[++i]);
      if (b >= 0xF0) {
        out += "\xA2\xAE";  // 〓
        continue;
      }
      int row = (b <= 0x9F ? b - 0x70 : b - 0xB0) * 2;  // JIS first byte, before the trail's half
      int cell;
      if (t < 0x9F) {
        row -= 1;
        cell = t - (t >= 0x80 ? 0x20 : 0x1F);
      } else {
        cell = t - 0x7E;
      }
      out += static_cast<char>(row | 0x80);
      out += static_cast<char>(cell | 0x80);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace kit
