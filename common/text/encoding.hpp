// The terminal's character encoding: chosen from the locale's character set
// (nl_langinfo(CODESET)), and the conversions the terminal backend needs
// both ways. Screens are written in it; keys typed in it are read in it.
//   utf8       UTF-8, and every character set other than the two below (a
//              program run with LANG unset, as over ssh or in a container,
//              is most often on a UTF-8 terminal)
//   euc_jp     EUC-JP (ja_JP.eucJP, a terminal set to it, xterm under luit)
//   shift_jis  Shift-JIS as the locale names it (SHIFT_JIS, SJIS, CP932...)
// Every piece is usable without a terminal: a journal shown on one, a dump
// printed for one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kit {

enum class TextEncoding : uint8_t { utf8, euc_jp, shift_jis };

// The encoding a character set name stands for (names compared without case,
// '-' and '_').
TextEncoding encoding_of_codeset(std::string_view codeset);
// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) and its
// encoding, read without changing the program's own locale. codeset is the
// name the locale gives, used as it is for the conversions.
struct LocaleEncoding {
  TextEncoding encoding = TextEncoding::utf8;
  std::string codeset = "UTF-8";
};
LocaleEncoding locale_encoding();

// Whether every character of the encoding takes as many columns as it has
// bytes, so that a terminal in it draws no character wider or narrower than
// we count (true for EUC-JP and Shift-JIS: JIS X 0208 two columns, ASCII and
// half-width katakana one; EUC-JP's 0x8E kana are two bytes, one column).
bool widths_fixed_by_encoding(TextEncoding e);

// Code points to the encoding's bytes. ASCII passes as it is; anything else
// goes through iconv to the locale's character set, once per code point.
class CharEncoder {
 public:
  explicit CharEncoder(TextEncoding encoding, std::string codeset = {});
  ~CharEncoder();
  CharEncoder(const CharEncoder&) = delete;
  CharEncoder& operator=(const CharEncoder&) = delete;

  TextEncoding encoding() const { return encoding_; }
  // Appends c; false (and nothing appended) where the encoding lacks it.
  bool append(std::string& out, char32_t c);
  // The columns c takes on a terminal in an encoding whose widths it fixes
  // (widths_fixed_by_encoding), or 0 where the encoding lacks it.
  int fixed_columns(char32_t c);

 private:
  struct Iconv;
  const std::string& encoded(char32_t c);

  TextEncoding encoding_;
  std::unique_ptr<Iconv> iconv_;
  std::unordered_map<char32_t, std::string> cache_;  // "" where the encoding lacks it
};

// Shift-JIS text (the programs' own) in the encoding: UTF-8 through CP932,
// EUC-JP by JIS row and cell, Shift-JIS as it is. A character without a
// form in the target comes out as stand_in.
std::string sjis_to_encoding(std::string_view sjis, TextEncoding e, std::string_view stand_in = "?");

// EUC-JP to Shift-JIS for one character: a JIS X 0208 pair (two bytes
// 0xA1..0xFE) or 0x8E and a half-width katakana byte. Returns the bytes, or
// an empty string where there is no Shift-JIS form (JIS X 0212 after 0x8F,
// bytes outside the rows).
std::string sjis_from_euc(uint8_t first, uint8_t second);
// The reverse, for a Shift-JIS pair; empty where there is no EUC-JP form
// (user-defined and vendor rows beyond JIS X 0208's 94).
std::string euc_from_sjis(uint8_t lead, uint8_t trail);

}  // namespace kit
