// The screen tests in English: each screen of a case is drawn twice, with the
// design's texts and in English, on the headless backend. The English screen
// must be the one the table of expected screens holds
// (tests/english_screens/<program>.txt), and both must keep the same layout
// cell for cell: every frame piece in its place, every attribute (highlight
// bars, colours) and the cursor the same.
//
// The table: a line "== name" opens a case's screen, written as fenced()
// reads it (each line after a '|'). TAVZEB_WRITE_ENGLISH_SCREENS=1 writes
// the screens drawn into the table instead of comparing them (after a change
// of the English texts; read the result before committing it).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/headless/headless.hpp"
#include "tests/english.hpp"
#include "tests/fixtures.hpp"
#include "tests/rig.hpp"

namespace kit::test {

// A file with a fixed time, so that the selector's lines are the same on every run.
inline void write_dated(const TempDir& dir, const std::string& name, const std::string& bytes) {
  dir.write(name, bytes);
  struct tm t {};
  t.tm_year = 93, t.tm_mon = 4, t.tm_mday = 12, t.tm_hour = 10, t.tm_min = 20, t.tm_sec = 30;
  t.tm_isdst = -1;
  const timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
  utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0);
}

// The console as a case leaves it.
struct Snapshot {
  std::string text, attrs;
  std::vector<Cell> cells;
  Pos cursor;
  bool cursor_visible = false;
};

inline Snapshot snapshot(const ScreenView& view) {
  Snapshot s{screen_text(view), screen_attrs(view), {}, view.cursor_screen(), view.cursor_visible()};
  for (int y = 1; y <= kLines; ++y)
    for (int x = 1; x <= kColumns; ++x) s.cells.push_back(view.cell(x, y));
  return s;
}

// The headless backend keeping the console at every timed wait, so that a
// message that stays a while can be compared after it has gone.
class WaitRecorder : public HeadlessTerminal {
 public:
  void sleep_ms(const ScreenView& console, int ms) override {
    waits.push_back(snapshot(console));
    HeadlessTerminal::sleep_ms(console, ms);
  }
  std::vector<Snapshot> waits;
};

// The screen text in the table's form: trailing blanks removed.
inline std::string table_form(const std::string& text) {
  std::string out;
  for (const std::string& l : split_lines(text)) out += "|" + rtrim(l) + "\n";
  return out;
}

class ScreenTable {
 public:
  explicit ScreenTable(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string line, name;
    while (std::getline(in, line)) {
      if (line.rfind("== ", 0) == 0) {
        name = line.substr(3);
        order_.push_back(name);
        screens_[name];
      } else if (!name.empty() && !line.empty()) {
        screens_[name] += line + "\n";
      }
    }
  }
  static bool writing() {
    const char* w = std::getenv("TAVZEB_WRITE_ENGLISH_SCREENS");
    return w != nullptr && std::string(w) == "1";
  }
  // The expected screen of a case, as fenced() gives it; empty when the table has none.
  std::string expected(const std::string& name) const {
    auto it = screens_.find(name);
    return it == screens_.end() ? std::string() : fenced(it->second);
  }
  void put(const std::string& name, const std::string& text) {
    if (!screens_.count(name)) order_.push_back(name);
    screens_[name] = table_form(text);
    std::ofstream out(path_);
    for (const std::string& n : order_) out << "== " << n << "\n" << screens_[n];
  }

 private:
  std::string path_;
  std::vector<std::string> order_;
  std::map<std::string, std::string> screens_;
};

// The lines of a text, the empty ones at its end too.
inline std::vector<std::string> all_lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// A box piece's lead byte: its cells must hold the same piece in both languages.
inline bool box_piece(const Cell& c) { return c.part == CellPart::lead && c.ch == 0x86; }

// Compares the two drawings of one screen: the English one with the table,
// the layout of both cell for cell.
inline void expect_english_screen(ScreenTable& table, const std::string& name, const Snapshot& design,
                                  const Snapshot& english) {
  if (ScreenTable::writing()) {
    table.put(name, english.text);
  } else {
    const std::vector<std::string> shown = split_lines(english.text), expected = all_lines(table.expected(name));
    EXPECT_EQ(shown.size(), expected.size()) << "lines of the English screen of " << name << " in the table";
    for (size_t y = 0; y < shown.size() && y < expected.size(); ++y)
      EXPECT_EQ(rtrim(shown[y]), expected[y]) << "the English screen of " << name << ", line " << y + 1;
  }
  EXPECT_EQ(english.attrs, design.attrs) << "attributes of " << name;
  EXPECT_EQ(english.cursor, design.cursor) << "cursor of " << name;
  EXPECT_EQ(english.cursor_visible, design.cursor_visible) << "cursor of " << name;
  ASSERT_EQ(english.cells.size(), design.cells.size());
  for (size_t i = 0; i < design.cells.size(); ++i) {
    const bool piece = box_piece(design.cells[i]) || (i > 0 && box_piece(design.cells[i - 1]));
    if (piece || box_piece(english.cells[i])) {
      EXPECT_EQ(english.cells[i], design.cells[i])
          << name << ": frame piece at column " << i % kColumns + 1 << ", line " << i / kColumns + 1;
    }
  }
}

// The table of a program's English screens ("tav", "zeb"), read once.
inline ScreenTable& screen_table(const std::string& program) {
  static std::map<std::string, ScreenTable> tables;
  auto it = tables.find(program);
  if (it == tables.end())
    it = tables.emplace(program, ScreenTable(std::string(TAVZEB_ENGLISH_SCREENS) + "/" + program + ".txt")).first;
  return it->second;
}

// Runs a case of the program with the design's texts and in English, and
// compares the two drawings.
template <class Run>
void expect_case_in_english(const std::string& program, const std::string& name, Run run) {
  const Snapshot design = run();
  Snapshot english;
  {
    EnglishScreens in_english(program);
    english = run();
  }
  expect_english_screen(screen_table(program), name, design, english);
}

}  // namespace kit::test
