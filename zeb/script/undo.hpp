// zeb --undo: zeb's changes of a file taken back from its update journal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/files/dosfs.hpp"
#include "common/files/host_file.hpp"
#include "zeb/journal/journal_reader.hpp"
#include "zeb/script/write_script.hpp"

namespace zeb {

// zeb --undo [--journal FILE] [--all] [--dry-run] FILE, args being the
// arguments after "--undo". Takes back the changes of the newest run of
// FILE that changed anything (with --all, of every run of FILE), newest
// first, and journals what it writes as a run of its own. Returns 0 when
// everything asked was taken back, 1 when it stopped at a byte that was
// changed since, 2 with a message on trouble (nothing changed).
int zeb_undo(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams = {});

// Where taking back stopped, if it did.
struct UndoStop {
  uint64_t offset = 0;
  std::optional<uint8_t> found;  // none: the byte lies past the end of the file
  uint8_t expected = 0;          // the record's after value
};

// Plans taking back runs' records, the newest run's newest record first, a
// batch at a time: a byte gets its record's before value back while it
// holds the record's after value (as the file holds it, or as an earlier
// step of the plan leaves it); the first byte that does not, or lies at or
// past size, stops the plan. Only at a run's newest end, before any of its
// records is taken back, a byte that holds its record's before value is
// passed over: that change never reached the file (or changed nothing).
// The records are read from the journal as the plan needs them, so memory
// does not grow with the journal.
class UndoPlanner {
 public:
  // keeps_plan: nothing planned is written (a dry run), so the plan keeps
  // what it leaves in every byte itself.
  UndoPlanner(const kit::DataFile& journal, RunStack runs, uint64_t size, bool keeps_plan)
      : journal_(journal), runs_(std::move(runs)), size_(size), now_(keeps_plan) {}
  // Appends up to max changes to batch (before = the value the byte holds,
  // after = the value it gets), reading the bytes through file. Unless the
  // plan keeps itself, batch holds everything planned since written().
  void plan(ByteReader& file, std::vector<ByteChange>& batch, size_t max);
  // The file now holds everything planned so far.
  void written() { now_.clear(); }
  const std::optional<UndoStop>& stop() const { return stop_; }
  // The journal no longer held a record where the scan found one.
  bool journal_failed() const { return journal_failed_; }

 private:
  const kit::DataFile& journal_;
  RunStack runs_;
  uint64_t size_;
  std::optional<RecordsBackward> run_;  // the run being taken back
  bool tail_ = true;                    // no record of it taken back yet
  PlannedBytes now_;  // what the plan leaves in bytes the file does not hold yet
  std::optional<UndoStop> stop_;
  bool done_ = false;
  bool journal_failed_ = false;
};

// Whether a "FILE:" name of the journal names the file that host holds
// (identity) as zeb, started here, would have: the name zeb gives the
// command-line argument arg, the DOS path of the file on any drive (what the
// file selector returns), or any name that, read as zeb reads its command
// line here, leads to the same file.
class FileNameMatch {
 public:
  FileNameMatch(const kit::DosFs& fs, const std::string& arg, const std::string& host, kit::FileIdentity identity);
  bool operator()(std::string_view name) const;

 private:
  const kit::DosFs& fs_;
  kit::FileIdentity identity_;
  std::vector<std::string> names_;
};

}  // namespace zeb
