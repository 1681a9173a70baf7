// A headless terminal that records the console each time it is handed to a
// child program, for the tests of everything that starts one.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/keyboard.hpp"
#include "common/headless/headless.hpp"

namespace kit::test {

// The console as a child program finds it.
struct HandOver {
  std::string screen;
  KeyData keys{};
  bool cursor_visible = false;
  bool guide_line_visible = false;
  Pos cursor{};
  Rect window{};
};

// Notes each hand-over; a child that redefines the keys is played by
// installing child_keys when it returns.
class RecordingTerminal : public HeadlessTerminal {
 public:
  Console* con = nullptr;
  std::vector<HandOver> hand_overs;
  std::optional<KeyData> child_keys;

  void suspend(const ScreenView&) override {
    hand_overs.push_back({screen_text(*con), con->key_definitions(), con->cursor_visible(),
                          con->guide_line_visible(), con->cursor_screen(), con->window()});
  }
  void resume(const ScreenView&) override {
    if (child_keys) con->key_data_transfer(KeyTransfer::write, *child_keys);
  }
};

// Key definitions a user might have had before the program: F1 types "dir".
inline KeyData user_keys() {
  KeyData keys{};
  const int f1 = key_area_offset(kF1);
  keys[f1] = 'd';
  keys[f1 + 1] = 'i';
  keys[f1 + 2] = 'r';
  return keys;
}

// Sets an environment variable for the length of a test.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kit::test
