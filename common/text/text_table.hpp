// The fixed texts of a program as one table in UTF-8 source, converted to
// Shift-JIS once, the first time one of them is asked for.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One fixed text: its UTF-8 source and the Shift-JIS bytes it takes on the
// screen (where it ends decides what the next text or frame piece meets).
struct FixedText {
  int id;                 // its place in the table (checked at compile time)
  std::string_view utf8;
  int sjis_bytes;
};

// True when every entry stands at the place its id names.
constexpr bool in_order(std::span<const FixedText> table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].id != static_cast<int>(i)) return false;
  return true;
}

// The Shift-JIS forms of a whole table, in its order, converted with one
// converter. A character without a Shift-JIS form would become '?'; the text
// tests prove that none does.
std::vector<std::string> convert_table(std::span<const FixedText> table);

// What is wrong with one entry, or empty: a character without a Shift-JIS
// form, or a Shift-JIS length other than the one the screen needs.
std::string check_fixed_text(const FixedText& text);

}  // namespace kit
