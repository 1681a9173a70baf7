/*
 * Opens one regular file and reads or writes it at explicit offsets, so no call depends on a file
 * position left by another. The open settles once whether the descriptor can write, and
 * write_inside goes by that answer. It also asks for the current size before it writes, which
 * keeps the file's end where it is. The read and write loops carry on after signals and short
 * transfers, and once some bytes have moved they report that count rather than an error.
 */
#include "common/inplace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace kit {
namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// Whether a failed open for writing still allows reading.
bool write_refused(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

}  // namespace

bool InPlaceFile::open(const std::string& host_path, Access access, std::string& error) {
  close();
  // O_NONBLOCK: a FIFO or a device must not hold the open up; it is refused
  // below, and on a regular file the flag changes nothing.
  if (host_path.empty()) {
    error = "no such drive or path";
    return false;
  }
  int fd = -1;
  bool writable = false;
  if (access == Access::read_write) {
    fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    writable = fd >= 0;
  }
  // Only a refusal of write access falls back to reading; another failure, such as a missing file,
  // keeps its errno for the message below.
  if (fd < 0 && (access == Access::read_only || write_refused(errno))) {
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (fd < 0) {
    // A directory opened for writing says EISDIR; say so in plain words.
    error = errno == EISDIR ? "is a directory" : std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    ::close(fd);
    return false;
  }
  // The members are set only after the regular-file check, so a failed open leaves the object
  // closed.
  fd_ = fd;
  writable_ = writable;
  return true;
}

void InPlaceFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

int InPlaceFile::read_at(uint64_t offset, uint8_t* bytes, int n) const {
  if (fd_ < 0) return -1;
  // Tested before the cast to off_t, which is signed: a larger offset would turn negative.
  if (offset > kMaxOffset) return 0;  // far beyond any end
  int got = 0;
  while (got < n) {
    ssize_t r = pread(fd_, bytes + got, static_cast<size_t>(n - got), static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return got > 0 ? got : -1;
    }
    if (r == 0) break;
    got += static_cast<int>(r);
  }
  return got;
}

FileIdentity InPlaceFile::identity() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return FileIdentity{st.st_dev, st.st_ino};
}

void InPlaceFile::mark_written() const {
  if (fd_ >= 0) futimens(fd_, nullptr);
}

int64_t InPlaceFile::size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

int InPlaceFile::write_inside(uint64_t offset, const uint8_t* bytes, int n) const {
  if (!writable() || n <= 0) return n == 0 ? 0 : -1;
  int64_t end = size();
  if (end < 0) return -1;
  if (offset >= static_cast<uint64_t>(end)) return 0;
  // In a file of 100 bytes, offset 96 with n 10 leaves room for 4. The minimum with n also keeps
  // the cast within int.
  int room = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), static_cast<uint64_t>(end) - offset));
  int put = 0;
  while (put < room) {
    ssize_t w = pwrite(fd_, bytes + put, static_cast<size_t>(room - put), static_cast<off_t>(offset + put));
    if (w < 0) {
      if (errno == EINTR) continue;
      return put > 0 ? put : -1;
    }
    if (w == 0) break;
    put += static_cast<int>(w);
  }
  return put;
}

}  // namespace kit
