// A console on the headless backend, for screen tests.
#pragma once

#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/terminal/headless.hpp"

namespace kit::test {

struct Rig {
  HeadlessTerminal term;
  Console con{term};

  explicit Rig(std::string_view script = "") { term.add_script(script); }
  void keys(std::string_view script) { term.add_script(script); }
  std::string text() const { return screen_text(con); }
  std::string line(int y) const { return screen_line(con, y); }
  std::string attrs() const { return screen_attrs(con); }
};

// Joins lines with '\n': expected screens written one line per argument.
inline std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (auto l : ls) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

}  // namespace kit::test
