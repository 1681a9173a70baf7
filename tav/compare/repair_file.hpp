// A data file of the repair modes (custom and editor compare): opened for
// reading and writing, read and written in place at 64-bit offsets, never
// made longer.
#pragma once

#include <cstdint>
#include <string>

#include "common/files/host_file.hpp"
#include "tav/journal/journal.hpp"
#include "tav/shell/tav.hpp"

namespace tav {

// The shared in-place file with the repair modes' answers: reads that fail
// count as the end of the data, writes that succeed only when whole.
class RepairFile {
 public:
  // Opens a regular file for reading and writing. False for a path that
  // cannot be opened so (missing, without a write permission bit, even for
  // root, on a read-only file system), a directory, and anything that is
  // not a regular file.
  bool open(const std::string& host_path);
  void close();
  bool is_open() const { return file_.is_open(); }
  const kit::DataFile& file() const { return file_; }
  FileIdentity identity() const { return file_.identity(); }

  // Reads up to n bytes at offset: the count read (0 at or past the end);
  // a failed read counts as the end of the data (0, or what came before it).
  int read_at(uint64_t offset, uint8_t* bytes, int n) const;

  // Writes n bytes at offset, but none past the file's end as it is now, so
  // a file that shrank since it was read is never lengthened again. True
  // only when all n bytes were written; a write of 0 bytes does nothing and
  // succeeds.
  bool write_back(uint64_t offset, const uint8_t* bytes, int n) const;

  // Sets the modification time to now, as a write would.
  void mark_written() const { file_.mark_written(); }

 private:
  kit::DataFile file_;
};

// The file selector in mode 1 (master) or 2 (transaction), then the open
// for reading and writing; false on a cancel or a file that cannot be opened
// so. path is the chosen DOS path.
bool choose_repair_file(TavState& st, int mode, std::string& path, RepairFile& file);
// Both files of a repair mode, the master first; false as soon as one is
// cancelled or cannot be opened so.
bool choose_repair_files(TavState& st, std::string& master_path, RepairFile& master, std::string& transaction_path,
                         RepairFile& transaction);

}  // namespace tav
