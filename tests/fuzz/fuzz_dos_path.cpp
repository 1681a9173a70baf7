// DOS path mapping and wildcards on arbitrary text: a mapped path never lies
// above its drive's root, and matching never fails on odd bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/files/dosfs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  size_t cut = s.find('\0');
  std::string path = s.substr(0, cut);
  std::string name = cut == std::string::npos ? "" : s.substr(cut + 1);
  std::array<std::string, kit::kDriveCount> drives;
  drives[1] = "/nonexistent-drive-b";
  kit::DosFs fs("/tmp/fuzz-drive-a", drives);
  fs.change_directory(path);
  std::string host = fs.host_path(path);
  bool host_form = !path.empty() && (path[0] == '/' || path[0] == '~' || path.rfind("./", 0) == 0 || path == ".");
  if (!host.empty() && !host_form) {
    bool in_a = host == "/tmp/fuzz-drive-a" || host.rfind("/tmp/fuzz-drive-a/", 0) == 0;
    bool in_b = host == "/nonexistent-drive-b" || host.rfind("/nonexistent-drive-b/", 0) == 0;
    bool in_c = !host.empty() && host[0] == '/';
    if (!(in_a || in_b || in_c)) std::abort();
    // No component of a mapped path climbs.
    if (host.find("/../") != std::string::npos || (host.size() >= 3 && host.compare(host.size() - 3, 3, "/..") == 0))
      std::abort();
  }
  kit::DosFs::wildcard_match(path, name);
  std::string cwd = fs.current_directory();
  if (cwd.size() < 3 || cwd[1] != ':' || cwd[2] != '\\') std::abort();
  return 0;
}
