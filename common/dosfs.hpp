// DOS paths on the host: drives A: to K:, root-relative paths, the current
// drive. A: is the directory the program started in, C: is "/", and each drive
// can be set with the environment variable DOS_DRIVE_A ... DOS_DRIVE_K.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kit {

class DosFs {
 public:
  // start_dir: the host directory the program was started in. Drive
  // variables are read from the environment.
  explicit DosFs(std::string start_dir);

  // The host root of a drive (0 = A: ... 10 = K:); empty if not set.
  const std::string& drive_root(int drive) const { return roots_[drive]; }
  int current_drive() const { return current_; }
  void set_current_drive(int drive) { current_ = drive; }

  // Maps a DOS path ("A:\WORK\X.BIN", "\TAV.CNF", "X.BIN") or a host path
  // (starting with '/', "./" or "~") to a host path. Returns an empty string
  // for a path that cannot be mapped (unknown drive, climbs above a root).
  std::string host_path(std::string_view path) const;

 private:
  std::array<std::string, 11> roots_;
  std::array<std::string, 11> cwd_;  // DOS directory of each drive, "\" at the root
  int current_ = 0;
};

}  // namespace kit
