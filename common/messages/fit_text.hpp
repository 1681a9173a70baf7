// Shift-JIS texts fitted into the columns a screen has: a double-byte
// character takes two columns, every other byte one, and a cut never splits
// a double-byte character.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The columns s takes.
int sjis_width(std::string_view s);

// The first characters of s that fill at most `columns` columns.
std::string head_of(std::string_view s, int columns);

// The last characters of s that fill at most `columns` columns.
std::string tail_of(std::string_view s, int columns);

// A path in at most `columns` columns: whole when it fits; otherwise its
// drive ("A:\"), the shortening mark and as much of its end as fits, so the
// file name stays visible. Never wider than `columns`.
std::string fit_path_end(std::string_view path, int columns);

}  // namespace kit
