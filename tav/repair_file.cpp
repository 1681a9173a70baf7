#include "tav/repair_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/select_file.hpp"

namespace tav {
namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a peer; such a file
// is refused right after, and on a regular file the flag changes nothing.
bool RepairFile::open(const std::string& host_path) {
  close();
  if (host_path.empty()) return false;
  int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat sb {};
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  identity_ = FileIdentity{sb.st_dev, sb.st_ino};
  return true;
}

void RepairFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int RepairFile::read_at(uint64_t offset, uint8_t* bytes, int n) const {
  if (fd_ < 0 || n <= 0 || offset > kMaxOffset) return 0;
  int got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, bytes + got, static_cast<size_t>(n - got), static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<int>(r);
  }
  return got;
}

// The size is asked for just before the write: the bytes that would lie past
// the end are left out, and their absence makes the write a failure.
bool RepairFile::write_back(uint64_t offset, const uint8_t* bytes, int n) const {
  if (n <= 0) return true;
  struct stat sb {};
  if (fd_ < 0 || offset > kMaxOffset || ::fstat(fd_, &sb) != 0) return false;
  const uint64_t end = static_cast<uint64_t>(sb.st_size);
  const int room = offset >= end ? 0 : static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), end - offset));
  int put = 0;
  while (put < room) {
    ssize_t w = ::pwrite(fd_, bytes + put, static_cast<size_t>(room - put), static_cast<off_t>(offset + put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    put += static_cast<int>(w);
  }
  return put == n;
}

bool choose_repair_file(TavState& st, int mode, std::string& path, RepairFile& file) {
  path.clear();
  kit::select_file(st.con, st.fs, path, mode, kit::kTavSelectorKeys,
                   [](kit::Console& con) { show_help_box(con, 2); });
  return !path.empty() && file.open(st.fs.host_path(path));
}

void RepairFile::mark_written() const {
  if (fd_ >= 0) ::futimens(fd_, nullptr);
}

}  // namespace tav
