// The update journal "\ZEB.JNL": appended text in Shift-JIS with CR LF line
// ends, one run header per run, the file line, one record per changed byte.
// Every zeb started on one drive appends to the same file: each line goes
// out whole under the file's lock, and a run's header and file line are
// written again before its next record whenever another run appended since
// (kit::SharedJournal), so every record stands under its own "FILE:" line.
// Nothing here needs a console: a non-interactive writer appends a whole
// run (header, file line, records) the same way, inside one Hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/host_file.hpp"

namespace zeb {

// The journal's DOS path, on the drive current when zeb starts.
inline constexpr std::string_view kJournalPath = "\\ZEB.JNL";

// The name as the "FILE:" line holds it: control bytes become '?'.
std::string journal_file_name(std::string_view path);

// One change of one byte: the byte at offset went from before to after.
struct ByteChange {
  uint64_t offset = 0;
  uint8_t before = 0;
  uint8_t after = 0;
  bool operator==(const ByteChange&) const = default;
};

// How the after piece of a record ends: "修正後:%02X \n" or "修正後:%02X\n".
enum class AfterForm { with_blank, without_blank };

class UpdateJournal {
 public:
  UpdateJournal();
  ~UpdateJournal() { close(); }
  UpdateJournal(const UpdateJournal&) = delete;
  UpdateJournal& operator=(const UpdateJournal&) = delete;

  // Opens the journal for appending, creating it if missing; false if it
  // cannot be opened or is not a regular file that may be written (the
  // editor then refuses every change). error() says why.
  bool open(const std::string& host_path);
  void close() { out_.close(); }
  bool is_open() const { return out_.is_open(); }
  const std::string& error() const { return out_.error(); }

  // The journal's lock, held while it lives: a record and the change it
  // records are made under one Hold, so that the record can be taken back
  // if the change fails.
  using Hold = kit::SharedJournal::Hold;
  kit::SharedJournal& shared() { return out_; }

  // "\nZEB Version 4.5 UPDATE-JOURNAL\n".
  bool write_run_header();
  // "FILE:%s\n" with the path as typed or chosen (Shift-JIS). Control bytes
  // of the name are written as '?', so that printing the journal can never
  // run an escape sequence and every record keeps its own line.
  bool write_file_line(std::string_view path);
  // "ｱﾄﾞﾚｽ:%08lX 修正前:%02X 修正後:%02X[ ]\n". The address is the byte's
  // true file offset: eight digits up to 4 GiB, more beyond.
  bool write_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form);
  // Takes the record written last out of the journal again, for a change
  // that the file did not take; false if that fails, and always unless the
  // record was written under the Hold that is still held.
  bool take_back_record() { return out_.take_back_record(); }
  // Appends one record per change, all in one piece: what a script changes
  // is journalled in batches rather than byte by byte. Made under a Hold,
  // so that take_back_records can cut it. When the disk takes only part of
  // it, the whole records that reached it stay: false, and kept_records()
  // tells how many (the first ones of changes).
  bool write_records(std::span<const ByteChange> changes, AfterForm form);
  size_t kept_records() const { return last_batch_.size(); }
  // Takes the records of the last write_records back out of the journal,
  // all but the first kept ones, for the changes the file did not take;
  // under the Hold they were written under.
  bool take_back_records(size_t kept);

  // The record as the text stream is given it, its line end "\n" (CR LF in
  // the file).
  std::string format_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) const;
  std::string format_records(std::span<const ByteChange> changes, AfterForm form) const;
  void append_record(std::string& text, uint64_t offset, uint8_t before, uint8_t after, AfterForm form) const;

 private:
  // Each piece is appended whole or not at all and is on the disk before
  // the call returns: before the change it records and before the editor
  // reads its next key.
  kit::SharedJournal out_;
  std::vector<ByteChange> last_batch_;  // the changes of the last write_records
  AfterForm last_form_ = AfterForm::with_blank;
  std::string address_piece_;  // "ｱﾄﾞﾚｽ:" in Shift-JIS
  std::string before_piece_;   // "修正前:"
  std::string after_piece_;    // "修正後:"
};

}  // namespace zeb
