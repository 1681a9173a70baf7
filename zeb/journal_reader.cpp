#include "zeb/journal_reader.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/files/host_file.hpp"
#include "zeb/texts.hpp"

namespace zeb {
namespace {

constexpr std::string_view kRunTitle = "ZEB Version 4.5 UPDATE-JOURNAL";
constexpr std::string_view kFilePrefix = "FILE:";
constexpr size_t kReadBytes = size_t{1} << 20;
// The longest line zeb writes is a "FILE:" line with a long path; anything
// longer is no line of the journal.
constexpr size_t kMaxLineBytes = 64 * 1024;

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

// What the previous line was, for the order the journal's lines come in:
// an empty line, then the title, then the "FILE:" line, then records.
enum class Last { nothing, empty, title, file, record };

// Reads a host file line by line: every line must end in CR LF.
class LineSource {
 public:
  explicit LineSource(const kit::DataFile& file) : file_(file), block_(kReadBytes) {}

  enum class Got { line, end, broken };
  // The next line without its CR LF. broken: a read error, a line without
  // its CR LF (the end of the file inside a line, a lone LF or CR, a line
  // too long).
  Got next(std::string& line) {
    line.clear();
    for (;;) {
      if (next_ == filled_) {
        const ssize_t got = file_.read_block(at_, block_.data(), block_.size());
        if (got < 0) return Got::broken;
        if (got == 0) return line.empty() ? Got::end : Got::broken;
        at_ += static_cast<uint64_t>(got);
        next_ = 0;
        filled_ = static_cast<size_t>(got);
      }
      const uint8_t* start = block_.data() + next_;
      const auto* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', filled_ - next_));
      const size_t n = lf ? static_cast<size_t>(lf - start) : filled_ - next_;
      if (line.size() + n > kMaxLineBytes + 1) return Got::broken;
      line.append(reinterpret_cast<const char*>(start), n);
      next_ += n;
      if (!lf) continue;
      ++next_;  // the LF
      if (line.empty() || line.back() != '\r') return Got::broken;
      line.pop_back();
      return Got::line;
    }
  }

 private:
  const kit::DataFile& file_;
  std::vector<uint8_t> block_;
  uint64_t at_ = 0;
  size_t next_ = 0, filled_ = 0;
};

bool has_control_byte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b < 0x20 || b == 0x7F;
  });
}

}  // namespace

bool parse_journal_record(std::string_view s, ParsedRecord& out) {
  if (!take(s, zeb_text(ZebText::journal_address))) return false;
  // The address: "%08X", so eight digits, or more without a leading zero.
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos || blank < 8 || blank > 16 || (blank > 8 && s[0] == '0')) return false;
  uint64_t offset = 0, before = 0, after = 0;
  if (!take_hex(s, blank, offset) || !take(s, " ") || !take(s, zeb_text(ZebText::journal_before)) ||
      !take_hex(s, 2, before) || !take(s, " ") || !take(s, zeb_text(ZebText::journal_after)) ||
      !take_hex(s, 2, after))
    return false;
  const bool blank_after = take(s, " ");
  if (!s.empty()) return false;
  out.change = ByteChange{offset, static_cast<uint8_t>(before), static_cast<uint8_t>(after)};
  out.after_blank = blank_after;
  return true;
}

bool read_update_journal(const std::string& host_path, const std::function<bool(std::string_view)>& wanted,
                         std::vector<JournalRun>& runs, std::string& error) {
  runs.clear();
  kit::DataFile file;
  if (!file.open(host_path, kit::DataFile::Access::read_only, error)) return false;
  file.advise_sequential();

  LineSource source(file);
  std::unordered_map<std::string, bool> asked;  // name -> wanted
  std::string line;
  uint64_t number = 0;
  Last last = Last::nothing;
  bool keeping = false;  // the current run's records are kept
  auto fail = [&](const std::string& why) {
    runs.clear();
    error = why;
    return false;
  };
  auto not_a_line = [&]() {
    if (number <= 2) return fail("not zeb's update journal (it does not begin with zeb's run header)");
    return fail("line " + std::to_string(number) + " is not a line zeb writes");
  };
  // A kept run without a record took nothing that could be taken back.
  auto end_run = [&]() {
    if (keeping && runs.back().changes.empty()) runs.pop_back();
    keeping = false;
  };

  for (;;) {
    const LineSource::Got got = source.next(line);
    if (got == LineSource::Got::end) break;
    ++number;
    if (got == LineSource::Got::broken) {
      if (number == 1) return fail("not zeb's update journal (it does not begin with zeb's run header)");
      return fail("line " + std::to_string(number) + " is cut or does not end in CR LF");
    }
    if (has_control_byte(line)) return not_a_line();
    if (line.empty()) {
      if (last == Last::empty) return not_a_line();
      end_run();
      last = Last::empty;
    } else if (line == kRunTitle) {
      if (last != Last::empty) return not_a_line();
      last = Last::title;
    } else if (line.starts_with(kFilePrefix)) {
      if (last != Last::title) return not_a_line();
      std::string name = line.substr(kFilePrefix.size());
      auto known = asked.find(name);
      if (known == asked.end()) known = asked.emplace(name, wanted(name)).first;
      if (known->second) {
        runs.push_back(JournalRun{std::move(name), number, {}});
        keeping = true;
      }
      last = Last::file;
    } else {
      ParsedRecord record;
      if ((last != Last::file && last != Last::record) || !parse_journal_record(line, record)) return not_a_line();
      if (keeping) runs.back().changes.push_back(record.change);
      last = Last::record;
    }
  }
  // A journal that ends after an empty line was cut inside a run header.
  if (last == Last::empty) return fail("line " + std::to_string(number) + " is a run header cut short");
  end_run();
  return true;
}

}  // namespace zeb
