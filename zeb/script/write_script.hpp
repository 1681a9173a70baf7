// zeb --write: bytes of an existing file overwritten from a script, each one
// journalled in "\ZEB.JNL" before it is written, as the screen's HEX-side
// overwrite does; and the journalled write that zeb --undo shares.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/process/command_line.hpp"
#include "common/files/dosfs.hpp"
#include "common/files/host_file.hpp"
#include "zeb/script/dump.hpp"
#include "zeb/journal/journal.hpp"

namespace zeb {

// The descriptors a scripted form writes to.
using ScriptStreams = DumpStreams;

// Messages of a scripted form on its standard error, each written at once.
class ScriptMessages {
 public:
  explicit ScriptMessages(int fd);
  void say(std::string_view text);
  // Says text and gives the status of trouble, 2.
  int fail(std::string_view text);

 private:
  kit::TextWriter err_;
};

// Reads a scripted edit's arguments with the scripted forms' option reader;
// false with a message naming the form ("--undo") on a mistake.
bool read_script_args(const std::vector<std::string>& args, std::span<const kit::OptionDef> defs,
                      std::string_view form, kit::ParsedArgs& parsed, std::string& error);

// The file a scripted edit changes and the journal it appends to.
struct ScriptTarget {
  kit::DataFile file;
  std::string host;          // the file's host path
  uint64_t size = 0;
  std::string journal_host;  // the journal's host path
  std::string journal_name;  // the journal as messages name it
};

// Opens the file named on the command line as zeb opens it (for writing
// unless for_writing is false) and finds the journal (--journal's file or
// "\ZEB.JNL"), which must not be the file. False, with a message that ends
// in "nothing" and "\n", on any trouble: no such file, not a regular file,
// read-only (when for_writing), the journal the file itself.
bool open_script_target(const kit::DosFs& fs, const std::string& name, const std::optional<std::string>& journal,
                        bool for_writing, std::string_view nothing, ScriptTarget& t, std::string& error);

// zeb --write [--journal FILE] OFFSET HEX... FILE and
// zeb --write [--journal FILE] OFFSET --text STRING FILE, args being the
// arguments after "--write". Returns 0, or 2 with a message and nothing
// written.
int zeb_write(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams = {});

// Single bytes of a file read through one cached block: the walks over
// records, which mostly lie close together, read a block where they would
// read a byte.
class ByteReader {
 public:
  explicit ByteReader(const kit::DataFile& file) : file_(file) {}
  // The byte at offset; false past the end or on a read error.
  bool get(uint64_t offset, uint8_t& value);
  // Drops the block, so that the next byte is read from the file again.
  void forget() { count_ = 0; }

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;
  const kit::DataFile& file_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlockBytes);
  uint64_t start_ = 0;
  size_t count_ = 0;
};

// What the changes of a plan leave in their bytes, for a later change of the
// same byte. While the offsets only go up or only go down (a forward write,
// its undo) nothing is looked up or kept; a map of the changes is made only
// once an offset comes back inside the range already planned. Eager keeps
// the map from the start, for a plan kept past its batch.
class PlannedBytes {
 public:
  explicit PlannedBytes(bool eager = false) : eager_(eager) {}
  void clear();
  // The value the changes planned leave at offset, if one of them touched it;
  // planned: those changes, in order (read only when a map must be made).
  const uint8_t* find(uint64_t offset, std::span<const ByteChange> planned);
  // c was planned (and appended to planned).
  void add(const ByteChange& c);

 private:
  bool eager_;
  bool mapped_ = false;
  uint64_t low_ = UINT64_MAX, high_ = 0;
  std::unordered_map<uint64_t, uint8_t> map_;
};

// Changes are journalled and written a batch at a time: up to 16384
// records (about 600 KiB of journal) in one append and one wait for the
// disk, then their bytes. A kill therefore leaves at most one batch of
// records without their bytes. No append that can still be taken back out
// of the journal is longer than a batch of records and a run's opening.
inline constexpr size_t kJournalBatch = 16384;

// How write_journalled learns each change's before value.
enum class BeforeValue {
  read,   // read from the file right before the change's record is written
  expect  // given: the file must still hold it, else the writing stops there
};

// What write_journalled did.
struct JournalledWrite {
  size_t made = 0;          // the changes made, each with its record on the disk
  bool changed = false;     // stopped at the next change: the file holds found there, not its before value
  uint64_t changed_at = 0;  // the offset of that change
  uint8_t changed_before = 0;  // the before value it expected
  uint8_t found = 0;
  std::string error;        // stopped by trouble: why
};

// The next batch of changes, asked for under the journal's lock with the
// file as it is now (earlier batches written): appends at most max changes
// to batch, each with the before value the file must hold (an earlier change
// of the same batch counts as written). No change appended ends the writing.
using NextBatch = std::function<void(ByteReader& file_now, std::vector<ByteChange>& batch, size_t max)>;

// Appends a run to the journal (its header, the "FILE:" line with
// file_name, one record per change in the HEX-side overwrite's form) and
// makes the changes in the file, in order, a batch at a time: the records
// of a batch are on the disk before any byte of it is written, so that a
// byte is never written without its record, whenever the program ends. A
// batch is planned, checked, journalled and written under one hold of the
// journal's lock, so no journalled change of another run comes between. A
// change whose byte does not hold its before value ends the writing before
// it (changed); a change the file does not take (it shrank, a write error)
// ends it too, and the records of the changes not made are taken back out
// of the journal. Nothing is appended when not even the first change is
// made.
JournalledWrite write_journalled(UpdateJournal& journal, const kit::DataFile& file, std::string_view file_name,
                                 const NextBatch& next);
// The same for changes known beforehand.
JournalledWrite write_journalled(UpdateJournal& journal, const kit::DataFile& file, std::string_view file_name,
                                 std::span<ByteChange> changes, BeforeValue before);

}  // namespace zeb
