// The headless backend: keys come from a script, the screen is read back as
// text. Used by the tests and benchmarks; timed waits are instant.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/terminal.hpp"

namespace kit {

// Thrown when a program asks for a key and the script has none left, so a
// test fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script ran out of keys") {}
};

// One scripted key press.
struct ScriptKey {
  InputEvent event;
  // How many key_pending polls must pass before the key is seen by a poll;
  // -1: the key is only delivered to a read that blocks.
  long after_polls = -1;
};

// Parses a key script: plain text is typed as it stands (UTF-8 becomes
// Shift-JIS), and names in angle brackets are keys:
//   <Enter> <Esc> <BS> <Tab> <Space> <Up> <Down> <Left> <Right> <PgDn> <PgUp>
//   <Ins> <Del> <Home> <S-Home> <End> <F1>..<F10> <C-c> <lt> (a '<')
//   <hex:82A0> raw bytes; <ahead> makes the next key visible to polls at once;
//   <poll:N> makes the next key visible after N polls.
std::vector<ScriptKey> parse_key_script(std::string_view script);

class HeadlessTerminal : public Terminal {
 public:
  HeadlessTerminal() = default;
  explicit HeadlessTerminal(std::string_view script) { add_script(script); }

  void add_script(std::string_view script);
  void add_key(ScriptKey key) { keys_.push_back(std::move(key)); }
  size_t keys_left() const { return keys_.size() - next_; }

  void render(const ScreenView& console) override;
  InputEvent poll_input(const ScreenView& console) override;
  InputEvent wait_input(const ScreenView& console) override;
  void sleep_ms(const ScreenView& console, int ms) override;

  long long slept_ms() const { return slept_ms_; }
  long polls() const { return polls_; }
  int frames() const { return frames_; }

 private:
  std::vector<ScriptKey> keys_;
  size_t next_ = 0;
  long polls_ = 0;
  long polls_at_key_ = 0;  // poll count when the current key became next
  long long slept_ms_ = 0;
  int frames_ = 0;
};

// The screen as 25 lines of UTF-8 text, each 80 display columns wide, joined
// by '\n' (the glyphs the terminal backend shows, on a narrow terminal).
std::string screen_text(const ScreenView& screen);
// One line (1 to 25) of screen_text.
std::string screen_line(const ScreenView& screen, int y);
// The attribute layer, 25 lines of 80 characters: '.' normal white,
// '#' reverse white, '0'-'6' another colour, 'A'-'G' that colour reversed.
std::string screen_attrs(const ScreenView& screen);

}  // namespace kit
