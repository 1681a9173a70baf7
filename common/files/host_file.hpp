// Host files: the one place where the programs open, read and write files
// of the host, and where DOS text streams (CR LF line ends) are kept.
//
// One set of rules holds for every file opened here:
// - No open ever waits. Files are opened with O_NONBLOCK and O_NOCTTY, and
//   only regular files are accepted: a FIFO, a device, a socket or a
//   directory is refused (a text file that is to be written may also not
//   exist yet). The one exception is DataFile::open_input, the scripted
//   forms' inputs, which reads streams too (a pipe, a FIFO, a device),
//   never opens them for writing and waits only in its reads. Nothing that
//   is not a regular file is ever opened for writing.
// - Read-only means read-only for every user: a file without any write
//   permission bit is never written, root's rights notwithstanding.
// - Text lines are read bounded in length, so that a foreign or endless file
//   ends the text instead of holding the program in one read.
// - What a text writer is given reaches the file whole or not at all: a
//   write that the disk takes only in part (a full disk, a file size limit:
//   EFBIG is a full disk like ENOSPC, see take_file_size_limit_as_full_disk)
//   is cut back to the end of the last whole record in it, and only ever
//   behind the bytes this run itself wrote, under the file's lock.
// - A text file that does not exist yet is created without following a
//   symbolic link (a link to nothing is refused, never its target created);
//   an existing link to a regular file is used. No file is created in a
//   directory without any write permission bit, root's rights
//   notwithstanding.
// - Writes to a regular text file are appends (O_APPEND) made while the
//   file's advisory lock (flock, exclusive) is held, so that two runs that
//   write one file never split or interleave each other's records. The lock
//   is waited for a bounded time only (kLockWaitMs); a run that cannot get it
//   fails the write as it would on a full disk. A file is cut (a journal
//   created anew) only when its lock is free at once: a file that another
//   run holds locked is being written and is never cut.
// - Every failure keeps its reason in words (strerror of the failing call,
//   or the rule that refused), for the caller's message.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

class SjisCodec;

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

// How long a write waits for another run to give a text file's lock back.
inline constexpr int kLockWaitMs = 5000;

// Ignores SIGXFSZ, so that a write beyond the file size limit (ulimit -f,
// RLIMIT_FSIZE) fails with EFBIG, which every writer here treats as a full
// disk, instead of killing the program with a record cut and the terminal
// left raw. Both programs call it first thing in main; children started by
// run_command get the default action back.
void take_file_size_limit_as_full_disk();

// Which file an open descriptor is, to tell two paths of one file apart.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file of bytes, read (and, where allowed, written) in place at 64-bit
// offsets and never made longer: the compared files, the repaired files and
// the edited file. The scripted forms also read streams with it (a pipe,
// standard input, a FIFO, a device), in order from start to end.
class DataFile {
 public:
  enum class Access { read_write, read_only };
  // Bytes of a stream kept after they were read, so that a reader may ask
  // for the last of them again (the compare walk reads one row past each
  // block and starts the next block at that row).
  static constexpr size_t kStreamKeptBytes = 4096;

  DataFile();
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Opens a regular file for reading, and for writing too when access asks
  // for it and the file may be written (a write permission bit, and the
  // system allows it); otherwise it is opened for reading only. On failure
  // returns false and leaves the reason, in words for stderr, in error.
  bool open(const std::string& host_path, Access access, std::string& error);
  bool open(const std::string& host_path, Access access);
  // Opens a file that is only read, from start to end (the scripted forms'
  // inputs): a regular file as open does, read-only, and also anything else
  // that can be read except a directory: a FIFO (the open never waits for a
  // writer; the first read does), a pipe of the shell's <(cmd) form, a
  // character device. A stream, and a regular file whose size is given as 0
  // (the files of /proc hold data all the same) or whose reads end before
  // the size it gives (the files of /sys give 4096), is sequential(): it is
  // read to where its reads end, and that is its size.
  bool open_input(const std::string& host_path, std::string& error);
  // The same for a descriptor the caller holds open (standard input for
  // "-"): a duplicate of it is read; fd itself stays open.
  bool open_input_descriptor(int fd, std::string& error);
  // Opens the file this one has open a second time, for reading only, with
  // a descriptor of its own (the system's read-ahead is kept per
  // descriptor) and the same window: for threads that read one file at
  // different places. False for a stream, and when the system gives no
  // second descriptor of the same file (no /proc); other is then closed.
  bool open_again(DataFile& other) const;
  void close();

