#include "common/files/host_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/text/sjis.hpp"
#include "common/text/encoding.hpp"

namespace kit {
namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// Every open: no controlling terminal, not inherited by children, and no
// wait for the other end of a FIFO (it is refused after the open anyway).
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

constexpr int kEndOfText = 0x1A;  // Ctrl-Z ends a DOS text stream
constexpr size_t kReadBufferBytes = 16 * 1024;

bool has_write_bit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

FileIdentity identity_of(const struct stat& st) { return FileIdentity{st.st_dev, st.st_ino}; }

std::string not_regular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
}

std::string open_failure(int error) { return error == EISDIR ? "is a directory" : std::strerror(error); }

// The O_NONBLOCK of the open has done its work; reads and writes of a
// regular file behave the same either way, but a descriptor without it is
// what every later call expects.
void clear_nonblock(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Opens an existing regular file. The path is looked at first, so that a
// FIFO, a device or a socket is refused without being opened at all; the
// open file is looked at again, in case the path was changed in between.
int open_regular(const std::string& path, int flags, struct stat& st, std::string& error) {
  if (path.empty()) {
    error = "no such drive or path";
    return -1;
  }
  if (::stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = not_regular(st);
    return -1;
  }
  int fd = ::open(path.c_str(), flags | kOpenFlags);
  if (fd < 0) {
    error = open_failure(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = not_regular(st);
    ::close(fd);
    return -1;
  }
  clear_nonblock(fd);
  return fd;
}

// Whether the reads of a regular file of the given size end before it: the
// files of sysfs report 4096 bytes (a page) whatever they hold, and a read
// at the reported last byte gives none.
bool reads_end_early(int fd, off_t size) {
  uint8_t byte = 0;
  ssize_t r;
  do r = ::pread(fd, &byte, 1, size - 1);
  while (r < 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

// ---- data files ---------------------------------------------------------------

// The file is opened for reading first. It is opened for writing only when
// the caller wants that and the file has a write permission bit; the second
// descriptor must be the same file as the first, or the file stays read-only.
bool DataFile::open(const std::string& host_path, Access access, std::string& error) {
  close();
  struct stat st {};
  int fd = open_regular(host_path, O_RDONLY, st, error);
  if (fd < 0) return false;
  bool writable = false;
  std::string read_only_reason;
  if (access == Access::read_write && !has_write_bit(st)) {
    read_only_reason = "no write permission";
  } else if (access == Access::read_write) {
    struct stat wst {};
    int wfd = open_regular(host_path, O_RDWR, wst, read_only_reason);
    if (wfd >= 0 && identity_of(wst) == identity_of(st) && has_write_bit(wst)) {
      ::close(fd);
      fd = wfd;
      writable = true;
      read_only_reason.clear();
    } else if (wfd >= 0) {
      ::close(wfd);
      read_only_reason = "the file changed while it was opened";
    }
  }
  fd_ = fd;
  writable_ = writable;
  read_only_reason_ = std::move(read_only_reason);
  regular_ = true;
  identity_ = identity_of(st);
  return true;
}

bool DataFile::open(const std::string& host_path, Access access) {
  std::string error;
  return open(host_path, access, error);
}

// Through /proc/self/fd, which opens the file itself even when its name has
// gone or names another file by now; the identity is checked all the same.
bool DataFile::open_again(DataFile& other) const {
  other.close();
  if (fd_ < 0 || stream_ || !regular_) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(identity_of(st) == identity_)) {
    ::close(fd);
    return false;
  }
  other.fd_ = fd;
  other.regular_ = true;
  other.identity_ = identity_;
  other.skip_ = skip_;
  other.limit_ = limit_;
  return true;
}

// ---- inputs read in order -----------------------------------------------------

struct DataFile::Stream {
  uint64_t next = 0;   // the stream offset of the byte that read() gives next
  bool ended = false;  // read() gave 0: next is the stream's length
  // The last bytes read, up to kStreamKeptBytes; they end at next.
  std::unique_ptr<uint8_t[]> kept = std::make_unique<uint8_t[]>(kStreamKeptBytes);
  size_t kept_size = 0;

  void keep(const uint8_t* bytes, size_t n) {
    if (n >= kStreamKeptBytes) {
      std::memcpy(kept.get(), bytes + n - kStreamKeptBytes, kStreamKeptBytes);
      kept_size = kStreamKeptBytes;
      return;
    }
    const size_t stay = std::min(kept_size, kStreamKeptBytes - n);
    std::memmove(kept.get(), kept.get() + kept_size - stay, stay);
    std::memcpy(kept.get() + stay, bytes, n);
    kept_size = stay + n;
  }
};

DataFile::DataFile() = default;
DataFile::~DataFile() { close(); }

void DataFile::adopt_input(int fd, bool regular, bool stream, FileIdentity identity) {
  fd_ = fd;
  writable_ = false;
  regular_ = regular;
  identity_ = identity;
  if (stream) stream_ = std::make_unique<Stream>();
  stream_start_ = stream && regular ? ::lseek(fd, 0, SEEK_CUR) : -1;
  // A pipe's writer runs ahead by as much as the pipe holds: a larger one
  // (1 MiB, the most an unprivileged process may ask for by default) lets
  // it go on while a block of the other file is read and compared. A pipe
  // that cannot grow keeps its size.
  struct stat st {};
  if (stream && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

bool DataFile::open_input(const std::string& host_path, std::string& error) {
  close();
  struct stat st {};
  if (host_path.empty()) {
    error = "no such drive or path";
    return false;
  }
  if (::stat(host_path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    if (!open(host_path, Access::read_only, error)) return false;
    if (::fstat(fd_, &st) == 0 && (st.st_size == 0 || reads_end_early(fd_, st.st_size)))
      stream_ = std::make_unique<Stream>();
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  // O_NONBLOCK: a FIFO without a writer is opened at once; the reads wait
  // for bytes in poll. The descriptor's file description is ours alone.
  const int fd = ::open(host_path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    error = open_failure(errno);
    return false;
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
    ::close(fd);
    return false;
  }
  adopt_input(fd, S_ISREG(st.st_mode), !S_ISREG(st.st_mode) || st.st_size == 0, identity_of(st));
  if (S_ISREG(st.st_mode)) clear_nonblock(fd);
  return true;
}

bool DataFile::read_again() {
  if (!stream_ || stream_start_ < 0 || ::lseek(fd_, stream_start_, SEEK_SET) != stream_start_) return false;
  stream_ = std::make_unique<Stream>();
  return true;
}

// The duplicate shares the caller's file description: its flags are left
// as they are (another program may read or write it too).
bool DataFile::open_input_descriptor(int fd, std::string& error) {
  close();
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = std::strerror(fd < 0 ? EBADF : errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    error = std::strerror(errno);
    return false;
  }
  // A regular file given as standard input is read in order too: it may
  // stand anywhere, and a shell's "<" gives its start.
  adopt_input(own, S_ISREG(st.st_mode), true, identity_of(st));
  return true;
}

// Waits for bytes with poll, so that the question of set_cancel is asked
// while nothing comes; then reads what there is.
ssize_t DataFile::read_some(uint8_t* bytes, size_t n) const {
  constexpr int kAskEveryMs = 100;
  for (;;) {
    if (cancelled_ && cancelled_()) {
      errno = ECANCELED;
      return -1;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, kAskEveryMs);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    const ssize_t r = ::read(fd_, bytes, n);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    return r;
  }
}

ssize_t DataFile::read_stream(uint64_t at, uint8_t* bytes, size_t n) const {
  Stream& s = *stream_;
  size_t got = 0;
  if (at < s.next) {
    const uint64_t back = s.next - at;
    if (back > s.kept_size) {
      errno = ESPIPE;  // read and gone
      return -1;
    }
    got = static_cast<size_t>(std::min<uint64_t>(n, back));
    std::memcpy(bytes, s.kept.get() + s.kept_size - back, got);
    at += got;
  }
  // A gap up to the offset asked for is read and dropped.
  uint8_t scratch[16 * 1024];
  while (at > s.next && !s.ended) {
    const ssize_t r = read_some(scratch, static_cast<size_t>(std::min<uint64_t>(sizeof scratch, at - s.next)));
    if (r < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
    if (r == 0) s.ended = true;
    s.keep(scratch, static_cast<size_t>(r));
    s.next += static_cast<uint64_t>(r);
  }
  while (got < n && !s.ended) {
    const ssize_t r = read_some(bytes + got, n - got);
    if (r < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;  // the error shows at the next read
    if (r == 0) s.ended = true;
    s.keep(bytes + got, static_cast<size_t>(r));
    s.next += static_cast<uint64_t>(r);
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

void DataFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
  read_only_reason_.clear();
  regular_ = false;
  identity_ = {};
  stream_.reset();
  skip_ = 0;
  limit_ = UINT64_MAX;
}

void DataFile::set_window(uint64_t skip, uint64_t limit) {
  skip_ = skip;
  limit_ = limit;
}

size_t DataFile::in_window(uint64_t offset, size_t n) const {
  if (offset >= limit_ || skip_ > kMaxOffset || offset > kMaxOffset - skip_) return 0;
  return static_cast<size_t>(std::min<uint64_t>(n, limit_ - offset));
}

ssize_t DataFile::read_block(uint64_t offset, uint8_t* bytes, size_t n) const {
  if (fd_ < 0) return -1;
  n = in_window(offset, n);
  if (n == 0) return 0;  // past the window's end, or far beyond any end
  offset += skip_;
  if (stream_) return read_stream(offset, bytes, n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, bytes + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return got > 0 ? static_cast<ssize_t>(got) : -1;  // the error shows at the next read
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// The hole map's answer, once: the end of the hole offset lies in.
uint64_t DataFile::next_data(uint64_t offset) const {
  const Extent e = extent_at(offset);
  return e.hole ? e.end : offset;
}

DataFile::Extent DataFile::extent_at(uint64_t offset) const {
  if (fd_ < 0 || stream_ || in_window(offset, 1) == 0) return {};
  const auto at = static_cast<off_t>(offset + skip_);
  // One seek in the common case, data that goes on past the asked range.
  const off_t hole = ::lseek(fd_, at, SEEK_HOLE);
  if (hole < 0) return {};  // at or past the end (ENXIO), or no such seek (EINVAL)
  Extent e;
  if (hole > at) {
    e.end = static_cast<uint64_t>(hole);
  } else {
    e.hole = true;
    const off_t data = ::lseek(fd_, at, SEEK_DATA);
    if (data > at) {
      e.end = static_cast<uint64_t>(data);
    } else if (data < 0 && errno == ENXIO) {  // no data after it: the hole runs to the end
      struct stat st {};
      if (::fstat(fd_, &st) != 0 || st.st_size <= at) return {};
      e.end = static_cast<uint64_t>(st.st_size);
    } else {
      return {};  // written meanwhile, or a failure: read it
    }
  }
  e.end -= skip_;
  if (e.end > limit_) e.end = limit_;
  return e;
}

ssize_t DataFile::read_block_holes(uint64_t offset, uint8_t* bytes, size_t n) const {
  if (fd_ < 0) return -1;
  if (stream_) return read_block(offset, bytes, n);
  n = in_window(offset, n);
  size_t got = 0;
  while (got < n) {
    const uint64_t at = offset + got;
    const Extent e = extent_at(at);
    const size_t part = e.end > at ? static_cast<size_t>(std::min<uint64_t>(n - got, e.end - at)) : n - got;
    if (e.hole && e.end > at) {
      std::memset(bytes + got, 0, part);
      got += part;
      continue;
    }
    const ssize_t r = read_block(at, bytes + got, part);
    if (r < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
    got += static_cast<size_t>(r);
    if (static_cast<size_t>(r) < part) break;  // the end
  }
  return static_cast<ssize_t>(got);
}

int64_t DataFile::size() const {
  struct stat st {};
  // A stream's size is known at its end, or once it was read to the
  // window's end.
  if (stream_ && !stream_->ended) {
    const bool window_full = limit_ != UINT64_MAX && skip_ <= UINT64_MAX - limit_ && stream_->next >= skip_ + limit_;
    return window_full ? static_cast<int64_t>(std::min<uint64_t>(limit_, INT64_MAX)) : -1;
  }
  if (fd_ < 0 || (!stream_ && ::fstat(fd_, &st) != 0)) return -1;
  const uint64_t whole = stream_ ? stream_->next : static_cast<uint64_t>(st.st_size);
  return static_cast<int64_t>(whole <= skip_ ? 0 : std::min(whole - skip_, limit_));
}

// The size and the permission bits are looked at just before the write: a
// file that shrank takes only the bytes it still has, and one whose write
// bits were taken away meanwhile takes none.
int DataFile::write_inside(uint64_t offset, const uint8_t* bytes, int n) const {
  if (!writable() || stream_ || n < 0) return -1;
  n = static_cast<int>(in_window(offset, static_cast<size_t>(n)));
  if (n == 0) return 0;
  offset += skip_;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !has_write_bit(st)) return -1;
  const auto end = static_cast<uint64_t>(st.st_size);
  if (offset >= end) return 0;
  const int room = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), end - offset));
  int put = 0;
  while (put < room) {
    ssize_t w = ::pwrite(fd_, bytes + put, static_cast<size_t>(room - put), static_cast<off_t>(offset + put));
    if (w < 0) {
      if (errno == EINTR) continue;
      return put > 0 ? put : -1;
    }
    if (w == 0) break;
    put += static_cast<int>(w);
  }
  return put;
}

void DataFile::mark_written() const {
  if (writable()) ::futimens(fd_, nullptr);
}

void DataFile::advise_sequential() const {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// ---- output devices -----------------------------------------------------------

OutputDevice::~OutputDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputDevice::names_one(const std::string& host_path) {
  struct stat st {};
  return !host_path.empty() && ::stat(host_path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The open file is looked at again, in case the path was changed between
// the look at it and the open.
bool OutputDevice::open(const std::string& host_path, std::string& error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!names_one(host_path)) {
    error = "not a character device";
    return false;
  }
  const int fd = ::open(host_path.c_str(), O_WRONLY | kOpenFlags);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    error = "not a character device";
    ::close(fd);
    return false;
  }
  clear_nonblock(fd);
  fd_ = fd;
  return true;
}

// ---- text files: creation, lock, whole appends ---------------------------------

namespace {

std::string reason_of(int error) { return std::strerror(error); }

// The directory a path's last name is in.
std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens a text file for appending, creating it when it does not exist. An
// existing path is looked at first (a link is followed to see what it names):
// only a regular file with a write permission bit is opened, and without
// O_CREAT, so that nothing is ever created through a link. A missing path is
// created with O_CREAT | O_EXCL (which never follows a link, a dangling one
// included: it fails instead) in a directory that has a write permission bit.
// raced tells that the create found a file made meanwhile by another run.
// readable asks for a descriptor that can also read the file back (where
// its permission bits allow; write-only otherwise).
int open_text_file_once(const std::string& path, std::string& error, bool& raced, bool readable) {
  if (path.empty()) {
    error = "no such drive or path";
    return -1;
  }
  struct stat st {};
  int fd = -1;
  bool created = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
      error = errno == ENOENT ? "a symbolic link to nothing (not followed)" : reason_of(errno);
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      error = not_regular(st);
      return -1;
    }
    if (!has_write_bit(st)) {
      error = reason_of(EACCES) + std::string(" (no write permission bit)");
      return -1;
    }
    fd = readable ? ::open(path.c_str(), O_RDWR | O_APPEND | kOpenFlags) : -1;
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | kOpenFlags);
  } else if (errno == ENOENT) {
    struct stat dir {};
    const std::string where = directory_of(path);
    if (::stat(where.c_str(), &dir) != 0) {
      error = reason_of(errno);
      return -1;
    }
    if (!has_write_bit(dir)) {
      error = reason_of(EACCES) + std::string(" (the directory has no write permission bit)");
      return -1;
    }
    fd = ::open(path.c_str(), (readable ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                0666);
    created = true;
  } else {
    error = reason_of(errno);
    return -1;
  }
  if (fd < 0) {
    raced = created && errno == EEXIST;
    error = raced ? "created by someone else meanwhile (not followed)" : open_failure(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (!created && !has_write_bit(st))) {
    error = S_ISREG(st.st_mode) ? reason_of(EACCES) + std::string(" (no write permission bit)") : not_regular(st);
    ::close(fd);
    return -1;
  }
  clear_nonblock(fd);
  return fd;
}

// open_text_file_once, looked at again when another run created the file
// between our look and our create (two zebs started together in one
// directory): the file is then an existing one and is opened as such.
int open_text_file(const std::string& path, std::string& error, bool readable = false) {
  for (int attempt = 0;; ++attempt) {
    bool raced = false;
    const int fd = open_text_file_once(path, error, raced, readable);
    if (fd >= 0 || !raced || attempt == 2) return fd;
  }
}

// What a text file of size bytes lacks to end on a line end: nothing after
// an LF, "\n" after a CR, CR LF after anything else; nothing when the file
// cannot be read back (a descriptor for writing only). A write to a file is
// not whole when its writer is killed in the middle of it (the kernel stops
// at the page where it sees the signal), so a run that died while it
// appended may have left its last line cut short.
std::string_view missing_line_end(int fd, uint64_t size) {
  char last = 0;
  if (size == 0 || ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1 || last == '\n') return {};
  return last == '\r' ? "\n" : "\r\n";
}

// Takes a file's exclusive advisory lock, waiting at most kLockWaitMs for
// another run to give it back: the wait is measured on the monotonic clock,
// so that a loaded machine, where every try and every pause takes longer
// than asked, does not stretch it.
bool lock_file(int fd, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = reason_of(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "the file stays locked by another run";
      return false;
    }
    struct timespec pause {0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

void unlock_file(int fd) { ::flock(fd, LOCK_UN); }

// Writes n bytes with as many write calls as it takes; the count written and,
// when that is short of n, the error (ENOSPC, EFBIG, EIO ...).
size_t write_all(int fd, const char* bytes, size_t n, int& error) {
  size_t done = 0;
  error = 0;
  while (done < n) {
    ssize_t w = ::write(fd, bytes + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(w);
  }
  return done;
}

// "\n" as CR LF.
void append_dos(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const void* nl = std::memchr(text.data() + i, '\n', text.size() - i);
    const size_t stop = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    out.append(text.data() + i, stop - i);
    i = stop;
    if (i < text.size()) {
      out += "\r\n";
      ++i;
    }
  }
}

// The size of text as append_dos stores it.
size_t dos_size(std::string_view text) {
  return text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

void take_file_size_limit_as_full_disk() { ::signal(SIGXFSZ, SIG_IGN); }

// ---- text writer --------------------------------------------------------------

TextWriter::TextWriter() = default;
TextWriter::~TextWriter() { close(); }

// The file is opened without cutting it first, so that its identity can be
// checked before anything in it is lost; the cut is made under the lock.
bool TextWriter::open(const std::string& host_path, Mode mode, std::span<const FileIdentity> keep,
                      std::string_view foreign_start) {
  close();
  error_.clear();
  int fd = open_text_file(host_path, error_, !foreign_start.empty());
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || std::find(keep.begin(), keep.end(), identity_of(st)) != keep.end()) {
    error_ = "is one of the compared files";
    ::close(fd);
    return false;
  }
  // The cut is made under the lock, which is taken without a wait: a file
  // that another run holds locked is being written by it (a shared
  // journal, another tav), and cutting it would take that run's records
  // away. Another program's file is known by its first bytes, read under
  // the lock (where the descriptor can read; a file that cannot be read
  // back is not looked into).
  if (mode == Mode::create) {
    bool cut = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!cut) error_ = errno == EWOULDBLOCK ? "in use: another run holds it locked" : reason_of(errno);
    if (cut && !foreign_start.empty()) {
      std::string start(foreign_start.size(), '\0');
      if (::pread(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) && start == foreign_start) {
        error_ = "begins as another program's file (not cut)";
        cut = false;
      }
    }
    if (cut && ::ftruncate(fd, 0) != 0) {
      error_ = reason_of(errno);
      cut = false;
    }
    unlock_file(fd);
    if (!cut) {
      ::close(fd);
      return false;
    }
  }
  take(fd, true);
  return true;
}

bool TextWriter::attach(int fd) {
  close();
  error_.clear();
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error_ = reason_of(fd < 0 ? EBADF : errno);
    return false;
  }
  take(fd, false);
  return true;
}

// Writes from now on to fd (closed by close() when owned), with nothing
// buffered and no failure yet.
void TextWriter::take(int fd, bool owned) {
  fd_ = fd;
  owned_ = owned;
  failed_ = in_record_ = false;
  buffer_.clear();
  ends_.clear();
  buffer_.reserve(kBufferBytes + 4096);
}

FileIdentity TextWriter::identity() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return identity_of(st);
}

void TextWriter::set_form(Form form) {
  form_ = form;
  if (form == Form::utf8 && !codec_) codec_ = std::make_unique<SjisCodec>();
}

TextWriter::Form TextWriter::terminal_form() {
  switch (locale_encoding().encoding) {
    case TextEncoding::euc_jp: return Form::euc_jp;
    case TextEncoding::shift_jis: return Form::plain;
    case TextEncoding::utf8: break;
  }
  return Form::utf8;
}

// Each "\n" becomes CR LF, the text moving back from the end, so that no
// second buffer is needed.
bool TextWriter::convert_tail(Form form, std::string& out, size_t from) {
  if (!converts_alone(form)) return false;
  if (form == Form::plain) return true;
  const size_t ends = static_cast<size_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\n'));
  if (ends == 0) return true;
  size_t src = out.size();
  out.resize(out.size() + ends);
  size_t dst = out.size();
  while (src > from) {
    const char c = out[--src];
    out[--dst] = c;
    if (c == '\n') out[--dst] = '\r';
  }
  return true;
}

void TextWriter::write_converted(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  buffer_.append(text);
  if (!in_record_) end_record();
}

// After a record was lost nothing more is written: the file ends with the
// records before the loss, never with later ones after a gap.
void TextWriter::write(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  switch (form_) {
    case Form::utf8: buffer_ += codec_->utf8_or_standin(text); break;
    case Form::dos: append_dos(buffer_, text); break;
    case Form::euc_jp: buffer_ += sjis_to_encoding(text, TextEncoding::euc_jp); break;
    case Form::plain: buffer_.append(text); break;
  }
  if (!in_record_) end_record();
}

void TextWriter::write_lines(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  const size_t from = buffer_.size();
  const bool open = in_record_;
  in_record_ = true;
  write(text);
  in_record_ = open;
  for (size_t i = from; !open && i < buffer_.size();) {
    const void* nl = std::memchr(buffer_.data() + i, '\n', buffer_.size() - i);
    if (!nl) break;
    i = static_cast<size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
    ends_.push_back(i);
  }
  if (!in_record_) end_record();
}

void TextWriter::begin_record() { in_record_ = true; }

void TextWriter::end_record() {
  in_record_ = false;
  if (fd_ < 0 || failed_) return;
  if (ends_.empty() || ends_.back() != buffer_.size()) ends_.push_back(buffer_.size());
  if (buffer_.size() >= kBufferBytes) flush();
}

void TextWriter::fail(std::string reason) {
  failed_ = true;
  error_ = std::move(reason);
  buffer_.clear();
  ends_.clear();
}

// Appends the first n bytes of the buffer (whole records) under the lock.
// The start is learnt under the lock: the end of the file for an append
// descriptor, the offset otherwise. When the file takes only part, it is cut
// back to the last record end in that part: the bytes behind the start are
// this write's own, so nothing else is ever cut. A pipe or a terminal cannot
// be cut and keeps what it took.
bool TextWriter::write_out(size_t n) {
  struct stat st {};
  const bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  std::string lock_error;
  const bool locked = regular && lock_file(fd_, lock_error);
  if (regular && !locked) {
    fail(lock_error);
    return false;
  }
  off_t start = 0;
  if (regular) {
    const int flags = ::fcntl(fd_, F_GETFL);
    start = flags >= 0 && (flags & O_APPEND) && ::fstat(fd_, &st) == 0 ? st.st_size : ::lseek(fd_, 0, SEEK_CUR);
  }
  int error = 0;
  const size_t done = write_all(fd_, buffer_.data(), n, error);
  if (done < n && regular && start >= 0) {
    size_t keep = 0;
    for (size_t e : ends_)
      if (e <= done) keep = e;
    if (keep < done && ::ftruncate(fd_, start + static_cast<off_t>(keep)) == 0)
      ::lseek(fd_, start + static_cast<off_t>(keep), SEEK_SET);
  }
  if (locked) unlock_file(fd_);
  if (done < n) {
    fail(reason_of(error));
    return false;
  }
  return true;
}

bool TextWriter::flush() {
  if (fd_ < 0 || failed_) return false;
  if (ends_.empty()) return true;
  const size_t n = ends_.back();
  if (!write_out(n)) return false;
  buffer_.erase(0, n);
  ends_.clear();
  return true;
}

// A pipe or a terminal has nothing to sync: it counts as done.
bool TextWriter::commit() {
  if (!flush()) return false;
  if ((sync_ ? sync_(fd_) : ::fdatasync(fd_)) == 0 || errno == EINVAL || errno == EROFS) return true;
  fail(reason_of(errno));
  return false;
}

bool TextWriter::close() {
  if (fd_ < 0) return true;
  if (in_record_) end_record();
  const bool ok = flush() && !failed_;
  if (owned_) ::close(fd_);
  fd_ = -1;
  owned_ = true;
  failed_ = in_record_ = false;
  buffer_.clear();
  ends_.clear();
  return ok;
}

// ---- shared journal -----------------------------------------------------------

bool SharedJournal::open(const std::string& host_path) {
  close();
  error_.clear();
  fd_ = open_text_file(host_path, error_, true);
  return fd_ >= 0;
}

void SharedJournal::close() {
  if (fd_ >= 0) ::close(fd_);  // gives the lock back with it
  fd_ = -1;
  held_ = 0;
  opening_.clear();
  end_ = kUnknownEnd;
  record_hold_ = 0;
}

bool SharedJournal::lock() { return fd_ >= 0 && lock_file(fd_, error_); }
void SharedJournal::unlock() {
  if (fd_ >= 0) unlock_file(fd_);
}

SharedJournal::Hold::Hold(SharedJournal& journal) : journal_(journal) {
  if (journal_.held_ > 0) {
    ++journal_.held_;
    ok_ = true;
    return;
  }
  ok_ = journal_.lock();
  if (ok_) {
    journal_.held_ = 1;
    ++journal_.hold_count_;
  }
}

SharedJournal::Hold::~Hold() {
  if (!ok_ || journal_.held_ == 0) return;  // the journal was closed meanwhile
  if (--journal_.held_ == 0) {
    journal_.record_hold_ = 0;
    journal_.unlock();
  }
}

bool SharedJournal::append_opening(std::string_view text, int level) { return append(text, std::max(level, 0)); }
bool SharedJournal::append_record(std::string_view text) { return append(text, -1); }

std::string SharedJournal::opening() const {
  std::string text;
  for (const auto& piece : opening_) text += piece.second;
  return text;
}

// Under the lock the file's end is exact: every run that writes it appends
// only while it holds the lock. The opening goes first when that end is not
// where this run left it.
bool SharedJournal::append(std::string_view text, int opening_level) {
  const bool is_opening = opening_level >= 0;
  record_hold_ = 0;
  if (fd_ < 0) {
    error_ = "the journal is not open";
    return false;
  }
  const bool own_lock = held_ == 0;
  if (own_lock && !lock()) {
    end_ = kUnknownEnd;
    return false;
  }
  std::string piece;
  struct stat st {};
  bool ok = ::fstat(fd_, &st) == 0;
  int error = ok ? 0 : errno;
  const auto from = static_cast<uint64_t>(st.st_size);
  if (is_opening) {  // the new piece replaces those of its level and below
    while (!opening_.empty() && opening_.back().first >= opening_level) opening_.pop_back();
  }
  // A line left cut short by a run that died while it appended is ended
  // first, so that it stays a line of its own and this run's opening and
  // records stand on lines of their own below it. This run's own last
  // append always ended on a line end.
  const bool moved = ok && end_ != from;
  const std::string_view line_end = moved ? missing_line_end(fd_, from) : std::string_view();
  const bool again = moved && !opening_.empty();
  piece = line_end;
  if (again) piece += opening();
  append_dos(piece, text);
  if (is_opening) {
    opening_.emplace_back(opening_level, std::string());
    append_dos(opening_.back().second, text);
  }
  kept_lines_ = 0;
  size_t kept = 0;  // of piece, in the file: all of it, or its whole lines up to where the disk stopped
  if (ok) {
    const size_t done = write_all(fd_, piece.data(), piece.size(), error);
    ok = done == piece.size();
    kept = done;
    // A record is on the disk before it is answered; an opening goes to the
    // disk with the record after it (one wait for the disk, not three),
    // since without a record it stands for nothing.
    bool sync_failed = false;
    if (ok && !is_opening && ::fdatasync(fd_) != 0) {
      ok = false;
      sync_failed = true;
      error = errno;
    }
    if (!ok && done > 0) {
      // Records are kept one by one: of a write the disk took in part, the
      // whole lines of the records that reached the file stay, cut after the
      // last of them. An opening is whole or not at all, and so is a write
      // whose sync failed (a second sync would not tell that its data is on
      // the disk). Only this append's bytes are ever cut.
      const size_t head = piece.size() - dos_size(text);  // the line end and opening before the text
      kept = 0;
      if (!is_opening && !sync_failed) {
        const size_t last_lf = piece.rfind('\n', done - 1);
        if (last_lf != std::string::npos && last_lf + 1 > head) kept = last_lf + 1;
      }
      if (kept != done && ::ftruncate(fd_, static_cast<off_t>(from + kept)) != 0) {
        error = errno;
        kept = 0;
      } else if (kept > 0 && ::fdatasync(fd_) != 0) {
        error = errno;
        kept = 0;
      }
      if (kept > 0) kept_lines_ = static_cast<size_t>(std::count(piece.begin() + static_cast<std::ptrdiff_t>(head),
                                                                  piece.begin() + static_cast<std::ptrdiff_t>(kept), '\n'));
    }
  }
  if (kept > 0 && !is_opening && !own_lock) {
    record_hold_ = hold_count_;
    record_from_ = from;
    record_with_opening_ = again || !line_end.empty();
  }
  if (ok) {
    end_ = from + piece.size();
  } else {
    end_ = kUnknownEnd;  // the next piece brings the opening along
    error_ = reason_of(error);
  }
  if (own_lock) unlock();
  return ok;
}

bool SharedJournal::take_back_record() {
  if (fd_ < 0 || held_ == 0 || record_hold_ == 0 || record_hold_ != hold_count_) {
    error_ = "no record of this run to take back";
    return false;
  }
  record_hold_ = 0;
  if (::ftruncate(fd_, static_cast<off_t>(record_from_)) != 0 || ::fdatasync(fd_) != 0) {
    error_ = reason_of(errno);
    end_ = kUnknownEnd;
    return false;
  }
  // Without its record the opening written before it is gone too; otherwise
  // the file ends where this run's previous append left it.
  end_ = record_with_opening_ ? kUnknownEnd : record_from_;
  return true;
}

// ---- text reader --------------------------------------------------------------

bool TextReader::open(const std::string& host_path) {
  close();
  struct stat st {};
  std::string error;
  fd_ = open_regular(host_path, O_RDONLY, st, error);
  if (fd_ < 0) return false;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kReadBufferBytes);
  next_ = filled_ = 0;
  pending_ = -1;
  ended_ = foreign_ = false;
  return true;
}

void TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TextReader::read_line(TextLine& line, size_t keep) {
  line.bytes.clear();
  line.length = 0;
  line.has_end = false;
  for (int c; (c = get()) >= 0;) {
    if (c == '\r') {
      int next = get();
      if (next == '\n') c = '\n';
      else if (next >= 0) pending_ = next;
    }
    ++line.length;
    if (c == '\n') {
      line.has_end = true;
      return true;
    }
    if (line.length > kMaxLineBytes) {
      ended_ = foreign_ = true;  // no text file has such a line: the text ends here
      return false;
    }
    if (line.bytes.size() < keep) line.bytes += static_cast<char>(c);
  }
  return line.length > 0;
}

int TextReader::get() {
  if (pending_ >= 0) {
    int c = pending_;
    pending_ = -1;
    return c;
  }
  if (ended_ || fd_ < 0) return -1;
  if (next_ == filled_) {
    ssize_t got;
    do got = ::read(fd_, buffer_.get(), kReadBufferBytes);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
      ended_ = true;
      return -1;
    }
    next_ = 0;
    filled_ = static_cast<size_t>(got);
  }
  int c = static_cast<uint8_t>(buffer_[next_++]);
  if (c == kEndOfText) {
    ended_ = true;
    return -1;
  }
  return c;
}

}  // namespace kit
