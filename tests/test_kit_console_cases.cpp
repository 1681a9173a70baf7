// The console cases of tests/console_cases/*.txt: bytes pushed into stream or
// direct output, text window operations, then the rows, cells, cursor and
// attributes they must leave. Each file is one case; new interpreter and
// window cases (and a fuzzer's finds) are added as files, not code.
//
// A case file holds one command a line; '#' starts a comment line. Numbers are
// decimal, coordinates from 1, x before y, in screen coordinates unless said.
// A string is written in double quotes with the escapes \xHH, \e (ESC), \n,
// \r, \t, \b, \a, \\ and \"; its other text is UTF-8, which push and direct
// turn into Shift-JIS.
//
//   push "bytes"            stream output (escape sequences interpreted)
//   direct "bytes"          direct output
//   reverse on|off          direct output's reverse flag
//   window L T R B          set the text window (cursor to its corner)
//   goto X Y                cursor within the text window
//   insert_line | delete_line | clear     the text window's operations
//   row Y "text"            line Y as shown in UTF-8, trailing blanks ignored
//   attrs Y "layer"         line Y of the attribute layer ('.' normal white,
//                           '#' reverse white, '0'-'6' a colour, 'A'-'G' it
//                           reversed), trailing '.' ignored
//   attr X Y normal|reverse [C]   one cell's attribute, colour C (default 7)
//   pen normal|reverse [C]        the stream output's attribute
//   half X Y single|lead|trail    which half of a character a cell holds (single: a whole one)
//   byte X Y HH             the byte a cell holds, in hex
//   cursor X Y              the cursor on the screen
//   position X Y            the cursor within the text window
//   visible cursor|guide on|off   the cursor and guide line switches
//
// After every command the model must be whole: each lead cell followed by its
// trail, each trail preceded by its lead, the cursor on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text/sjis.hpp"
#include "tests/case_script.hpp"
#include "tests/rig.hpp"

using kit::test::decode;
using kit::test::hex_digit;
using kit::test::Rig;
using kit::test::Token;
using kit::test::tokens;

