#include "zeb/journal/journal_reader.hpp"

#include <algorithm>
#include <cstring>

#include "zeb/editor/texts.hpp"

namespace zeb {
namespace {

constexpr std::string_view kRunTitle = "ZEB Version 4.5 UPDATE-JOURNAL";
constexpr std::string_view kFilePrefix = "FILE:";
constexpr size_t kReadBytes = size_t{1} << 20;
// The longest line zeb writes is a "FILE:" line with a long path; anything
// longer is no line of the journal.
constexpr size_t kMaxLineBytes = 64 * 1024;
// A record line is far shorter: the address has at most 16 digits.
constexpr size_t kMaxRecordBytes = 128;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // zeb writes upper case only
}

// Reads n upper-case hex digits at the front of s into value.
bool take_hex(std::string_view& s, size_t n, uint64_t& value) {
  if (s.size() < n) return false;
  value = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = hex_value(s[i]);
    if (v < 0) return false;
    value = value << 4 | static_cast<uint64_t>(v);
  }
  s.remove_prefix(n);
  return true;
}

bool take(std::string_view& s, std::string_view piece) {
  if (!s.starts_with(piece)) return false;
  s.remove_prefix(piece.size());
  return true;
}

bool has_control_byte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// A variable-length number, seven bits a byte, stored back to front: read
// from the end, the low bits come first.
void push_number(std::vector<uint8_t>& bytes, uint64_t value) {
  uint8_t piece[10];
  size_t n = 0;
  do {
    piece[n] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    if (value != 0) piece[n] |= 0x80;
    ++n;
  } while (value != 0);
  for (size_t i = n; i-- > 0;) bytes.push_back(piece[i]);
}

uint64_t pop_number(std::vector<uint8_t>& bytes) {
  uint64_t value = 0;
  for (int shift = 0; !bytes.empty(); shift += 7) {
    const uint8_t b = bytes.back();
    bytes.pop_back();
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return value;
}

}  // namespace

RecordParser::RecordParser()
    : address_(zeb_text(ZebText::journal_address)),
      before_(zeb_text(ZebText::journal_before)),
      after_(zeb_text(ZebText::journal_after)) {}

bool RecordParser::operator()(std::string_view s, ParsedRecord& out) const {
  if (!take(s, address_)) return false;
  // The address: "%08X", so eight digits, or more without a leading zero.
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos || blank < 8 || blank > 16 || (blank > 8 && s[0] == '0')) return false;
  uint64_t offset = 0, before = 0, after = 0;
  if (!take_hex(s, blank, offset) || !take(s, " ") || !take(s, before_) || !take_hex(s, 2, before) ||
      !take(s, " ") || !take(s, after_) || !take_hex(s, 2, after))
    return false;
  const bool blank_after = take(s, " ");
  if (!s.empty()) return false;
  out.change = ByteChange{offset, static_cast<uint8_t>(before), static_cast<uint8_t>(after)};
  out.after_blank = blank_after;
  return true;
}

bool parse_journal_record(std::string_view s, ParsedRecord& out) { return RecordParser()(s, out); }

// ---- the scan -------------------------------------------------------------------

JournalScan::JournalScan(const kit::DataFile& journal, Wanted wanted, OnRun on_run)
    : journal_(journal), wanted_(std::move(wanted)), on_run_(std::move(on_run)), block_(kReadBytes) {}

bool JournalScan::fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// A kept run without a record took nothing that could be taken back.
void JournalScan::end_run() {
  if (keeping_ && !run_records_.empty()) on_run_(run_name_, run_line_, run_records_);
  keeping_ = false;
}

// Takes a whole line that is not empty where the lines before it allow it;
// start and next are where it and the line after it begin.
bool JournalScan::take_line(const std::string& line, uint64_t start, uint64_t next) {
  if (has_control_byte(line)) return false;
  if (line == kRunTitle) {
    if (last_ != Last::empty) return false;
    last_ = Last::title;
    return true;
  }
  if (line.starts_with(kFilePrefix)) {
    if (last_ != Last::title) return false;
    std::string name = line.substr(kFilePrefix.size());
    auto known = asked_.find(name);
    if (known == asked_.end()) known = asked_.emplace(name, wanted_(name)).first;
    keeping_ = known->second;
    if (keeping_) {
      run_name_ = std::move(name);
      run_line_ = number_;
      run_records_ = RecordSpan{next, next};
    }
    last_ = Last::file;
    return true;
  }
  ParsedRecord record;
  if ((last_ != Last::file && last_ != Last::record) || !parse_(line, record)) return false;
  if (keeping_ && run_records_.to == start) run_records_.to = next;
  last_ = Last::record;
  return true;
}

