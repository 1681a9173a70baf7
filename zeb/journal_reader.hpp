// "\ZEB.JNL" read back: the runs the journal holds, each with the name of
// its "FILE:" line and its change records, for zeb --undo.
//
// A run is what stands under one run header: the header, its "FILE:" line
// and the records below it, up to the next header. The header carries no
// mark of its own, so when another zeb wrote between two changes of a run
// (the run's header and "FILE:" line are then written again) the journal
// holds the run as two, and they are read as two.
//
// The journal is read as zeb writes it and in no looser form: every line
// ends in CR LF, and each line is an empty line, the run title, a "FILE:"
// line right after the title, or a record below a "FILE:" line. Anything
// else means the journal is not zeb's or was changed by hand, and nothing
// of it is used. The one exception is what a run killed in the middle of an
// append leaves: its last line cut short, at the end of the file or ended by
// the next run before the empty line of its header, and a header cut after
// its empty line. They are read past; nothing they record reached the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zeb/journal.hpp"

namespace zeb {

struct JournalRun {
  std::string file_name;        // the "FILE:" line's name, Shift-JIS
  uint64_t line = 0;            // the line number of its "FILE:" line, from 1
  std::vector<ByteChange> changes;  // in the order they were made
};

// The one record line of a change, as the journal holds it ("\n" for CR LF).
struct ParsedRecord {
  ByteChange change;
  bool after_blank = false;  // "修正後:%02X \n" rather than "修正後:%02X\n"
};

// Reads one record line (Shift-JIS, line end removed); false if it is not
// one exactly as zeb writes it.
bool parse_journal_record(std::string_view line, ParsedRecord& out);

// Reads the journal at host_path. wanted is asked once for every distinct
// "FILE:" name; only runs of wanted names that hold at least one record are
// kept, in journal order. False, with the reason in words in error (and
// runs left empty), when the journal cannot be read, is not zeb's, or
// holds a line zeb does not write.
bool read_update_journal(const std::string& host_path, const std::function<bool(std::string_view)>& wanted,
                         std::vector<JournalRun>& runs, std::string& error);

}  // namespace zeb
