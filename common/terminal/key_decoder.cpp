#include "common/terminal/key_decoder.hpp"

#include "common/text/sjis.hpp"

namespace kit {
namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr size_t kMaxSequence = 32;  // longer "sequences" are line noise

constexpr HostKeyAction key(KeyNumber k) { return {true, k}; }
constexpr HostKeyAction byte(uint8_t b) { return {false, b}; }

// The host key table. Every form a common terminal sends for the keys the
// programs know; modified forms (ESC [ 1 ; 5 A) are looked up again without
// their modifier, so only Shift+Home needs its modified forms listed here.
const std::vector<HostKeySequence> kBuiltinKeys = {
    // Arrows: normal (CSI) and application (SS3) cursor mode; rxvt sends
    // Shift+arrow as ESC [ a.. and Ctrl+arrow as ESC O a.. (plain arrows here).
    {"\x1b[A", key(kUp)}, {"\x1b[B", key(kDown)}, {"\x1b[C", key(kRight)}, {"\x1b[D", key(kLeft)},
    {"\x1bOA", key(kUp)}, {"\x1bOB", key(kDown)}, {"\x1bOC", key(kRight)}, {"\x1bOD", key(kLeft)},
    {"\x1b[a", key(kUp)}, {"\x1b[b", key(kDown)}, {"\x1b[c", key(kRight)}, {"\x1b[d", key(kLeft)},
    {"\x1bOa", key(kUp)}, {"\x1bOb", key(kDown)}, {"\x1bOc", key(kRight)}, {"\x1bOd", key(kLeft)},

    // Home = HOME/CLR: xterm (CSI H, SS3 H), VT220 and Linux console (1~), rxvt (7~).
    {"\x1b[H", key(kHomeClr)}, {"\x1bOH", key(kHomeClr)}, {"\x1b[1~", key(kHomeClr)}, {"\x1b[7~", key(kHomeClr)},
    // Shift+Home = SHIFT+HOME/CLR: xterm, old xterm (SS3 2 H), VT220-style
    // tilde forms with a modifier, rxvt (7$).
    {"\x1b[1;2H", key(kShiftHomeClr)}, {"\x1bO2H", key(kShiftHomeClr)}, {"\x1b[1;2~", key(kShiftHomeClr)},
    {"\x1b[7;2~", key(kShiftHomeClr)}, {"\x1b[7$", key(kShiftHomeClr)}, {"\x1b[1$", key(kShiftHomeClr)},
    // End = HELP, and the VT220 Help key (28~) as well.
    {"\x1b[F", key(kHelp)}, {"\x1bOF", key(kHelp)}, {"\x1b[4~", key(kHelp)}, {"\x1b[8~", key(kHelp)},
    {"\x1b[28~", key(kHelp)},

    // Insert, Delete; PageDown rolls the text up, PageUp rolls it down.
    {"\x1b[2~", key(kIns)}, {"\x1b[3~", key(kDel)}, {"\x1b[6~", key(kRollUp)}, {"\x1b[5~", key(kRollDown)},

    // F1-F4: xterm (SS3 P..S, and CSI P..S once a modifier is stripped),
    // VT220/rxvt (11~..14~), Linux console (ESC [ [ A..E, F5 included).
    {"\x1bOP", key(kF1)}, {"\x1bOQ", key(kF2)}, {"\x1bOR", key(kF3)}, {"\x1bOS", key(kF4)},
    {"\x1b[P", key(kF1)}, {"\x1b[Q", key(kF2)}, {"\x1b[R", key(kF3)}, {"\x1b[S", key(kF4)},
    {"\x1b[11~", key(kF1)}, {"\x1b[12~", key(kF2)}, {"\x1b[13~", key(kF3)}, {"\x1b[14~", key(kF4)},
    {"\x1b[[A", key(kF1)}, {"\x1b[[B", key(kF2)}, {"\x1b[[C", key(kF3)}, {"\x1b[[D", key(kF4)},
    {"\x1b[[E", key(kF5)},
    // F5-F10 (16~ is skipped by the VT220 numbering).
    {"\x1b[15~", key(kF5)}, {"\x1b[17~", key(kF6)}, {"\x1b[18~", key(kF7)}, {"\x1b[19~", key(kF8)},
    {"\x1b[20~", key(kF9)}, {"\x1b[21~", key(kF10)},

    // Alt+1..Alt+9, Alt+0 = F1..F10, for terminals that keep F1 or F10 for
    // themselves (GNOME Terminal: help, menu bar).
    {"\x1b" "1", key(kF1)}, {"\x1b" "2", key(kF2)}, {"\x1b" "3", key(kF3)}, {"\x1b" "4", key(kF4)},
    {"\x1b" "5", key(kF5)}, {"\x1b" "6", key(kF6)}, {"\x1b" "7", key(kF7)}, {"\x1b" "8", key(kF8)},
    {"\x1b" "9", key(kF9)}, {"\x1b" "0", key(kF10)},

    // The numeric keypad in application mode, should a terminal be left in
    // it: its keys keep their characters.
    {"\x1bOp", byte('0')}, {"\x1bOq", byte('1')}, {"\x1bOr", byte('2')}, {"\x1bOs", byte('3')},
    {"\x1bOt", byte('4')}, {"\x1bOu", byte('5')}, {"\x1bOv", byte('6')}, {"\x1bOw", byte('7')},
    {"\x1bOx", byte('8')}, {"\x1bOy", byte('9')}, {"\x1bOM", byte(0x0D)}, {"\x1bOj", byte('*')},
    {"\x1bOk", byte('+')}, {"\x1bOl", byte(',')}, {"\x1bOm", byte('-')}, {"\x1bOn", byte('.')},
    {"\x1bOo", byte('/')}, {"\x1bOX", byte('=')},
};

// What each terminfo key capability stands for; nothing for the keys the
// programs do not use.
struct TerminfoKey {
  const char* capability;
  std::optional<HostKeyAction> action;
};
const std::vector<TerminfoKey> kTerminfoKeys = {
    {"kf1", key(kF1)},         {"kf2", key(kF2)},    {"kf3", key(kF3)},         {"kf4", key(kF4)},
    {"kf5", key(kF5)},         {"kf6", key(kF6)},    {"kf7", key(kF7)},         {"kf8", key(kF8)},
    {"kf9", key(kF9)},         {"kf10", key(kF10)},  {"khome", key(kHomeClr)},  {"kend", key(kHelp)},
    {"kich1", key(kIns)},      {"kdch1", key(kDel)}, {"knp", key(kRollUp)},     {"kpp", key(kRollDown)},
    {"kcuu1", key(kUp)},       {"kcud1", key(kDown)}, {"kcub1", key(kLeft)},    {"kcuf1", key(kRight)},
    {"kHOM", key(kShiftHomeClr)}, {"khlp", key(kHelp)},
    // Keys without a console key: Delete Line, Insert Line, Clear, Clear to
    // end of line and of screen, Begin, Back Tab, scroll forward and back,
    // Find, Select, F11, F12.
    {"kdl1", std::nullopt},    {"kil1", std::nullopt}, {"kclr", std::nullopt},  {"kel", std::nullopt},
    {"ked", std::nullopt},     {"kbeg", std::nullopt}, {"kcbt", std::nullopt},  {"kind", std::nullopt},
    {"kri", std::nullopt},     {"kfnd", std::nullopt}, {"kslt", std::nullopt},  {"kf11", std::nullopt},
    {"kf12", std::nullopt},
};

enum class Scan {
  partial,   // may still become a sequence: wait for more bytes
  complete,  // a whole CSI or SS3 sequence of `length` bytes
  alt,       // ESC and a byte that starts no sequence: Alt+key or Esc, then a key
  broken,    // the first `length` bytes began a sequence that a foreign byte cut off
};

constexpr bool is_parameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
constexpr bool is_intermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool is_final(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// Finds where the escape sequence at the start of s (s[0] == ESC) ends.
//   ESC [ params intermediates final   CSI; rxvt also ends Shift forms with '$'
//   ESC [ [ letter                      Linux console F1-F5
//   ESC O params final                  SS3
//   ESC other                           Alt+other
Scan scan_escape(std::string_view s, size_t& length) {
  if (s.size() < 2) return Scan::partial;
  const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t intro = at(1);
  if (intro != '[' && intro != 'O') {
    length = 2;
    return Scan::alt;
  }
  size_t i = 2;
  if (intro == '[' && s.size() > 2 && at(2) == '[') {
    if (s.size() < 4) return Scan::partial;
    length = is_final(at(3)) ? 4 : 3;
    return is_final(at(3)) ? Scan::complete : Scan::broken;
  }
  for (; i < s.size() && i < kMaxSequence; ++i) {
    uint8_t c = at(i);
    // rxvt's '$' is an intermediate byte by the standard but ends its Shift
    // forms (ESC [ 7 $); no key sequence has an intermediate before a final.
    if (is_final(c) || (intro == '[' && c == '$')) {
      length = i + 1;
      return Scan::complete;
    }
    if (is_parameter(c) || (intro == '[' && is_intermediate(c))) continue;
    length = i;
    return Scan::broken;
  }
  if (i >= kMaxSequence) {
    length = i;
    return Scan::broken;
  }
  return Scan::partial;
}

}  // namespace

const std::vector<HostKeySequence>& builtin_host_keys() { return kBuiltinKeys; }

const std::vector<const char*>& terminfo_key_capabilities() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> out;
    for (const auto& k : kTerminfoKeys) out.push_back(k.capability);
    return out;
  }();
  return names;
}