bool JournalScan::read(uint64_t end, bool final, std::string& error) {
  auto not_zebs = [&]() { return fail(error, "not zeb's update journal (it does not begin with zeb's run header)"); };
  auto not_a_line = [&](uint64_t at) {
    if (at <= 2) return not_zebs();
    return fail(error, "line " + std::to_string(at) + " is not a line zeb writes");
  };
  std::string line;
  // A run killed while it appended leaves its last line cut short (a write
  // is stopped at the page where the signal is seen), and the next run ends
  // that line before its own header. Such a line is known by what follows
  // it: the end of the file, or the empty line of a run header. What it
  // recorded never reached the file (zeb writes a record before its byte),
  // nor did anything the same append recorded before it, which the plan
  // passes over as changes that never reached the file. A run header cut
  // after its empty line leaves two empty lines, or one at the end. A line
  // that is not zeb's anywhere else is refused.
  for (;;) {
    // The next line: from at_ to its LF, read a block at a time.
    line.clear();
    uint64_t next = at_;
    bool whole = false, broken = false;
    for (;;) {
      if (next >= block_at_ + filled_) {
        if (!final && next >= end) break;
        const ssize_t got = journal_.read_block(next, block_.data(), block_.size());
        if (got < 0) {
          broken = true;
          break;
        }
        block_at_ = next;
        filled_ = static_cast<size_t>(got);
        if (got == 0) break;
      }
      const size_t from = static_cast<size_t>(next - block_at_);
      size_t avail = filled_ - from;
      if (!final && next + avail > end) avail = static_cast<size_t>(end - next);
      const uint8_t* start = block_.data() + from;
      const auto* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', avail));
      const size_t n = lf ? static_cast<size_t>(lf - start) : avail;
      if (line.size() + n > kMaxLineBytes + 1) {
        broken = true;
        break;
      }
      line.append(reinterpret_cast<const char*>(start), n);
      next += n;
      if (lf) {
        ++next;  // the LF
        whole = true;
        break;
      }
      if (!final && next >= end) break;
    }
    if (!whole && !broken) {
      if (line.empty()) break;      // the end, or the end asked for
      if (!final) break;            // the rest of the line comes with the next call
    }
    ++number_;
    if (broken || (whole && (line.empty() || line.back() != '\r'))) {
      if (number_ == 1) return not_zebs();
      return fail(error, "line " + std::to_string(number_) + " does not end in CR LF, is too long or cannot be read");
    }
    const uint64_t start = at_;
    at_ = next;
    if (whole) line.pop_back();  // the CR
    const bool empty = whole && line.empty();
    if (cut_line_ != 0 && !empty) return not_a_line(cut_line_);
    cut_line_ = 0;
    if (!whole) {  // the end of the file inside a line
      if (number_ == 1) return not_zebs();
      break;
    }
    if (empty) {
      end_run();
      last_ = Last::empty;
    } else if (!take_line(line, start, next)) {
      if (last_ == Last::nothing) return not_zebs();
      end_run();
      cut_line_ = number_;  // only an empty line may follow it
    }
  }
  if (!final) return true;
  if (cut_line_ != 0) return not_a_line(cut_line_);
  end_run();
  return true;
}

// ---- a run's records, newest first -------------------------------------------------

bool RecordsBackward::next(ByteChange& change) {
  if (failed_ || records_.empty()) return false;
  const uint64_t end = records_.to;  // the end of the record to read, after its LF
  // The block must hold the whole line: it ends at the record's end and
  // reaches back far enough for the longest record.
  if (end > block_at_ + block_.size() || end < block_at_ + std::min<uint64_t>(kMaxRecordBytes, end - records_.from) ||
      block_.empty()) {
    const uint64_t from = end - std::min<uint64_t>(kReadBytes, end - records_.from);
    block_.resize(static_cast<size_t>(end - from));
    if (journal_.read_block(from, block_.data(), block_.size()) != static_cast<ssize_t>(block_.size())) {
      failed_ = true;
      return false;
    }
    block_at_ = from;
  }
  const uint8_t* base = block_.data();
  const size_t stop = static_cast<size_t>(end - block_at_);  // one past the LF
  const size_t floor = static_cast<size_t>(records_.from > block_at_ ? records_.from - block_at_ : 0);
  size_t start = stop - 1;  // the LF
  while (start > floor && base[start - 1] != '\n') --start;
  ParsedRecord record;
  const std::string_view line(reinterpret_cast<const char*>(base + start), stop - start);
  if (stop - start < 2 || line[line.size() - 2] != '\r' ||
      !parse_(line.substr(0, line.size() - 2), record)) {
    failed_ = true;
    return false;
  }
  change = record.change;
  records_.to = block_at_ + start;
  return true;
}

// ---- the runs to take back -------------------------------------------------------

void RunStack::push(RecordSpan run) {
  push_number(bytes_, run.from - end_);
  push_number(bytes_, run.to - run.from);
  end_ = run.to;
}

bool RunStack::pop(RecordSpan& run) {
  if (bytes_.empty()) return false;
  run.to = end_;
  run.from = end_ - pop_number(bytes_);
  end_ = run.from - pop_number(bytes_);
  return true;
}

// ---- all at once ---------------------------------------------------------------------

bool read_update_journal(const std::string& host_path, const JournalScan::Wanted& wanted,
                         std::vector<JournalRun>& runs, std::string& error) {
  runs.clear();
  kit::DataFile file;
  if (!file.open(host_path, kit::DataFile::Access::read_only, error)) return false;
  std::vector<std::pair<JournalRun, RecordSpan>> found;
  JournalScan scan(file, wanted, [&](const std::string& name, uint64_t line, RecordSpan records) {
    found.push_back({JournalRun{name, line, {}}, records});
  });
  if (!scan.read(0, true, error)) return false;
  for (auto& [run, records] : found) {
    RecordsBackward back(file, records);
    ByteChange c;
    while (back.next(c)) run.changes.push_back(c);
    if (back.failed()) {
      runs.clear();
      error = "the journal changed while it was read";
      return false;
    }
    std::reverse(run.changes.begin(), run.changes.end());
    runs.push_back(std::move(run));
  }
  return true;
}

}  // namespace zeb
