// Shift-JIS byte classes and the conversion of UTF-8 source texts into the
// Shift-JIS bytes the screens write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kit {

// First byte of a Shift-JIS double-byte character.
constexpr bool is_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Second byte of a Shift-JIS double-byte character.
constexpr bool is_trail_byte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Half-width katakana and their punctuation, one column each.
constexpr bool is_half_width_kana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Converts a UTF-8 text (the fixed texts of the screens, a typed host path)
// to Shift-JIS (code page 932). Characters without a Shift-JIS form become '?'.
std::string sj(std::string_view utf8);

// The Shift-JIS bytes (one or two) of one Unicode character; false if it has
// no Shift-JIS form (typed input that cannot reach the programs).
bool sjis_from_codepoint(char32_t c, std::string& out);

// Converts Shift-JIS bytes to UTF-8 for host file names and messages on stderr.
// Bytes that do not convert become '?'.
std::string utf8_from_sjis(std::string_view sjis);

// A reusable pair of conversions for many short texts (a directory listing).
class SjisCodec {
 public:
  SjisCodec();
  ~SjisCodec();
  SjisCodec(const SjisCodec&) = delete;
  SjisCodec& operator=(const SjisCodec&) = delete;
  // Strict UTF-8 to Shift-JIS: false if any character has no Shift-JIS form
  // or the input is not valid UTF-8.
  bool to_sjis(std::string_view utf8, std::string& out);
  // Strict Shift-JIS to UTF-8: false if any byte sequence does not convert.
  bool to_utf8(std::string_view sjis, std::string& out);
  // The same conversions with '?' for each character that does not convert.
  std::string sjis_or_standin(std::string_view utf8);
  std::string utf8_or_standin(std::string_view sjis);

 private:
  class Converter;
  std::unique_ptr<Converter> to_sjis_, to_utf8_;
};

// The ten box-drawing pieces of the console's line-drawing set, each a
// double-byte character two columns wide.
namespace box {
inline constexpr std::string_view horizontal = "\x86\xA2";
inline constexpr std::string_view vertical = "\x86\xA4";
inline constexpr std::string_view top_left = "\x86\xAE";
inline constexpr std::string_view top_right = "\x86\xB2";
inline constexpr std::string_view bottom_left = "\x86\xB6";
inline constexpr std::string_view bottom_right = "\x86\xBA";
inline constexpr std::string_view left_tee = "\x86\xBE";
inline constexpr std::string_view right_tee = "\x86\xC6";
inline constexpr std::string_view top_tee = "\x86\xCE";
inline constexpr std::string_view bottom_tee = "\x86\xD6";
}  // namespace box

// n copies of a piece.
std::string repeat(std::string_view piece, int n);

}  // namespace kit
