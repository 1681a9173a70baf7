/*
 * Builds the journal's text and passes it to out_ for appending: run headers and file lines as
 * openings with a level, changed bytes as records. write_records keeps its batch in last_batch_
 * and last_form_, and take_back_records uses that memory to write the kept part again, so it has
 * to follow the batch it cuts before another record is appended.
 */
#include "zeb/journal.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "common/text/sjis.hpp"
#include "zeb/texts.hpp"

namespace zeb {
namespace {

constexpr std::string_view kLineEnd = "\n";  // the text stream stores it as CR LF
constexpr std::string_view kRunTitle = "ZEB Version 4.5 UPDATE-JOURNAL";
// The opening of a run in the shared journal: a header starts a new one, a
// file line replaces the file line before it.
constexpr int kHeaderLevel = 0;
constexpr int kFileLevel = 1;

}  // namespace

UpdateJournal::UpdateJournal()
    : address_piece_(zeb_text(ZebText::journal_address)),
      before_piece_(zeb_text(ZebText::journal_before)),
      after_piece_(zeb_text(ZebText::journal_after)) {}

std::string journal_file_name(std::string_view path) {
  std::string name;
  for (char c : path) {
    // The cast matters where char is signed: a Shift-JIS byte such as 0x83 would be negative
    // there, pass the test for less than 0x20 and turn into '?'.
    auto b = static_cast<uint8_t>(c);
    name += b < 0x20 || b == 0x7F ? '?' : c;
  }
  return name;
}

bool UpdateJournal::open(const std::string& host_path) { return out_.open(host_path); }

bool UpdateJournal::write_run_header() {
  std::string text(kLineEnd);
  text += kRunTitle;
  text += kLineEnd;
  return out_.append_opening(text, kHeaderLevel);
}

bool UpdateJournal::write_file_line(std::string_view path) {
  std::string text = "FILE:" + journal_file_name(path);
  text += kLineEnd;
  return out_.append_opening(text, kFileLevel);
}

std::string UpdateJournal::format_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) const {
  char address[24], old_value[4], new_value[4];
  // Eight digits are a minimum: 0x1BE gives "000001BE ", 0x100000000 gives nine digits. The
  // longest, 16 digits, blank and zero, takes 18 of the 24 bytes.
  std::snprintf(address, sizeof address, "%08" PRIX64 " ", offset);
  std::snprintf(old_value, sizeof old_value, "%02X ", before);
  std::snprintf(new_value, sizeof new_value, "%02X", after);
  std::string text = address_piece_ + address + before_piece_ + old_value + after_piece_ + new_value;
  if (form == AfterForm::with_blank) text += ' ';
  text += kLineEnd;
  return text;
}

bool UpdateJournal::write_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) {
  return out_.append_record(format_record(offset, before, after, form));
}

std::string UpdateJournal::format_records(std::span<const ByteChange> changes, AfterForm form) const {
  std::string text;
  for (const ByteChange& c : changes) text += format_record(c.offset, c.before, c.after, form);
  return text;
}

bool UpdateJournal::write_records(std::span<const ByteChange> changes, AfterForm form) {
  last_batch_.assign(changes.begin(), changes.end());
  last_form_ = form;
  if (out_.append_record(format_records(changes, form))) return true;
  // The minimum keeps resize from growing the batch with zeroed changes if more lines are reported
  // than it holds.
  last_batch_.resize(std::min(out_.kept_lines(), last_batch_.size()));
  return false;
}

bool UpdateJournal::take_back_records(size_t kept) {
  if (kept >= last_batch_.size()) return true;
  last_batch_.resize(kept);
  // The batch went out as one append, so it comes out as one; the first kept records are then
  // appended anew.
  if (!out_.take_back_record()) return false;
  return kept == 0 || out_.append_record(format_records(last_batch_, last_form_));
}

}  // namespace zeb
