#include "common/terminal/width_probe.hpp"

#include <strings.h>

namespace kit {
namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kMaxDigits = 5;  // a row or column of more digits is no answer

// How far the bytes at s[at..] go as a cursor position report
// ESC [ row ; column R.
enum class Match { partial, complete, mismatch };

struct Scan {
  Match match;
  size_t end;  // complete: one past 'R'; mismatch: the first byte that does not fit
  int row = 0;
  int column = 0;
};

Scan scan_report(std::string_view s, size_t at) {
  size_t i = at + 1;  // s[at] is ESC
  if (i == s.size()) return {Match::partial, i};
  if (s[i] != '[') return {Match::mismatch, i};
  ++i;
  int numbers[2] = {0, 0};
  for (int part = 0; part < 2; ++part) {
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (++digits > kMaxDigits) return {Match::mismatch, i};
      numbers[part] = numbers[part] * 10 + (s[i] - '0');
      ++i;
    }
    if (i == s.size()) return {Match::partial, i};
    const char want = part == 0 ? ';' : 'R';
    if (digits == 0 || s[i] != want) return {Match::mismatch, i};
    ++i;
  }
  return {Match::complete, i, numbers[0], numbers[1]};
}

}  // namespace

WidthSetting parse_width_setting(const char* value) {
  if (value == nullptr || *value == '\0' || strcasecmp(value, "auto") == 0) return WidthSetting::ask;
  if (strcasecmp(value, "wide") == 0) return WidthSetting::wide;
  if (strcasecmp(value, "narrow") == 0) return WidthSetting::narrow;
  return WidthSetting::invalid;
}

std::string WidthProbe::request(std::string_view box_piece) {
  // ESC [ H: home. U+2500 (a box piece, ambiguous width). ESC [ 6 n: report
  // the cursor position. CR, ESC [ K: the line blank again, the cursor home.
  return "\x1b[H" + std::string(box_piece) + "\x1b[6n\r\x1b[K";
}

void WidthProbe::feed(std::string_view bytes, int64_t now_ms) {
  // Bytes read at the deadline still count; later ones come after the probe
  // has settled as no_answer.
  if (outcome_ == Outcome::waiting && now_ms > deadline_) outcome_ = Outcome::no_answer;
  if (filtering_ && now_ms >= deadline_ + kLateMs) advance(now_ms);
  if (!filtering_) {
    other_.append(bytes);
    return;
  }
  pending_.append(bytes);
  scan();
}

void WidthProbe::advance(int64_t now_ms) {
  if (outcome_ == Outcome::waiting && now_ms >= deadline_) outcome_ = Outcome::no_answer;
  if (filtering_ && now_ms >= deadline_ + kLateMs) {
    filtering_ = false;
    other_ += pending_;
    pending_.clear();
  }
}

std::optional<int64_t> WidthProbe::deadline() const {
  if (outcome_ == Outcome::waiting) return deadline_;
  if (filtering_) return deadline_ + kLateMs;
  return std::nullopt;
}

std::string WidthProbe::take_other_input() {
  std::string out;
  out.swap(other_);
  return out;
}

void WidthProbe::answered(int /*row*/, int column) {
  // The probe starts at column 1: a narrow character leaves the cursor in
  // column 2, a wide one in column 3. A late answer is taken out of the
  // input but changes nothing: past the deadline the kind is settled.
  if (outcome_ == Outcome::waiting) {
    outcome_ = column == 2 ? Outcome::moved_one : column == 3 ? Outcome::moved_two : Outcome::odd;
  }
  filtering_ = false;
}

void WidthProbe::scan() {
  size_t at = 0;
  while (filtering_ && at < pending_.size()) {
    const size_t esc = pending_.find(kEsc, at);
    if (esc == std::string::npos) {
      other_.append(pending_, at, std::string::npos);
      at = pending_.size();
      break;
    }
    other_.append(pending_, at, esc - at);
    const Scan s = scan_report(pending_, esc);
    if (s.match == Match::partial) {
      at = esc;
      break;
    }
    if (s.match == Match::mismatch) {
      // Not the answer: a key's sequence, say. Its bytes up to the one that
      // did not fit go on; that byte may start the answer itself.
      other_.append(pending_, esc, s.end - esc);
      at = s.end;
      continue;
    }
    answered(s.row, s.column);
    at = s.end;
  }
  if (!filtering_) {
    other_.append(pending_, at, std::string::npos);
    pending_.clear();
  } else {
    pending_.erase(0, at);
  }
}

}  // namespace kit
