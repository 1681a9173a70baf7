// Host files: the one place where the programs open, read and write files
// of the host, and where DOS text streams (CR LF line ends) are kept.
//
// One set of rules holds for every file opened here:
// - No open ever waits. Files are opened with O_NONBLOCK and O_NOCTTY, and
//   only regular files are accepted: a FIFO, a device, a socket or a
//   directory is refused (a text file that is to be written may also not
//   exist yet). Nothing that is not a regular file is ever opened for
//   writing.
// - Read-only means read-only for every user: a file without any write
//   permission bit is never written, root's rights notwithstanding.
// - Text lines are read bounded in length, so that a foreign or endless file
//   ends the text instead of holding the program in one read.
// - What a text writer is given reaches the file whole or not at all: a
//   write that the disk takes only in part is cut back off the file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kit {

class SjisCodec;

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

// Which file an open descriptor is, to tell two paths of one file apart.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file of bytes, read (and, where allowed, written) in place at 64-bit
// offsets and never made longer: the compared files, the repaired files and
// the edited file.
class DataFile {
 public:
  enum class Access { read_write, read_only };

  DataFile() = default;
  ~DataFile() { close(); }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Opens a regular file for reading, and for writing too when access asks
  // for it and the file may be written (a write permission bit, and the
  // system allows it); otherwise it is opened for reading only. On failure
  // returns false and leaves the reason, in words for stderr, in error.
  bool open(const std::string& host_path, Access access, std::string& error);
  bool open(const std::string& host_path, Access access);
  void close();

  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return fd_ >= 0 && writable_; }
  FileIdentity identity() const { return identity_; }
  // A stream (a pipe, stdin): read in order only, each byte once.
  bool sequential() const { return sequential_; }

  // Reads up to n bytes at offset, as many as there are: the count read
  // (0 at or past the end), -1 when the read fails before any byte came.
  ssize_t read_block(uint64_t offset, uint8_t* bytes, size_t n) const;
  int read_at(uint64_t offset, uint8_t* bytes, int n) const {
    return n <= 0 ? 0 : static_cast<int>(read_block(offset, bytes, static_cast<size_t>(n)));
  }
  // The current size, -1 when it cannot be learnt.
  int64_t size() const;
  // Writes the bytes at offset, but only those that lie inside the file as it
  // is now: a file that shrank since it was read is not lengthened again.
  // Returns the count written, -1 on failure (and always on a file opened
  // for reading only).
  int write_inside(uint64_t offset, const uint8_t* bytes, int n) const;
  // Sets the modification time to now, as a write would.
  void mark_written() const;
  // Tells the system the file will be read from start to end.
  void advise_sequential() const;

 private:
  int fd_ = -1;
  bool writable_ = false;
  bool sequential_ = false;
  FileIdentity identity_{};
};

// A DOS text stream written to a host file: a journal or the environment
// file. Text is given with "\n" line ends and stored with CR LF. What is
// written collects in a buffer until flush or commit; each of them writes the
// buffer out whole or not at all, so the file only ever ends after a piece
// that was handed over whole (a record, a line).
class TextWriter {
 public:
  enum class Mode {
    create,  // a new file, or an existing one cut to length 0
    append   // an existing file is kept and written at its end
  };
  // How the text is stored.
  enum class Form {
    dos,    // as given (Shift-JIS), "\n" stored as CR LF: the DOS text stream
    utf8,   // Shift-JIS converted to UTF-8 (a '?' for what has no form), "\n" kept
    plain   // as given, "\n" kept
  };

  TextWriter();
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Opens or creates the file. False, and nothing created or changed, when
  // the path is empty or cannot be created, names something other than a
  // regular file, a file without a write permission bit, or one of the files
  // in keep (a journal must never cut the data it describes).
  bool open(const std::string& host_path, Mode mode, std::span<const FileIdentity> keep = {});
  // Writes to a descriptor the caller owns (standard output), which close
  // leaves open. A piece the descriptor takes only in part stays cut there
  // if it cannot be cut back (a pipe).
  bool attach(int fd);
  bool is_open() const { return fd_ >= 0; }
  // The identity of the file written to (for a pipe or a terminal too).
  FileIdentity identity() const;
  // The form of what is written from now on; dos unless set.
  void set_form(Form form);

  // Adds text to the buffer ("\n" becomes CR LF).
  void write(std::string_view text);
  // Writes the buffer out to the file. False when the file did not take it
  // whole: what it took of it is cut off again, the buffer is dropped, and
  // nothing given later is written (the file never goes on after a gap).
  bool flush();
  // flush, then waits until the file's data is on the disk.
  bool commit();
  // The length of the file, the buffer included.
  uint64_t length() const { return written_ + used_; }
  // Cuts the file back to a length it had before (what is buffered beyond
  // it is dropped); false if that fails.
  bool cut_back(uint64_t length);
  // Whether any flush since the open failed.
  bool failed() const { return failed_; }
  // Flushes and closes; false when a flush since the open failed.
  bool close();

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;
  bool write_out(const char* bytes, size_t n);
  void put(std::string_view text, bool crlf);

  int fd_ = -1;
  bool owned_ = true;
  bool failed_ = false;
  Form form_ = Form::dos;
  std::unique_ptr<SjisCodec> codec_;  // for Form::utf8
  uint64_t written_ = 0;  // the file's length after our last write
  size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// One line of a text stream read back.
struct TextLine {
  std::string bytes;    // the kept bytes, line end excluded
  size_t length = 0;    // the line's length in the file, its line end counted as one
  bool has_end = false; // the line ended with a line end (not the end of the text)
};

// A DOS text stream read from a host file: CR LF and a lone LF end a line,
// Ctrl-Z or a read error ends the text. A line longer than kMaxLineBytes is
// no line of a text file: it ends the text, so that a binary or endless file
// never holds the reader in one line.
class TextReader {
 public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  TextReader() = default;
  ~TextReader() { close(); }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens a regular file for reading; false for anything else.
  bool open(const std::string& host_path);
  bool is_open() const { return fd_ >= 0; }
  void close();

  // The next line, at most keep bytes of it kept (the rest of it is read and
  // skipped, so every line counts as one). False at the end of the text.
  bool read_line(TextLine& line, size_t keep);
  // Whether the text ended at a line too long for any text file.
  bool foreign() const { return foreign_; }

 private:
  int get();

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t next_ = 0, filled_ = 0;
  int pending_ = -1;
  bool ended_ = false;
  bool foreign_ = false;
};

}  // namespace kit
