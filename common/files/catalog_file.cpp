#include "common/files/catalog_file.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "common/files/host_file.hpp"
#include "common/messages/message_catalog.hpp"

namespace kit {
namespace {

// A catalog larger than this is no catalog of these programs.
constexpr int64_t kCatalogMaxBytes = 4 << 20;

std::shared_ptr<const Translations> read_catalog(const std::string& path, const std::string& language) {
  DataFile file;
  std::string error;
  if (!file.open(path, DataFile::Access::read_only, error)) return nullptr;
  const int64_t size = file.size();
  if (size <= 0 || size > kCatalogMaxBytes) return nullptr;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file.read_block(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) != static_cast<ssize_t>(size))
    return nullptr;
  std::optional<Translations> translations = parse_mo(bytes, language, error);
  if (!translations) return nullptr;
  return std::make_shared<const Translations>(std::move(*translations));
}

std::string executable_directory() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

}  // namespace

std::vector<std::string> catalog_directories(const std::string& executable_directory) {
  if (executable_directory.empty()) return {};
  return {executable_directory + "/../share/locale", executable_directory + "/share/locale"};
}

std::shared_ptr<const Translations> find_catalog(std::string_view domain, const std::vector<std::string>& languages,
                                                 const std::vector<std::string>& directories) {
  for (const std::string& language : languages) {
    for (const std::string& directory : directories) {
      auto found = read_catalog(directory + "/" + language + "/LC_MESSAGES/" + std::string(domain) + ".mo", language);
      if (found) return found;
    }
  }
  return nullptr;
}

void use_program_language(std::string_view domain) {
  const std::vector<std::string> languages = catalog_languages([](const char* name) { return std::getenv(name); });
  if (languages.empty()) return;
  use_translations(find_catalog(domain, languages, catalog_directories(executable_directory())));
}

}  // namespace kit