std::string strip_modifier(std::string_view s) {
  std::string out(s);
  if (s.size() < 3 || static_cast<uint8_t>(s[0]) != kEscByte || (s[1] != '[' && s[1] != 'O') || s[2] == '[')
    return out;
  std::string params(s.substr(2, s.size() - 3));
  char final_byte = s.back();
  for (char c : params)
    if (!(c >= '0' && c <= '9') && c != ';') return out;  // private or reply sequences: leave them
  if (s[1] == '[' && (final_byte == '^' || final_byte == '@' || final_byte == '$')) {
    // rxvt: ESC [ n ^ Ctrl, ESC [ n @ Ctrl+Shift, ESC [ n $ Shift.
    final_byte = '~';
  } else if (auto semi = params.find(';'); semi != std::string::npos) {
    // xterm: ESC [ n ; m ~ and ESC [ 1 ; m letter.
    params.resize(semi);
    if (final_byte != '~' && params == "1") params.clear();
  } else if (final_byte != '~') {
    // Old xterm: the modifier alone before a letter (ESC O 5 P).
    params.clear();
  }
  out.resize(2);
  out += params;
  out += final_byte;
  return out;
}

KeyDecoder::KeyDecoder() {
  for (const auto& k : kBuiltinKeys) table_[std::string(k.sequence)] = k.action;
}

