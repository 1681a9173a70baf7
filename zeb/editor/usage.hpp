// The texts of "zeb --help" and "zeb --version".
#pragma once

#include <string>
#include <string_view>

namespace zeb {

// Each ends in a line end.
std::string_view usage_text();
std::string version_text();

}  // namespace zeb
