#include "common/dosfs.hpp"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/sjis.hpp"

namespace kit {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case, or name
// itself when there is none: DOS names are case-blind, host names are not.
std::string match_case(const std::string& dir, const std::string& name) {
  if (exists(dir + "/" + name)) return name;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return name;
  while (dirent* e = readdir(d.get()))
    if (strcasecmp(e->d_name, name.c_str()) == 0) return e->d_name;
  return name;
}

}  // namespace

DosFs::DosFs(std::string start_dir) {
  roots_[0] = std::move(start_dir);
  roots_[2] = "/";
  for (int d = 0; d < 11; ++d) {
    std::string var = std::string("DOS_DRIVE_") + static_cast<char>('A' + d);
    if (const char* v = std::getenv(var.c_str()); v && *v) roots_[d] = v;
    cwd_[d] = "\\";
  }
}

std::string DosFs::host_path(std::string_view path) const {
  if (path.empty()) return {};
  if (path[0] == '/' || path.substr(0, 2) == "./") return std::string(path);
  if (path[0] == '~') {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + std::string(path.substr(1));
  }
  int drive = current_;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = static_cast<char>(path[0] & ~0x20);
    if (letter < 'A' || letter > 'K') return {};
    drive = letter - 'A';
    path.remove_prefix(2);
  }
  const std::string& root = roots_[drive];
  if (root.empty()) return {};

  std::string dos = (!path.empty() && path[0] == '\\') ? std::string(path) : cwd_[drive] + std::string(path);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= dos.size()) {
    size_t j = dos.find('\\', i);
    if (j == std::string::npos) j = dos.size();
    std::string part = dos.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return {};  // never above the drive's root
      parts.pop_back();
      continue;
    }
    parts.push_back(utf8_from_sjis(part));
  }
  std::string host = root == "/" ? "" : root;
  if (!host.empty() && host.back() == '/') host.pop_back();
  for (const auto& p : parts) host += "/" + match_case(host.empty() ? "/" : host, p);
  return host.empty() ? "/" : host;
}

}  // namespace kit