  bool is_open() const { return fd_ >= 0; }
  // A source read in order with read(), never at an offset: read_block
  // serves offsets from where the last read ended on (a gap is read and
  // dropped) and the last kStreamKeptBytes before it again; an earlier
  // offset fails (-1). Its size is -1 until its end has been read.
  bool sequential() const { return stream_ != nullptr; }
  // Whether it is a regular file (of any size given).
  bool regular() const { return regular_; }
  // A regular file read in order (standard input from "<"): its reads start
  // again from where the first one began. False for anything else, which
  // cannot be read twice.
  bool read_again();
  // A question that a sequential read asks while it waits for bytes (at
  // least every 100 ms): when it answers true, the read gives up with what
  // it has, or -1 (a stop signal, or a caller that needs no more bytes).
  void set_cancel(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }
  bool writable() const { return fd_ >= 0 && writable_; }
  // Why a file opened for read_write was opened for reading only, in words
  // for stderr: "no write permission" (no write bit), or the system's
  // reason (Permission denied, Read-only file system); empty otherwise.
  const std::string& read_only_reason() const { return read_only_reason_; }
  FileIdentity identity() const { return identity_; }

  // Reads up to n bytes at offset, as many as there are: the count read
  // (0 at or past the end), -1 when the read fails before any byte came.
  ssize_t read_block(uint64_t offset, uint8_t* bytes, size_t n) const;
  int read_at(uint64_t offset, uint8_t* bytes, int n) const {
    return n <= 0 ? 0 : static_cast<int>(read_block(offset, bytes, static_cast<size_t>(n)));
  }
  // A stretch of the file from some offset on that the file system reports
  // as all hole (unwritten: it reads as zeros) or all data; end is the
  // offset just past it.
  struct Extent {
    bool hole = false;
    uint64_t end = UINT64_MAX;
  };
  // The stretch that offset lies in (SEEK_HOLE, SEEK_DATA), cut at the
  // window's end. A hole's end is where the next data begins or the file's
  // size. Data to UINT64_MAX where the system cannot tell (a file system
  // without the two seeks, one that reports every file as data, a stream, a
  // failure) and at or past the file's end. The answer holds for the moment
  // it is given: a hole may be written a moment later.
  Extent extent_at(uint64_t offset) const;
  // read_block that reads no holes: the ranges extent_at reports as holes
  // are given as zeros without reading them, the data between them is read.
  // The same bytes and count as read_block.
  ssize_t read_block_holes(uint64_t offset, uint8_t* bytes, size_t n) const;
  // The current size, -1 when it cannot be learnt (a stream not read to
  // its end).
  int64_t size() const;
  // Where data may next stand at or after offset, as the file system
  // reports its holes (SEEK_DATA): offset itself where it may stand there
  // or nothing is known (a stream, a file system that reports no holes, a
  // failure); where only holes follow, the end of the file. Past offset and
  // before the answer the file reads as zeros. Safe from several threads.
  uint64_t next_data(uint64_t offset) const;
  // Writes the bytes at offset, but only those that lie inside the file as it
  // is now: a file that shrank since it was read is not lengthened again.
  // Returns the count written, -1 on failure (and always on a file opened
  // for reading only).
  int write_inside(uint64_t offset, const uint8_t* bytes, int n) const;
  // Sets the modification time to now, as a write would.
  void mark_written() const;
  // Tells the system the file will be read from start to end.
  void advise_sequential() const;

  // A window on the file (the scripted forms' -i SKIP and -n LIMIT): from
  // now on offset 0 of read_block, read_at and write_inside is byte skip of
  // the file, and the file seems to end after at most limit bytes from
  // there; size() is the window's.
  void set_window(uint64_t skip, uint64_t limit = UINT64_MAX);

 private:
  struct Stream;  // where a sequential source stands
  // The window's part of n bytes at offset: the count left, 0 past its end.
  size_t in_window(uint64_t offset, size_t n) const;
  void adopt_input(int fd, bool regular, bool stream, FileIdentity identity);
  ssize_t read_stream(uint64_t at, uint8_t* bytes, size_t n) const;
  ssize_t read_some(uint8_t* bytes, size_t n) const;

  int fd_ = -1;
  bool writable_ = false;
  std::string read_only_reason_;
  bool regular_ = false;
  FileIdentity identity_{};
  std::unique_ptr<Stream> stream_;
  std::function<bool()> cancelled_;
  uint64_t skip_ = 0;
  uint64_t limit_ = UINT64_MAX;
  off_t stream_start_ = -1;  // where a regular file read in order began
};