namespace {

std::string rtrim_of(std::string s, char c) {
  while (!s.empty() && s.back() == c) s.pop_back();
  return s;
}

// The lines of a layer joined by '\n'.
std::string layer_line(const std::string& layer, int y) {
  std::stringstream s(layer);
  std::string line;
  for (int i = 1; i <= y && std::getline(s, line); ++i) {
  }
  return line;
}

// Runs one case file; every failed expectation names the file and line.
void run_case(const std::filesystem::path& file) {
  std::ifstream in(file);
  ASSERT_TRUE(in) << "cannot read " << file;
  Rig r;
  int expectations = 0;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = file.filename().string() + ":" + std::to_string(number);
    SCOPED_TRACE(where);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<Token> t;
    try {
      t = tokens(line);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    if (t[0].quoted) {
      ADD_FAILURE() << "a line starts with a command, not a string";
      continue;
    }
    const std::string& cmd = t[0].text;
    auto need = [&](size_t n) {
      if (t.size() != n) throw std::runtime_error(cmd + " takes " + std::to_string(n - 1) + " arguments");
    };
    auto num = [&](size_t i) {
      if (t[i].quoted) throw std::runtime_error("a number expected, a string found");
      size_t used = 0;
      int v = std::stoi(t[i].text, &used);
      if (used != t[i].text.size()) throw std::runtime_error("not a number: " + t[i].text);
      return v;
    };
    auto str = [&](size_t i, bool to_sjis) {
      if (!t[i].quoted) throw std::runtime_error("a quoted string expected: " + t[i].text);
      return decode(t[i].text, to_sjis);
    };
    auto on_off = [&](size_t i) {
      if (t[i].text != "on" && t[i].text != "off") throw std::runtime_error("on or off expected: " + t[i].text);
      return t[i].text == "on";
    };
    // "normal|reverse [C]" from token i on.
    auto attribute = [&](size_t i) {
      if (t.size() != i + 1 && t.size() != i + 2) throw std::runtime_error(cmd + ": normal|reverse [colour]");
      if (t[i].text != "normal" && t[i].text != "reverse") throw std::runtime_error("normal or reverse expected");
      int colour = t.size() == i + 2 ? num(i + 1) : 7;
      return kit::make_attr(t[i].text == "reverse" ? 4 : 3, colour);
    };
    auto cell_at = [&](size_t i) -> const kit::Cell& {
      int x = num(i), y = num(i + 1);
      if (x < 1 || x > kit::kColumns || y < 1 || y > kit::kLines) throw std::runtime_error("cell off the screen");
      return r.con.cell(x, y);
    };
    try {
      if (cmd == "push") {
        need(2);
        r.con.write_text(str(1, true));
      } else if (cmd == "direct") {
        need(2);
        r.con.direct_write(str(1, true));
      } else if (cmd == "reverse") {
        need(2);
        r.con.direct_reverse(on_off(1));
      } else if (cmd == "window") {
        need(5);
        r.con.text_window(num(1), num(2), num(3), num(4));
      } else if (cmd == "goto") {
        need(3);
        r.con.window_goto(num(1), num(2));
      } else if (cmd == "insert_line" || cmd == "delete_line" || cmd == "clear") {
        need(1);
        if (cmd == "insert_line") r.con.window_insert_line();
        else if (cmd == "delete_line") r.con.window_delete_line();
        else r.con.window_clear();
      } else if (cmd == "row") {
        need(3);
        ++expectations;
        int y = num(1);
        if (y < 1 || y > kit::kLines) throw std::runtime_error("row off the screen");
        EXPECT_EQ(rtrim_of(r.line(y), ' '), rtrim_of(str(2, false), ' '));
      } else if (cmd == "attrs") {
        need(3);
        ++expectations;
        int y = num(1);
        if (y < 1 || y > kit::kLines) throw std::runtime_error("row off the screen");
        EXPECT_EQ(rtrim_of(layer_line(r.attrs(), y), '.'), rtrim_of(str(2, false), '.'));
      } else if (cmd == "attr") {
        ++expectations;
        if (t.size() < 4) throw std::runtime_error("attr X Y normal|reverse [colour]");
        EXPECT_EQ(static_cast<int>(cell_at(1).attr), static_cast<int>(attribute(3)));
      } else if (cmd == "pen") {
        ++expectations;
        EXPECT_EQ(static_cast<int>(r.con.stream_attr()), static_cast<int>(attribute(1)));
      } else if (cmd == "half") {
        need(4);
        ++expectations;
        const std::string& want = t[3].text;
        if (want != "single" && want != "lead" && want != "trail") throw std::runtime_error("single, lead or trail");
        auto p = cell_at(1).part;
        EXPECT_EQ(p == kit::CellPart::single ? "single" : p == kit::CellPart::lead ? "lead" : "trail", want);
      } else if (cmd == "byte") {
        need(4);
        ++expectations;
        if (t[3].text.size() != 2) throw std::runtime_error("byte X Y HH");
        int want = hex_digit(t[3].text[0]) * 16 + hex_digit(t[3].text[1]);
        EXPECT_EQ(static_cast<int>(cell_at(1).ch), want);
      } else if (cmd == "cursor" || cmd == "position") {
        need(3);
        ++expectations;
        kit::Pos want{num(1), num(2)};
        kit::Pos got = cmd == "cursor" ? r.con.cursor_screen() : r.con.cursor_position();
        EXPECT_EQ(got.x, want.x) << cmd << " x";
        EXPECT_EQ(got.y, want.y) << cmd << " y";
      } else if (cmd == "visible") {
        need(3);
        ++expectations;
        if (t[1].text != "cursor" && t[1].text != "guide") throw std::runtime_error("cursor or guide expected");
        bool got = t[1].text == "cursor" ? r.con.cursor_visible() : r.con.guide_line_visible();
        EXPECT_EQ(got, on_off(2)) << t[1].text;
      } else {
        throw std::runtime_error("unknown command " + cmd);
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    for (int y = 1; y <= kit::kLines; ++y)
      for (int x = 1; x <= kit::kColumns; ++x) {
        auto p = r.con.cell(x, y).part;
        if (p == kit::CellPart::lead) {
          EXPECT_TRUE(x < kit::kColumns && r.con.cell(x + 1, y).part == kit::CellPart::trail) << "lone lead at " << x << "," << y;
        }
        if (p == kit::CellPart::trail) {
          EXPECT_TRUE(x > 1 && r.con.cell(x - 1, y).part == kit::CellPart::lead) << "lone trail at " << x << "," << y;
        }
      }
    kit::Pos c = r.con.cursor_screen();
    EXPECT_TRUE(c.x >= 1 && c.x <= kit::kColumns && c.y >= 1 && c.y <= kit::kLines) << "cursor off the screen";
  }
  EXPECT_GT(expectations, 0) << file << " expects nothing";
}

}  // namespace

TEST(ConsoleCases, EveryCaseFile) {
  const std::filesystem::path dir = TAVZEB_CONSOLE_CASES;
  const std::vector<std::filesystem::path> files = kit::test::case_files(dir);
  ASSERT_FALSE(files.empty()) << "no case files in " << dir;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    run_case(f);
  }
}
