/*
 * Turns a text script into input events and replays them through the terminal interface, so a
 * program can run with no real keyboard or screen. The parser converts the script into a list of
 * keys, which the terminal appends to its queue and hands out in order through a single cursor
 * shared by polling and blocking reads. Rendering and sleeping merely add to counters. The screen
 * functions at the end are independent of the queue and turn a screen view into text for
 * comparison.
 */
#include "common/headless/headless.hpp"

#include <stdexcept>

#include "common/console/console.hpp"
#include "common/text/sjis.hpp"
#include "common/text/display.hpp"

namespace kit {
namespace {

// Only one payload is filled per entry: bytes for typed characters, key for key codes, and neither
// for a break.
struct NamedKey {
  std::string_view name;
  InputEvent::Kind kind;
  uint8_t key;
  std::string_view bytes;
};

// Names match exactly, including case. End and Help both yield kHelp, and PgDn maps to kRollUp
// because the code names the direction the text moves.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", InputEvent::Kind::bytes, 0, "\r"},        {"Esc", InputEvent::Kind::bytes, 0, "\x1b"},
    {"BS", InputEvent::Kind::bytes, 0, "\x08"},         {"Tab", InputEvent::Kind::bytes, 0, "\t"},
    {"Space", InputEvent::Kind::bytes, 0, " "},         {"lt", InputEvent::Kind::bytes, 0, "<"},
    {"C-c", InputEvent::Kind::brk, 0, ""},              {"Up", InputEvent::Kind::key, kUp, ""},
    {"Down", InputEvent::Kind::key, kDown, ""},         {"Left", InputEvent::Kind::key, kLeft, ""},
    {"Right", InputEvent::Kind::key, kRight, ""},       {"PgDn", InputEvent::Kind::key, kRollUp, ""},
    {"PgUp", InputEvent::Kind::key, kRollDown, ""},     {"Ins", InputEvent::Kind::key, kIns, ""},
    {"Del", InputEvent::Kind::key, kDel, ""},           {"Home", InputEvent::Kind::key, kHomeClr, ""},
    {"S-Home", InputEvent::Kind::key, kShiftHomeClr, ""}, {"End", InputEvent::Kind::key, kHelp, ""},
    {"Help", InputEvent::Kind::key, kHelp, ""},         {"F1", InputEvent::Kind::key, kF1, ""},
    {"F2", InputEvent::Kind::key, kF2, ""},             {"F3", InputEvent::Kind::key, kF3, ""},
    {"F4", InputEvent::Kind::key, kF4, ""},             {"F5", InputEvent::Kind::key, kF5, ""},
    {"F6", InputEvent::Kind::key, kF6, ""},             {"F7", InputEvent::Kind::key, kF7, ""},
    {"F8", InputEvent::Kind::key, kF8, ""},             {"F9", InputEvent::Kind::key, kF9, ""},
    {"F10", InputEvent::Kind::key, kF10, ""},
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one UTF-8 character at s[i]; advances i.
char32_t next_codepoint(std::string_view s, size_t& i) {
  auto b = static_cast<uint8_t>(s[i++]);
  // The lead byte gives the number of continuation bytes, and the mask keeps its payload bits. For
  // E3 81 82, extra is 2 and the mask 0x0F, so c goes 3, 0xC1, 0x3042.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  // The size check stops a sequence cut short by the end of the script from reading beyond it.
  for (int k = 0; k < extra && i < s.size(); ++k) c = (c << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  return c;
}

}  // namespace

std::vector<ScriptKey> parse_key_script(std::string_view script) {
  std::vector<ScriptKey> out;
  // Holds the delay set by <ahead> or <poll:N> until the next key takes it. push resets it to -1,
  // so a delay covers one key only.
  long next_after = -1;
  auto push = [&](InputEvent ev) {
    out.push_back(ScriptKey{std::move(ev), next_after});
    next_after = -1;
  };
  size_t i = 0;
  while (i < script.size()) {
    // Line breaks merely lay out the script and type nothing; a return key has to be written as
    // <Enter>.
    if (script[i] == '\n') {
      ++i;
      continue;
    }
    if (script[i] != '<') {
      char32_t c = next_codepoint(script, i);
      std::string bytes;
      if (!sjis_from_codepoint(c, bytes)) throw std::invalid_argument("key script: character without Shift-JIS form");
      push(InputEvent{InputEvent::Kind::bytes, 0, bytes});
      continue;
    }
    size_t end = script.find('>', i);
    if (end == std::string_view::npos) throw std::invalid_argument("key script: unclosed '<'");
    std::string_view name = script.substr(i + 1, end - i - 1);
    i = end + 1;
    if (name == "ahead") {
      next_after = 0;
    } else if (name.substr(0, 5) == "poll:") {
      next_after = std::stol(std::string(name.substr(5)));
    } else if (name.substr(0, 4) == "hex:") {
      std::string bytes;
      std::string_view hex = name.substr(4);
      if (hex.size() % 2 != 0) throw std::invalid_argument("key script: odd hex digits");
      // Each pair of digits makes one byte, and all of them travel in one event: 82A0 becomes 0x82
      // (8 * 16 + 2) followed by 0xA0.
      for (size_t k = 0; k < hex.size(); k += 2) {
        int hi = hex_value(hex[k]), lo = hex_value(hex[k + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("key script: bad hex digit");
        bytes += static_cast<char>(hi * 16 + lo);
      }
      push(InputEvent{InputEvent::Kind::bytes, 0, bytes});
    } else {
      const NamedKey* found = nullptr;
      for (const auto& k : kNamedKeys)
        if (k.name == name) found = &k;
      if (!found) throw std::invalid_argument("key script: unknown key <" + std::string(name) + ">");
      push(InputEvent{found->kind, found->key, std::string(found->bytes)});
    }
  }
  return out;
}

void HeadlessTerminal::add_script(std::string_view script) {
  // The whole script is parsed before the first key is appended, so a script that throws leaves
  // the queue unchanged.
  for (auto& k : parse_key_script(script)) keys_.push_back(std::move(k));
}

void HeadlessTerminal::render(const ScreenView&) { ++frames_; }

InputEvent HeadlessTerminal::poll_input(const ScreenView&) {
  ++polls_;
  // The current poll is already counted here. If the previous key went out at poll 5 and this one
  // has after_polls 3, poll 8 delivers it. A key with -1 blocks all polls, and the keys behind it,
  // until wait_input takes it.
  if (next_ < keys_.size() && keys_[next_].after_polls >= 0 && polls_ - polls_at_key_ >= keys_[next_].after_polls) {
    polls_at_key_ = polls_;
    return keys_[next_++].event;
  }
  return {};
}

InputEvent HeadlessTerminal::wait_input(const ScreenView& console) {
  // Rendering comes first, so the frame is counted even when the script has run out and the call
  // throws.
  render(console);
  if (next_ >= keys_.size()) throw ScriptExhausted();
  // A blocking read ignores after_polls, but still restarts the count from which the next key's
  // delay is measured.
  polls_at_key_ = polls_;
  return keys_[next_++].event;
}

void HeadlessTerminal::sleep_ms(const ScreenView&, int ms) { slept_ms_ += ms; }

std::string screen_line(const ScreenView& screen, int y) {
  CellDisplay display;
  return display.line_utf8(screen, y);
}

std::string screen_text(const ScreenView& screen) {
  CellDisplay display;
  std::string out;
  for (int y = 1; y <= kLines; ++y) {
    // The separator goes before every line but the first, so the text has no trailing newline.
    if (y > 1) out += '\n';
    out += display.line_utf8(screen, y);
  }
  return out;
}

std::string screen_attrs(const ScreenView& screen) {
  std::string out;
  for (int y = 1; y <= kLines; ++y) {
    if (y > 1) out += '\n';
    for (int x = 1; x <= kColumns; ++x) {
      uint8_t a = screen.cell(x, y).attr;
      // The low three bits are the colour. Colour 2 gives '2', or 'C' ('A' + 2) when reversed; 7
      // has its own symbols, so ordinary text stands out as dots.
      int colour = a & 7;
      bool reverse = (a & kReverseBit) != 0;
      if (colour == 7) out += reverse ? '#' : '.';
      else out += static_cast<char>(reverse ? 'A' + colour : '0' + colour);
    }
  }
  return out;
}

}  // namespace kit
