// The edited file: opened once, read and written in place at 64-bit offsets,
// never made longer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zeb {

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

class EditFile {
 public:
  enum class Access { read_write, read_only };

  EditFile() = default;
  ~EditFile() { close(); }
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;

  // Opens a regular file for reading and writing, or for reading only when
  // writing is not allowed (or access says so). On failure returns false and
  // leaves the reason, in words for stderr, in error.
  bool open(const std::string& host_path, Access access, std::string& error);
  void close();

  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return fd_ >= 0 && writable_; }

  // Reads up to n bytes at offset: the count read (0 at or past the end), -1
  // when the read fails.
  int read_at(uint64_t offset, uint8_t* bytes, int n) const;
  // The current size, -1 when it cannot be learnt.
  int64_t size() const;
  // Writes the bytes at offset, but only those that lie inside the file as it
  // is now: a file that shrank since it was read is not lengthened again.
  // Returns the count written, -1 on failure.
  int write_inside(uint64_t offset, const uint8_t* bytes, int n) const;

 private:
  int fd_ = -1;
  bool writable_ = false;
};

}  // namespace zeb