bool KeyDecoder::add_sequence(std::string_view sequence, HostKeyAction action) {
  if (sequence.empty() || static_cast<uint8_t>(sequence[0]) != kEscByte) return false;
  size_t length = 0;
  Scan s = scan_escape(sequence, length);
  if ((s != Scan::complete && s != Scan::alt) || length != sequence.size()) return false;
  table_[std::string(sequence)] = action;
  return true;
}

void KeyDecoder::add_terminfo_keys(const std::vector<std::pair<std::string, std::string>>& keys) {
  const auto action_of = [](std::string_view name) -> const TerminfoKey* {
    for (const auto& k : kTerminfoKeys)
      if (name == k.capability) return &k;
    return nullptr;
  };
  // The other keys' strings first, so that a key the programs use keeps
  // its string should the entry give one string to both.
  for (const auto& [name, value] : keys) {
    const TerminfoKey* k = action_of(name);
    if (!k || k->action) continue;
    const auto it = table_.find(value);
    if (it != table_.end() && it->second.is_key && it->second.value >= kF1 && it->second.value <= kF10)
      table_.erase(it);
  }
  for (const auto& [name, value] : keys)
    if (const TerminfoKey* k = action_of(name); k && k->action) add_sequence(value, *k->action);
}

std::optional<HostKeyAction> KeyDecoder::lookup(std::string_view sequence) const {
  if (auto it = table_.find(std::string(sequence)); it != table_.end()) return it->second;
  std::string base = strip_modifier(sequence);
  if (base != sequence)
    if (auto it = table_.find(base); it != table_.end()) return it->second;
  return std::nullopt;
}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  advance(now_ms);
  size_t old_size = pending_.size();
  pending_.append(bytes);
  process(old_size, now_ms);
}

