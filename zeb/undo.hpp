// zeb --undo: zeb's changes of a file taken back from its update journal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/files/dosfs.hpp"
#include "common/files/host_file.hpp"
#include "zeb/journal_reader.hpp"
#include "zeb/write_script.hpp"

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

// The plan of taking back: one change per byte to write (before = the
// value the file holds, after = the value it gets), newest record first.
struct UndoPlan {
  std::vector<ByteChange> changes;
  std::optional<UndoStop> stop;
};

// Plans taking back the runs' records, the last run's last record first: a
// byte gets its record's before value back while it holds the record's
// after value (as the file holds it, or as an earlier step of the plan
// leaves it); the first byte that does not, or lies at or past size, stops
// the plan. Only at a run's newest end, before any of its records is taken
// back, a byte that still holds its record's before value is passed over:
// that change never reached the file. The bytes are read from file.
UndoPlan plan_undo(std::span<const JournalRun> runs, uint64_t size, const kit::DataFile& file);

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
