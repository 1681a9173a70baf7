// The texts of "tav --help" and "tav --version".
#pragma once

#include <string>
#include <string_view>

namespace tav {

// Each ends in a line end.
std::string_view usage_text();
std::string version_text();

}  // namespace tav
