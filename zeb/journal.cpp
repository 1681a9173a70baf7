#include "zeb/journal.hpp"

#include <cinttypes>
#include <cstdio>

#include "common/sjis.hpp"
#include "zeb/texts.hpp"

namespace zeb {
namespace {

constexpr std::string_view kLineEnd = "\n";  // the text stream stores it as CR LF
constexpr std::string_view kRunTitle = "ZEB Version 4.5 UPDATE-JOURNAL";

}  // namespace

UpdateJournal::UpdateJournal()
    : address_piece_(zeb_text(ZebText::journal_address)),
      before_piece_(zeb_text(ZebText::journal_before)),
      after_piece_(zeb_text(ZebText::journal_after)) {}

std::string journal_file_name(std::string_view path) {
  std::string name;
  for (char c : path) {
    auto b = static_cast<uint8_t>(c);
    name += b < 0x20 || b == 0x7F ? '?' : c;
  }
  return name;
}

bool UpdateJournal::open(const std::string& host_path) {
  return out_.open(host_path, kit::TextWriter::Mode::append);
}

bool UpdateJournal::append(std::string_view text) {
  out_.write(text);
  return out_.commit();
}

bool UpdateJournal::write_run_header() {
  std::string text(kLineEnd);
  text += kRunTitle;
  text += kLineEnd;
  return append(text);
}

bool UpdateJournal::write_file_line(std::string_view path) {
  std::string text = "FILE:" + journal_file_name(path);
  text += kLineEnd;
  return append(text);
}

std::string UpdateJournal::format_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) const {
  char address[24], old_value[4], new_value[4];
  std::snprintf(address, sizeof address, "%08" PRIX64 " ", offset);
  std::snprintf(old_value, sizeof old_value, "%02X ", before);
  std::snprintf(new_value, sizeof new_value, "%02X", after);
  std::string text = address_piece_ + address + before_piece_ + old_value + after_piece_ + new_value;
  if (form == AfterForm::with_blank) text += ' ';
  text += kLineEnd;
  return text;
}

bool UpdateJournal::write_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) {
  record_start_ = out_.length();
  return append(format_record(offset, before, after, form));
}

bool UpdateJournal::take_back_record() { return out_.cut_back(record_start_) && out_.commit(); }

bool UpdateJournal::write_records(std::span<const ByteChange> changes, AfterForm form) {
  record_start_ = out_.length();
  record_ends_.clear();
  std::string text;
  for (const ByteChange& c : changes) {
    std::string record = format_record(c.offset, c.before, c.after, form);
    text += record;
    // The text stream stores each "\n" as two bytes.
    record_ends_.push_back(record_start_ + text.size() + static_cast<uint64_t>(record_ends_.size()) + 1);
  }
  return append(text);
}

bool UpdateJournal::take_back_records(size_t kept) {
  if (kept >= record_ends_.size()) return true;
  const uint64_t length = kept == 0 ? record_start_ : record_ends_[kept - 1];
  record_ends_.resize(kept);
  return out_.cut_back(length) && out_.commit();
}

}  // namespace zeb
