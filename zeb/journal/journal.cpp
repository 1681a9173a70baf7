/*
 * Turns byte changes into journal lines and hands them to out_, which does the file work. Single
 * records and batches share append_record for their layout, so both read the same in the file. A
 * batch is also remembered in last_batch_, cut to what reached the file when the append fails, so
 * that take_back_records can later shorten it by removing and rewriting.
 */
#include "zeb/journal/journal.hpp"

#include <algorithm>

#include "common/text/sjis.hpp"
#include "zeb/editor/texts.hpp"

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
    auto b = static_cast<uint8_t>(c);
    // Going byte by byte cannot damage a two-byte Shift-JIS character, as its second byte is 0x40
    // or more and not 0x7F.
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
  std::string text;
  append_record(text, offset, before, after, form);
  return text;
}

// "%08" PRIX64 of the address, then the pieces: a record is made without
// snprintf, since a scripted write makes millions of them.
void UpdateJournal::append_record(std::string& text, uint64_t offset, uint8_t before, uint8_t after,
                                  AfterForm form) const {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // Starts at eight digits and adds one while anything is left above them: 0x1FFFFFFFF leaves 1
  // after a shift by 32 and 0 after 36, so it gets nine. The limit of 16 also keeps the shift at
  // 60 or less, since shifting by 64 is undefined.
  int digits = 8;
  while (digits < 16 && (offset >> (4 * digits)) != 0) ++digits;
  char address[17];
  // Fills from the highest digit down; no zero is written at the end, so the append below has to
  // pass the length.
  for (int k = digits - 1; k >= 0; --k) address[digits - 1 - k] = kDigits[(offset >> (4 * k)) & 0x0F];
  text += address_piece_;
  text.append(address, static_cast<size_t>(digits));
  text += ' ';
  text += before_piece_;
  text += kDigits[before >> 4];
  text += kDigits[before & 0x0F];
  text += ' ';
  text += after_piece_;
  text += kDigits[after >> 4];
  text += kDigits[after & 0x0F];
  if (form == AfterForm::with_blank) text += ' ';
  text += kLineEnd;
}

bool UpdateJournal::write_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) {
  return out_.append_record(format_record(offset, before, after, form));
}

std::string UpdateJournal::format_records(std::span<const ByteChange> changes, AfterForm form) const {
  std::string text;
  // Only a capacity estimate to save reallocations; longer records still fit, as the string grows.
  text.reserve(changes.size() * 48);
  for (const ByteChange& c : changes) append_record(text, c.offset, c.before, c.after, form);
  return text;
}

bool UpdateJournal::write_records(std::span<const ByteChange> changes, AfterForm form) {
  last_batch_.assign(changes.begin(), changes.end());
  last_form_ = form;
  // The batch is one append, so one take_back_record can remove it whole.
  if (out_.append_record(format_records(changes, form))) return true;
  last_batch_.resize(std::min(out_.kept_lines(), last_batch_.size()));
  return false;
}

bool UpdateJournal::take_back_records(size_t kept) {
  if (kept >= last_batch_.size()) return true;
  last_batch_.resize(kept);
  if (!out_.take_back_record()) return false;
  // With five changes and kept 2, all five records are gone by now and the first two are written
  // again, in the form they had; with kept 0 nothing is appended.
  return kept == 0 || out_.append_record(format_records(last_batch_, last_form_));
}

}  // namespace zeb
