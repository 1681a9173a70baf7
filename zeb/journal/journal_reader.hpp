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
//
// However large the journal, reading it keeps no record in memory: a scan
// notes where each run's records stand (JournalScan), and a run's records
// are read back from there, newest first, a block at a time
// (RecordsBackward). The scan can stop at any end and go on later from
// there, so that zeb --undo reads the journal without its lock up to the end
// it saw and only what was appended since under the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/files/host_file.hpp"
#include "zeb/journal/journal.hpp"

namespace zeb {

// Where a run's record lines stand in the journal: bytes from to to, every
// line of them a record, the last one ending in CR LF.
struct RecordSpan {
  uint64_t from = 0;
  uint64_t to = 0;
  bool empty() const { return from == to; }
};

// The one record line of a change, as the journal holds it ("\n" for CR LF).
struct ParsedRecord {
  ByteChange change;
  bool after_blank = false;  // "修正後:%02X \n" rather than "修正後:%02X\n"
};

// Reads one record line (Shift-JIS, line end removed); false if it is not
// one exactly as zeb writes it.
bool parse_journal_record(std::string_view line, ParsedRecord& out);

// The same with the record's fixed pieces looked up once, for a reader of
// many records.
class RecordParser {
 public:
  RecordParser();
  bool operator()(std::string_view line, ParsedRecord& out) const;

 private:
  std::string address_, before_, after_;  // "ｱﾄﾞﾚｽ:", "修正前:", "修正後:" in Shift-JIS
};

// The journal read from its start, line by line, every line checked.
class JournalScan {
 public:
  // wanted is asked once for every distinct "FILE:" name; each run of a
  // wanted name that holds at least one record is handed to on_run when it
  // ends, in journal order: its name, the line number of its "FILE:" line
  // (from 1) and where its records stand.
  using Wanted = std::function<bool(std::string_view)>;
  using OnRun = std::function<void(const std::string& name, uint64_t line, RecordSpan records)>;
  JournalScan(const kit::DataFile& journal, Wanted wanted, OnRun on_run);

  // Reads on from where the last call stopped. Not final: only the lines
  // that end before end are read (a line that runs past it is read by the
  // next call). Final: everything up to the end of the file, a line cut
  // short at its end included, and the last run is handed over. False, with
  // the reason in words in error, when the journal cannot be read, is not
  // zeb's or holds a line zeb does not write; nothing more should be read
  // then.
  bool read(uint64_t end, bool final, std::string& error);
  // Where the next call goes on.
  uint64_t position() const { return at_; }

 private:
  // What the previous line was: an empty line, then the title, then the
  // "FILE:" line, then records.
  enum class Last { nothing, empty, title, file, record };
  bool take_line(const std::string& line, uint64_t start, uint64_t next);
  void end_run();
  bool fail(std::string& error, std::string why);

  const kit::DataFile& journal_;
  Wanted wanted_;
  OnRun on_run_;
  std::vector<uint8_t> block_;
  uint64_t block_at_ = 0;  // the file offset of block_[0]
  size_t filled_ = 0;
  uint64_t at_ = 0;        // the start of the next line
  uint64_t number_ = 0;    // lines read
  Last last_ = Last::nothing;
  bool keeping_ = false;   // the current run is of a wanted name
  std::string run_name_;
  uint64_t run_line_ = 0;
  RecordSpan run_records_;
  uint64_t cut_line_ = 0;  // a line that is not zeb's, if an empty line does not follow it
  std::unordered_map<std::string, bool> asked_;  // name -> wanted
  RecordParser parse_;
};

// The records of one run read back, newest first.
class RecordsBackward {
 public:
  RecordsBackward(const kit::DataFile& journal, RecordSpan records) : journal_(journal), records_(records) {}
  // The next older record; false when there is none left, or when the
  // journal no longer holds a record there (failed() tells).
  bool next(ByteChange& change);
  bool failed() const { return failed_; }

 private:
  const kit::DataFile& journal_;
  RecordSpan records_;      // what is left to read: from records_.from to records_.to
  std::vector<uint8_t> block_;
  uint64_t block_at_ = 0;   // the file offset of block_[0]
  bool failed_ = false;
  RecordParser parse_;
};

// The runs to take back, in a few bytes each whatever their number, handed
// back newest first.
class RunStack {
 public:
  void push(RecordSpan run);
  // The newest run left; false when none is.
  bool pop(RecordSpan& run);
  bool empty() const { return bytes_.empty(); }

 private:
  // Per run, the gap since the run before and the run's length, each as a
  // variable-length number stored back to front, so that the list is read
  // from its end.
  std::vector<uint8_t> bytes_;
  uint64_t end_ = 0;  // where the newest run ends
};

struct JournalRun {
  std::string file_name;            // the "FILE:" line's name, Shift-JIS
  uint64_t line = 0;                // the line number of its "FILE:" line, from 1
  std::vector<ByteChange> changes;  // in the order they were made
};

// The whole journal at host_path read at once, every wanted run with its
// records in memory: for a look at a journal of known size (tests, tools).
// False, with the reason in words in error (and runs left empty), when the
// journal cannot be read, is not zeb's, or holds a line zeb does not write.
bool read_update_journal(const std::string& host_path, const JournalScan::Wanted& wanted,
                         std::vector<JournalRun>& runs, std::string& error);

}  // namespace zeb
