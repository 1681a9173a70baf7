// Helpers of the custom and editor compare mode tests: the menu keys that
// open them, byte strings written as lists, and a backend that changes a
// file behind the program's back just before a given key is read.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/test_tav_compare_support.hpp"

namespace tav::test {

inline const std::string kOpenCustom = "<Right><Right><Right><Right><Enter>";
inline const std::string kOpenEditor = "<Right><Right><Right><Right><Right><Enter>";

// Bytes from a list of values.
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// n bytes 'A', 'B', ... 'Z', 'A', ...: every byte readable on the screen.
inline std::string letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// The byte at offset of a file, -1 if there is none.
inline int byte_at(const std::string& path, uint64_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  int c = in.get();
  return in ? c : -1;
}

inline int64_t file_size(const std::string& path) {
  struct stat sb {};
  return ::stat(path.c_str(), &sb) == 0 ? static_cast<int64_t>(sb.st_size) : -1;
}

// Makes a file impossible to open for writing while it lives: read-only
// rights, and for a user whom rights do not stop (root) the file system's
// immutable flag as well. ok() tells whether that worked. With bits_only,
// only the rights are taken away: the programs must still not write the
// file, whoever runs them.
class Unwritable {
 public:
  explicit Unwritable(std::string path, bool bits_only = false) : path_(std::move(path)), bits_only_(bits_only) {
    ::chmod(path_.c_str(), 0444);
    if (!bits_only_ && writable()) {
      int fd = ::open(path_.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      if (fd >= 0) ::close(fd);
    }
  }
  ~Unwritable() {
    if (immutable_) {
      int fd = ::open(path_.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    ::chmod(path_.c_str(), 0644);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool ok() const { return bits_only_ || !writable(); }

 private:
  bool writable() const {
    int fd = ::open(path_.c_str(), O_RDWR);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }
  std::string path_;
  bool bits_only_ = false;
  bool immutable_ = false;
};

// The headless backend with one action that runs when the program blocks
// for a key while `keys_left` keys of the script remain: the moment between
// two keys where another program changes a file.
class HookedTerminal : public kit::HeadlessTerminal {
 public:
  kit::InputEvent wait_input(const kit::ScreenView& console) override {
    if (action && keys_left() == at_keys_left) {
      std::function<void()> run = std::move(action);
      action = nullptr;
      run();
    }
    return HeadlessTerminal::wait_input(console);
  }
  std::function<void()> action;
  size_t at_keys_left = 0;
};

// A run of TAV on the hooked backend, drive A: holding A.BIN and B.BIN.
struct HookedModeRun {
  TempDir dir;
  HookedTerminal term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  HookedModeRun(std::string_view master, std::string_view transaction, std::string_view script) {
    term.add_script(script);
    dir.write("A.BIN", master);
    dir.write("B.BIN", transaction);
  }
  // Runs `action` when the program reads the key that `tail` (the end of
  // the script) starts with.
  void before_keys(std::string_view tail, std::function<void()> action) {
    term.action = std::move(action);
    term.at_keys_left = kit::parse_key_script(tail).size();
  }
  void run_until_keys_end() { EXPECT_THROW(tav_main(con, fs, {}), kit::ScriptExhausted); }
  std::string line(int y) const { return rtrim(kit::screen_line(con, y)); }
};

}  // namespace tav::test
