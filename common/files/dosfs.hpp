// DOS drives and paths on the host file system.
//
// Drives A: to K:. A: is the directory the program was started in, C: is "/",
// and every drive can be set with the environment variable DOS_DRIVE_A ...
// DOS_DRIVE_K. Each drive has a current directory kept here, in the process;
// the host working directory never changes. Paths are DOS paths in Shift-JIS
// ("A:\WORK\DATA.BIN", "\TAV.CNF", "DATA.BIN") or, where the user types one,
// host paths (starting with '/', "./" or "~"). Nothing climbs above a drive's
// root: ".." is taken on the DOS path, never on the host.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class SjisCodec;

constexpr int kDriveCount = 11;  // A: to K:
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;

// One entry of a directory search.
struct DirEntry {
  std::string name;   // Shift-JIS, as the screens show it and paths use it
  uint8_t attribute = 0;
  int64_t size = 0;
  uint16_t date = 0;  // bits 15-9 years since 1980, 8-5 month, 4-0 day
  uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
};

class DosFs {
 public:
  // Drives from the environment (DOS_DRIVE_A ... DOS_DRIVE_K) over the defaults.
  static DosFs from_environment(std::string start_dir);
  // A: = start_dir, C: = "/", and any non-empty root in drives over those.
  // A relative root is taken from start_dir, "~" from the home directory.
  explicit DosFs(std::string start_dir, const std::array<std::string, kDriveCount>& drives = {});

  // Sets DOS_DRIVE_A ... for the drives that exist, so a child program sees
  // the same drives.
  void export_drives() const;

  // The host directory of a drive (0 = A:); empty when the drive does not exist.
  const std::string& drive_root(int drive) const { return roots_[drive]; }
  int current_drive() const { return current_; }
  // Makes a drive current; false (and nothing changes) if it does not exist.
  bool set_current_drive(int drive);

  // The current directory of the current drive: "A:\" or "A:\WORK\SUB".
  std::string current_directory() const;
  // Changes the current directory of the drive the path names (or of the
  // current drive); false, and nothing changes, unless the path is the
  // drive's root or a directory whose entries can be listed.
  bool change_directory(std::string_view path);

  // The host path of a DOS or host path; empty if it cannot be mapped (a
  // drive that does not exist, a path above a drive's root, an unknown user
  // after '~').
  std::string host_path(std::string_view path) const;

  // The host directory the program was started in (relative host paths on
  // its command line start there), whatever drive A: is set to.
  const std::string& start_directory() const { return start_dir_; }

  // The host file that an argument on the command line names (UTF-8, as the
  // shell passes it; empty only for an empty argument or a DOS path that
  // maps to no drive). It is a host path first: an absolute path, or one
  // relative to the start directory, that exists is taken byte for byte, so
  // "..", links and names of any bytes open as the shell named them. An
  // argument that names nothing there and is not in host form ("/", "./",
  // "~") is read as a DOS path ("A:\WORK\X.BIN", "work\x.bin", a name in
  // other letter case); one beginning with "~" goes through host_path.
  std::string host_path_of_argument(std::string_view arg) const;

  // The DOS path ("C:\home\user\X.BIN", Shift-JIS) of an existing host
  // file or directory: on the current drive when its root holds the file,
  // else on the drive whose root holding it is the longest. The directories
  // are resolved as the host does (links followed, ".." after a link is the
  // link target's parent); the file's own name is kept even when it is a
  // link. Empty when nothing is there or no drive holds it; drive, if given,
  // is set to the drive (0 = A:).
  std::string dos_path_of_host(std::string_view host, int* drive = nullptr) const;

  // Directory search: the entries matching a DOS pattern ("A:\WORK\A*.*",
  // "*.*"), with directories when mask has 0x10; "." and ".." first in a
  // subdirectory, then name order; hidden (dot) files never; at most max.
  // Host names without a faithful Shift-JIS form are listed under a stand-in
  // name that host_path leads back to the host name.
  std::vector<DirEntry> find_entries(std::string_view pattern, uint8_t mask, size_t max) const;

  // DOS wildcard match ('*', '?', "X.*" also matching "X"), letters without
  // regard to case, a double-byte character counting as one character.
  static bool wildcard_match(std::string_view pattern, std::string_view name);

 private:
  struct Resolved {
    int drive = 0;
    std::vector<std::string> parts;  // Shift-JIS components below the root
  };
  // One name of a host directory: the DOS name it is listed under.
  struct Listed {
    std::string dos, host;
  };
  bool resolve(std::string_view path, Resolved& out) const;
  std::string host_of(const Resolved& r) const;
  std::string host_name_in(const std::string& host_dir, const std::string& dos, SjisCodec& codec) const;
  // The names of a host directory under their DOS names, in no order; false
  // if the directory cannot be read.
  bool list_host_dir(const std::string& host_dir, SjisCodec& codec, std::vector<Listed>& out) const;

  std::string start_dir_;
  std::array<std::string, kDriveCount> roots_;
  std::array<std::string, kDriveCount> cwd_;  // "\" or "\WORK\SUB"
  int current_ = 0;
  // The stand-in names of each host directory listed so far:
  // stand-in -> host name. A new listing of a directory replaces its map.
  mutable std::map<std::string, std::map<std::string, std::string>> aliases_;
};

}  // namespace kit
