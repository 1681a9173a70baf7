// A data file changed in place: opened once, read and written at 64-bit
// offsets, never made longer. The editor's file and the repair modes' files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kit {

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

// Which file an open descriptor is, to tell two paths of one file apart.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class InPlaceFile {
 public:
  enum class Access { read_write, read_only };

  InPlaceFile() = default;
  ~InPlaceFile() { close(); }
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  // Opens a regular file for reading and writing, or for reading only when
  // writing is not allowed (or access says so). On failure returns false and
  // leaves the reason, in words for stderr, in error.
  bool open(const std::string& host_path, Access access, std::string& error);
  void close();

  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return fd_ >= 0 && writable_; }
  int fd() const { return fd_; }
  FileIdentity identity() const;

  // Reads up to n bytes at offset: the count read (0 at or past the end), -1
  // when the read fails.
  int read_at(uint64_t offset, uint8_t* bytes, int n) const;
  // The current size, -1 when it cannot be learnt.
  int64_t size() const;
  // Writes the bytes at offset, but only those that lie inside the file as it
  // is now: a file that shrank since it was read is not lengthened again.
  // Returns the count written, -1 on failure.
  int write_inside(uint64_t offset, const uint8_t* bytes, int n) const;
  // Sets the modification time to now, as a write would.
  void mark_written() const;

 private:
  int fd_ = -1;
  bool writable_ = false;
};

}  // namespace kit
