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

  enum class Got { line, end, cut, broken };
  // The next line without its CR LF. cut: the end of the file inside a
  // line. broken: a read error, a line without its CR LF (a lone LF or CR),
  // a line too long.
  Got next(std::string& line) {
    line.clear();
    for (;;) {
      if (next_ == filled_) {
        const ssize_t got = file_.read_block(at_, block_.data(), block_.size());
        if (got < 0) return Got::broken;
        if (got == 0) return line.empty() ? Got::end : Got::cut;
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
  uint64_t cut_line = 0;  // a line that is not zeb's, if an empty line does not follow it
  auto fail = [&](const std::string& why) {
    runs.clear();
    error = why;
    return false;
  };
  auto not_zebs = [&]() { return fail("not zeb's update journal (it does not begin with zeb's run header)"); };
  auto not_a_line = [&](uint64_t at) {
    if (at <= 2) return not_zebs();
    return fail("line " + std::to_string(at) + " is not a line zeb writes");
  };
  // A kept run without a record took nothing that could be taken back.
  auto end_run = [&]() {
    if (keeping && runs.back().changes.empty()) runs.pop_back();
    keeping = false;
  };
  // Takes a whole line that is not empty where the lines before it allow it.
  auto take_line = [&]() {
    if (has_control_byte(line)) return false;
    if (line == kRunTitle) {
      if (last != Last::empty) return false;
      last = Last::title;
      return true;
    }
    if (line.starts_with(kFilePrefix)) {
      if (last != Last::title) return false;
      std::string name = line.substr(kFilePrefix.size());
      auto known = asked.find(name);
      if (known == asked.end()) known = asked.emplace(name, wanted(name)).first;
      if (known->second) {
        runs.push_back(JournalRun{std::move(name), number, {}});
        keeping = true;
      }
      last = Last::file;
      return true;
    }
    ParsedRecord record;
    if ((last != Last::file && last != Last::record) || !parse_journal_record(line, record)) return false;
    if (keeping) runs.back().changes.push_back(record.change);
    last = Last::record;
    return true;
  };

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
    const LineSource::Got got = source.next(line);
    if (got == LineSource::Got::end) break;
    ++number;
    if (got == LineSource::Got::broken) {
      if (number == 1) return not_zebs();
      return fail("line " + std::to_string(number) + " does not end in CR LF, is too long or cannot be read");
    }
    const bool empty = got == LineSource::Got::line && line.empty();
    if (cut_line != 0 && !empty) return not_a_line(cut_line);
    cut_line = 0;
    if (got == LineSource::Got::cut) {
      if (number == 1) return not_zebs();
      break;
    }
    if (empty) {
      end_run();
      last = Last::empty;
    } else if (!take_line()) {
      if (last == Last::nothing) return not_zebs();
      end_run();
      cut_line = number;  // only an empty line may follow it
    }
  }
  if (cut_line != 0) return not_a_line(cut_line);
  end_run();
  return true;
}

}  // namespace zeb
