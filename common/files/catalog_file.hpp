// The message catalogs of a program on the host: where they are looked for,
// read through DataFile, and the run's language set from the environment.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages/text_table.hpp"

namespace kit {

// The directories a program's catalogs are looked for in, from the
// directory its executable is in: ../share/locale (the installed package:
// /usr/bin/tav and /usr/share/locale) and share/locale beside it (the build
// tree, where the programs and share/ are side by side).
std::vector<std::string> catalog_directories(const std::string& executable_directory);

// The first catalog <directory>/<language>/LC_MESSAGES/<domain>.mo among
// the languages (best first), each language tried in every directory; null
// when none is there or none reads (a broken file is passed over).
std::shared_ptr<const Translations> find_catalog(std::string_view domain, const std::vector<std::string>& languages,
                                                 const std::vector<std::string>& directories);

// Sets the run's language for the program (its domain, "tav" or "zeb") from
// the environment: the catalog of the language asked for beside the running
// executable, or the design's texts. Called first thing in main.
void use_program_language(std::string_view domain);

}  // namespace kit