// A character device that the user named for output (the scripted
// compare's --journal /dev/null, /dev/full, a terminal): opened for writing
// only, never for reading, never created and never cut; a TextWriter
// attaches to fd(). Closed with the object.
class OutputDevice {
 public:
  OutputDevice() = default;
  ~OutputDevice();
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  // Whether host_path names a character device now.
  static bool names_one(const std::string& host_path);
  // False, and the reason in error, when the path names no character
  // device or it cannot be opened for writing.
  bool open(const std::string& host_path, std::string& error);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A DOS text stream written to a host file: a journal of tav, the
// environment file, or a stream the caller owns (standard output, standard
// error). Text is given with "\n" line ends and stored with CR LF. What is
// written collects in a buffer of whole records until flush or commit.
//
// A record is one write call, or everything written between begin_record
// and end_record. Each flush appends the buffer's whole records with the
// file's lock held; when the disk takes only part of them (full, a file
// size limit, an I/O error), the file is cut back to the end of the last
// record that reached it whole, never behind where this flush began, so a
// disk with room for a few records keeps exactly those. After a failure
// nothing more is written (the file never goes on after a gap), failed()
// tells so and error() says why.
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
    euc_jp, // Shift-JIS converted to EUC-JP (sjis_to_encoding; '?' for what has no form), "\n" kept
    plain   // as given, "\n" kept
  };

  TextWriter();
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Opens or creates the file (see the rules above). False, nothing created
  // or changed, and the reason in error(), when the path is empty or cannot
  // be created, is a symbolic link to nothing, names something other than a
  // regular file, a file without a write permission bit, or one of the files
  // in keep (a journal must never cut the data it describes). Mode::create
  // never cuts a file that another run holds locked (it is being written:
  // no wait, refused at once) or whose first bytes are foreign_start
  // (another program's file, e.g. zeb's update journal).
  bool open(const std::string& host_path, Mode mode, std::span<const FileIdentity> keep = {},
            std::string_view foreign_start = {});
  // Writes to a descriptor the caller owns (standard output), which close
  // leaves open. A regular file is cut back as above; a pipe or a terminal
  // keeps what it took.
  bool attach(int fd);
  bool is_open() const { return fd_ >= 0; }
  // The identity of the file written to (for a pipe or a terminal too).
  FileIdentity identity() const;
  // The form of what is written from now on; dos unless set.
  void set_form(Form form);
  Form form() const { return form_; }
  // The form of text shown on a terminal in the locale's encoding: utf8,
  // euc_jp, or plain for a Shift-JIS locale (the bytes as they are).
  static Form terminal_form();
  // Whether a form needs nothing but the text (dos, plain): text in it can
  // be made ready on another thread with convert_tail.
  static bool converts_alone(Form form) { return form == Form::dos || form == Form::plain; }
  // Converts out[from..] in place as write would store it, for the forms
  // that convert alone; false, and nothing changed, for the others.
  static bool convert_tail(Form form, std::string& out, size_t from);
  // Adds text that convert_tail has made ready for this writer's form: a
  // record of its own, unless a record is open.
  void write_converted(std::string_view text);

  // Adds text to the buffer ("\n" becomes CR LF): a record of its own,
  // unless a record is open.
  void write(std::string_view text);
  // Adds text in which every line is a record of its own (the rows of a
  // dump): a full disk keeps every line that fits.
  void write_lines(std::string_view text);
  // Everything written from begin_record to end_record is one record, kept
  // or lost whole.
  void begin_record();
  void end_record();
  // Appends the buffer's whole records to the file (an open record stays in
  // the buffer). False when the file did not take them whole, and after any
  // earlier failure.
  bool flush();
  // flush, then waits until the file's data is on the disk (fdatasync; a
  // pipe or a terminal has nothing to wait for). A failed sync is a failed
  // write: the data may never reach the disk.
  bool commit();
  // What commit calls in place of fdatasync: tests make the sync fail.
  // Returns 0 or -1 with errno set, as fdatasync does.
  using SyncFn = std::function<int(int fd)>;
  void set_sync(SyncFn sync) { sync_ = std::move(sync); }
  // Whether any write since the open failed, and why.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // Flushes everything (an open record too) and closes; false when a write
  // since the open failed.
  bool close();

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;
  void take(int fd, bool owned);
  bool write_out(size_t n);
  void fail(std::string reason);

  int fd_ = -1;
  bool owned_ = true;
  bool failed_ = false;
  bool in_record_ = false;
  Form form_ = Form::dos;
  std::unique_ptr<SjisCodec> codec_;  // for Form::utf8
  std::string buffer_;
  std::vector<size_t> ends_;  // the ends of the whole records in buffer_
  std::string error_;
  SyncFn sync_;
};

