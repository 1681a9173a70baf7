// The character encoding the user's locale gives the terminal, and Shift-JIS
// text turned into it: the scripted compare shows its journal in it when
// its output is a terminal.
#pragma once

#include <string>
#include <string_view>

namespace kit {

enum class Codeset { utf8, euc_jp, shift_jis };

// The codeset of LC_CTYPE as the environment sets it (LC_ALL, LC_CTYPE,
// LANG); the program's own locale is put back before it returns (call it
// while the program has one thread only). EUC-JP and
// Shift-JIS (also named SJIS, CP932, Windows-31J) as such; UTF-8 and every
// other codeset count as UTF-8, in which the screens draw too.
Codeset locale_codeset();
// The same for a codeset name as nl_langinfo(CODESET) gives it.
Codeset codeset_named(std::string_view name);

// Shift-JIS text in EUC-JP: ASCII as is, half-width katakana after SS2, the
// double-byte codes of rows 1 to 94 moved to their EUC-JP code (NEC's row 13
// included), the codes beyond them (user-defined, IBM extensions) as "〓";
// a byte that is no character, or a lead byte without its trail, as '?'.
std::string sjis_to_euc_jp(std::string_view sjis);

}  // namespace kit