void KeyDecoder::advance(int64_t now_ms) {
  auto due = deadline();
  if (!due || now_ms < *due) return;
  // A waiting escape sequence is always the whole of pending_.
  std::string cut = std::move(pending_);
  pending_.clear();
  give_up(cut);
}

std::optional<int64_t> KeyDecoder::deadline() const {
  if (pending_.empty() || static_cast<uint8_t>(pending_[0]) != kEscByte) return std::nullopt;
  return pending_since_ + kEscTimeoutMs;
}

bool KeyDecoder::next(DecodedInput& out) {
  if (out_.empty()) return false;
  out = out_.front();
  out_.pop_front();
  return true;
}

// Decodes what pending_ holds; keeps an unfinished sequence or character.
void KeyDecoder::process(size_t old_size, int64_t now_ms) {
  size_t at = 0;
  while (at < pending_.size()) {
    auto b = static_cast<uint8_t>(pending_[at]);
    size_t used;
    if (b == kEscByte) used = take_escape(at);
    else if (b < 0x80) used = (take_plain(b), 1);
    else if (encoding_ == TextEncoding::euc_jp) used = take_euc(at);
    else if (encoding_ == TextEncoding::shift_jis) used = take_sjis(at);
    else used = take_utf8(at);
    if (used == 0) break;  // unfinished: wait for more bytes
    at += used;
  }
  pending_.erase(0, at);
  // An Esc that waited before this feed keeps its time; a new one starts now.
  if (at > 0 || old_size == 0) pending_since_ = now_ms;
}

// Takes the escape sequence at `at`; returns the bytes used, 0 if unfinished.
size_t KeyDecoder::take_escape(size_t at) {
  std::string_view s = std::string_view(pending_).substr(at);
  size_t length = 0;
  switch (scan_escape(s, length)) {
    case Scan::partial:
      return 0;
    case Scan::complete:
      // An unknown sequence is swallowed: its bytes never reach a program.
      if (auto a = lookup(s.substr(0, length)))
        emit(a->is_key ? DecodedInput::Kind::key : DecodedInput::Kind::byte, a->value);
      return length;
    case Scan::alt:
      if (auto a = lookup(s.substr(0, 2))) {
        emit(a->is_key ? DecodedInput::Kind::key : DecodedInput::Kind::byte, a->value);
        return 2;
      }
      // The Esc key now; the next byte starts afresh (it may be another Esc).
      emit(DecodedInput::Kind::byte, kEscByte);
      return 1;
    case Scan::broken:
      give_up(s.substr(0, length));
      return length;
  }
  return 1;
}

// An escape sequence that will not be finished: ESC alone is the Esc key;
// ESC [ or ESC O alone is Esc followed by that character (Alt+[, Alt+O);
// anything longer was a sequence cut short and is dropped.
void KeyDecoder::give_up(std::string_view sequence) {
  if (sequence.size() > 2) return;
  emit(DecodedInput::Kind::byte, kEscByte);
  if (sequence.size() == 2) take_plain(static_cast<uint8_t>(sequence[1]));
}

