/*
 * Converts tables of fixed texts to Shift-JIS and checks single entries; convert_table puts '?'
 * for what does not convert, while check_fixed_text uses the strict conversions.
 */
#include "common/text/text_table.hpp"

#include "common/text/sjis.hpp"

namespace kit {

std::vector<std::string> convert_table(std::span<const FixedText> table) {
  SjisCodec codec;
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const FixedText& t : table) out.push_back(codec.sjis_or_standin(t.utf8));
  return out;
}

std::string check_fixed_text(const FixedText& text) {
  SjisCodec codec;
  std::string sjis, back;
  if (!codec.to_sjis(text.utf8, sjis)) return "has a character without a Shift-JIS form";
  // Catches a character that converts but comes back as a different code point.
  if (!codec.to_utf8(sjis, back) || back != text.utf8) return "does not convert back to itself";
  if (static_cast<int>(sjis.size()) != text.sjis_bytes)
    return "takes " + std::to_string(sjis.size()) + " Shift-JIS bytes, the screen needs " +
           std::to_string(text.sjis_bytes);
  return "";
}

}  // namespace kit