// A journal that several runs append to at once: zeb's "\ZEB.JNL", which
// every zeb started on the same drive shares (and a non-interactive writer
// may append whole runs to as well). Text is given with "\n" line ends and
// stored with CR LF.
//
// What holds for every run that writes the file through this class:
// - Each append is one write on an O_APPEND descriptor while the file's
//   exclusive flock is held: no append is ever split or mixed with another
//   run's. A record reaches the disk (fdatasync) before the call returns;
//   an opening piece goes to the disk with the record after it.
// - An append the disk does not take whole is cut off again, back to the end
//   the file had when the append began; nothing another run wrote is ever cut.
// - A run's opening (append_opening: its header, its "FILE:" line) stands
//   above each of its records: when the file does not end where this run's
//   last append left it (another run appended since, or an append failed),
//   the whole opening is written again, in the same write, before the next
//   piece. A reader that takes each record under the "FILE:" line above it
//   is therefore always right.
// - A run killed in the middle of an append leaves what the kernel wrote of
//   it (a write is stopped at the page where the signal is seen), perhaps a
//   last line cut short. The next append ends that line first (CR LF, or the
//   LF after a lone CR), so the cut line stays a line of its own and nothing
//   another run wrote is cut; a reader knows it by the empty line of the run
//   header that follows it, or by the end of the file.
// - A record may be taken back (take_back_record) only while the Hold under
//   which it was appended still holds the lock: then nothing can stand behind
//   it but itself, and the cut takes exactly that append off again.
//
// Use: open; append_opening for the header and the "FILE:" line; then
// append_record per record. To make a change that must be taken back out of
// the journal if it fails, hold the lock across the record and the change:
//   SharedJournal::Hold hold(journal);
//   if (journal.append_record(r)) { if (!change()) journal.take_back_record(); }
// To append a whole run in one piece of time, hold the lock across all its
// appends the same way.
class SharedJournal {
 public:
  SharedJournal() = default;
  ~SharedJournal() { close(); }
  SharedJournal(const SharedJournal&) = delete;
  SharedJournal& operator=(const SharedJournal&) = delete;

  // Opens the journal for appending, creating it (as TextWriter does) if it
  // is missing. False, and the reason in error(), when it cannot be.
  bool open(const std::string& host_path);
  void close();
  bool is_open() const { return fd_ >= 0; }

  // The file's lock, held from construction to destruction (appends made
  // meanwhile do not lock again). ok() is false when the lock could not be
  // had within kLockWaitMs; appends then try to lock on their own.
  class Hold {
   public:
    explicit Hold(SharedJournal& journal);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool ok() const { return ok_; }

   private:
    SharedJournal& journal_;
    bool ok_ = false;
  };

  // Appends a piece of this run's opening and keeps it as part of the
  // opening; false (nothing of it in the file) when it fails. The level
  // orders the pieces: a piece replaces those of its own level and below
  // (for zeb: a run header, level 0, starts a new opening; a "FILE:" line,
  // level 1, replaces the one before it).
  bool append_opening(std::string_view text, int level = 0);
  // Appends one record, after the opening again where needed. A record of
  // several lines (a batch of zeb's records) that the disk takes only in
  // part keeps its whole lines that reached the file: false, and
  // kept_lines() tells how many stayed (they may be taken back as one
  // record, like a whole one).
  bool append_record(std::string_view text);
  // The lines of the last append_record's text in the file when it failed.
  size_t kept_lines() const { return kept_lines_; }
  // Cuts the last record (with the opening written before it, if it was)
  // off again; false, and nothing cut, unless the record was appended under
  // the Hold that is still held.
  bool take_back_record();
  const std::string& error() const { return error_; }

 private:
  static constexpr uint64_t kUnknownEnd = UINT64_MAX;
  bool lock();
  void unlock();
  bool append(std::string_view text, int opening_level);
  std::string opening() const;

  int fd_ = -1;
  int held_ = 0;                  // Hold nesting
  unsigned hold_count_ = 0;       // which Hold is the current one
  std::vector<std::pair<int, std::string>> opening_;  // level, text as stored (CR LF)
  uint64_t end_ = kUnknownEnd;    // where this run's last append ended the file
  // The last record, for take_back_record.
  unsigned record_hold_ = 0;      // the Hold it was appended under, 0: none
  uint64_t record_from_ = 0;      // the file's end before it
  bool record_with_opening_ = false;  // or with a cut line's end before it
  size_t kept_lines_ = 0;
  std::string error_;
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