// A byte below 0x80: Ctrl-C is the break, LF counts as RETURN and DEL as
// BACKSPACE (terminals differ in what Enter and Backspace send); everything
// else reaches the program as it is.
void KeyDecoder::take_plain(uint8_t b) {
  switch (b) {
    case 0x03:
      emit(DecodedInput::Kind::brk, 0);
      break;
    case 0x0A:
      emit(DecodedInput::Kind::byte, 0x0D);
      break;
    case 0x7F:
      emit(DecodedInput::Kind::byte, 0x08);
      break;
    default:
      emit(DecodedInput::Kind::byte, b);
      break;
  }
}

// Takes the UTF-8 character at `at`; returns the bytes used, 0 if unfinished.
// Invalid bytes (stray continuation bytes, overlong forms, surrogates, values
// above U+10FFFF) are dropped; the byte that showed the error starts afresh.
size_t KeyDecoder::take_utf8(size_t at) {
  const auto lead = static_cast<uint8_t>(pending_[at]);
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // The digit of an 8-bit Alt key: F1..F9 for 1..9, F10 for 0.
    if (lead >= 0xB1 && lead <= 0xB9) emit(DecodedInput::Kind::key, kF1 + (lead - 0xB1));
    if (lead == 0xB0) emit(DecodedInput::Kind::key, kF10);
    return 1;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (at + k >= pending_.size()) return 0;
    const auto c = static_cast<uint8_t>(pending_[at + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return k;
    cp = cp << 6 | (c & 0x3F);
  }
  emit(DecodedInput::Kind::codepoint, cp);
  return need + 1;
}

// Takes the EUC-JP character at `at` as Shift-JIS: a JIS X 0208 pair, or a
// half-width katakana after 0x8E. A JIS X 0212 character (0x8F and two
// bytes) has no Shift-JIS form and is dropped, as is a byte that starts no
// character; the byte that showed an error starts afresh.
size_t KeyDecoder::take_euc(size_t at) {
  const auto first = static_cast<uint8_t>(pending_[at]);
  const size_t need = first == 0x8F ? 2 : (first == 0x8E || (first >= 0xA1 && first <= 0xFE)) ? 1 : 0;
  if (need == 0) return 1;
  for (size_t k = 1; k <= need; ++k) {
    if (at + k >= pending_.size()) return 0;
    const auto c = static_cast<uint8_t>(pending_[at + k]);
    if (c < 0xA1 || c > 0xFE) return k;
  }
  if (need == 2) return 3;
  const std::string sj = sjis_from_euc(first, static_cast<uint8_t>(pending_[at + 1]));
  if (sj.size() == 1) emit(DecodedInput::Kind::sjis, static_cast<uint8_t>(sj[0]));
  if (sj.size() == 2) emit(DecodedInput::Kind::sjis, static_cast<uint32_t>(static_cast<uint8_t>(sj[0])) << 8 | static_cast<uint8_t>(sj[1]));
  return 2;
}

// Takes the Shift-JIS character at `at` as it is: a lead and a trail byte,
// or a half-width katakana. A byte that starts no character is dropped; a
// lead byte without a trail byte is dropped and the other byte starts afresh.
size_t KeyDecoder::take_sjis(size_t at) {
  const auto first = static_cast<uint8_t>(pending_[at]);
  if (is_half_width_kana(first)) {
    emit(DecodedInput::Kind::sjis, first);
    return 1;
  }
  if (!is_lead_byte(first)) return 1;
  if (at + 1 >= pending_.size()) return 0;
  const auto second = static_cast<uint8_t>(pending_[at + 1]);
  if (!is_trail_byte(second)) return 1;
  emit(DecodedInput::Kind::sjis, static_cast<uint32_t>(first) << 8 | second);
  return 2;
}

}  // namespace kit
