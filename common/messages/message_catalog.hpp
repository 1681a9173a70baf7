// GNU gettext message catalogs (.mo files) read from their bytes, and the
// languages a run asks for, chosen from the environment as gettext chooses
// them. No I/O: common/files/catalog_file.hpp finds and reads the files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages/text_table.hpp"

namespace kit {

// The translations of a .mo file's bytes (either byte order; revision 0 or
// 1), or nullopt with the reason in error. The header entry (empty msgid),
// plural forms and entries with a context are left out: the fixed texts use
// none of them.
std::optional<Translations> parse_mo(std::string_view bytes, std::string language, std::string& error);

// The catalog names to look for, best first, from the environment as GNU
// gettext reads it: the locale of messages is the first set one of LC_ALL,
// LC_MESSAGES and LANG. When it is unset, "C" or "POSIX", the list is empty:
// the design's texts, whatever LANGUAGE says. Otherwise LANGUAGE, a colon
// list, gives the languages when it is set, else the locale does. Each
// language is tried in full and then with less of it ("en_US.UTF-8@x",
// "en_US@x", "en_US", "en@x", "en"). A language "C", "POSIX" or Japanese
// (the design's own) ends the list: what comes after it is never asked for.
std::vector<std::string> catalog_languages(const std::function<const char*(const char*)>& getenv);

}  // namespace kit
