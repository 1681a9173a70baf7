// A console on the headless backend, for screen tests.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/headless/headless.hpp"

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

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// An expected screen written in a test: each line starts with '|' (so leading
// blanks show), the text of the line after it; trailing blanks do not count
// and empty lines of the literal are skipped.
inline std::string fenced(std::string_view literal) {
  std::string out;
  bool first = true;
  for (const std::string& l : split_lines(std::string(literal))) {
    if (l.empty()) continue;
    if (l[0] != '|') throw std::invalid_argument("expected screen line without '|': " + l);
    if (!first) out += '\n';
    out += rtrim(l.substr(1));
    first = false;
  }
  return out;
}

}  // namespace kit::test
