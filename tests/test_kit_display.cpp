// How cells look on a UTF-8 terminal, and the Shift-JIS conversions.
#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>

#include <string>
#include <vector>

#include "common/text/sjis.hpp"
#include "common/text/display.hpp"
#include "tests/rig.hpp"

namespace {

// The display columns a UTF-8 line takes.
int columns(const std::string& s) {
  int w = 0;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    w += kit::display_width(c);
    i += len;
  }
  return w;
}

}  // namespace

TEST(Display, EveryCellKeepsItsColumns) {
  struct Case {
    std::string bytes;  // written with direct output at (1,1)
    std::string shown;  // the first columns of line 1
  } cases[] = {
      {"AB", "AB"},
      {"\xB1\xDF", "ｱﾟ"},                          // half-width katakana, one column each
      {"\x86\xAE\x86\xA2\x86\xB2", "┌────┐"},       // box pieces: two columns each, frame closed
      {"\x86\xA4\x86\xC6\x86\xBE", "│ ─┤├─"},
      {"\x81\x60", "～"},                          // the shortening mark: one wide glyph, no blank
      {"\xF0\x40\xF9\xFC", "〓〓"},              // user-defined codes: stand-ins, not private use
      {"\x88\x9F", "亜"},                          // a kanji: one wide glyph
      {"\x87\x55", "Ⅱ "},                          // a narrow character keeps its two columns
      {"\x85\x40", "〓"},                          // an unassigned code: a wide stand-in
      {"\x80\xFD", "??"},                          // single bytes without a form
  };
  for (const auto& c : cases) {
    kit::test::Rig r;
    r.con.cursor_to(1, 1);
    r.con.direct_write(c.bytes);
    std::string line = r.line(1);
    EXPECT_EQ(line.substr(0, c.shown.size()), c.shown);
    EXPECT_EQ(columns(line), 80) << c.shown;
  }
}

// Every frame closes at its true edges, in the last column of the screen too:
// the pieces that close on the right draw their corner or side in their
// second cell, and a vertical piece takes the side of the corner above or
// below it (a lone one in columns 79 and 80 is a right side).
TEST(Display, FramesCloseAtTheirEdges) {
  const std::string tl = "\x86\xAE", tr = "\x86\xB2", bl = "\x86\xB6", br = "\x86\xBA", h = "\x86\xA2",
                    v = "\x86\xA4", lt = "\x86\xBE", rt = "\x86\xC6", tt = "\x86\xCE", bt = "\x86\xD6";
  struct Case {
    int x;
    std::vector<std::string> lines;  // direct output from column x of lines 1, 2, ...
    std::vector<std::string> shown;  // the same columns as shown
  } cases[] = {
      {1, {tl + h + tr, v + "  " + v, bl + h + br}, {"┌────┐", "│    │", "└────┘"}},
      {75, {tl + h + tr, v + "  " + v, lt + h + rt, v + "  " + v, bl + h + br},
       {"┌────┐", "│    │", "├────┤", "│    │", "└────┘"}},
      {1, {tl + tt + tr, v + v + v, bl + bt + br}, {"┌─┬──┐", "│ │  │", "└─┴──┘"}},
      {79, {v}, {" │"}},
      {1, {v}, {"│ "}},
  };
  for (const auto& c : cases) {
    kit::test::Rig r;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      r.con.cursor_to(c.x, static_cast<int>(i) + 1);
      r.con.direct_write(c.lines[i]);
    }
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const std::string line = r.line(static_cast<int>(i) + 1);
      std::string tail = line;
      int skip = c.x - 1;  // the columns before x are single blanks
      EXPECT_EQ(tail.substr(0, static_cast<size_t>(skip)), std::string(static_cast<size_t>(skip), ' '));
      EXPECT_EQ(tail.substr(static_cast<size_t>(skip), c.shown[i].size()), c.shown[i]) << "x " << c.x << " line " << i + 1;
    }
  }
}

TEST(Sjis, ConversionsStrictAndWithStandIns) {
  kit::SjisCodec codec;
  std::string out;
  EXPECT_TRUE(codec.to_sjis("ｶﾅ漢\\", out));
  EXPECT_EQ(out, "\xB6\xC5\x8A\xBF\\");
  EXPECT_FALSE(codec.to_sjis("a€b", out));
  EXPECT_EQ(kit::sj("a€b"), "a?b");
  EXPECT_FALSE(codec.to_utf8("\x85\x40", out));
  EXPECT_EQ(kit::utf8_from_sjis("x\x85\x40y"), "x?y");
  EXPECT_EQ(kit::utf8_from_sjis("\x83\x5C"), "ソ");  // a trail byte that is a backslash
  std::string one;
  EXPECT_TRUE(kit::sjis_from_codepoint(U'漢', one));
  EXPECT_EQ(one, "\x8A\xBF");
  EXPECT_FALSE(kit::sjis_from_codepoint(U'€', one));
}

// The columns a code point takes as the C library counts it: wcwidth under
// a UTF-8 character type, asked here directly. The programs define no
// wcwidth of their own, so this is the library's table, an oracle apart
// from display_width's.
int library_columns(char32_t c) {
  static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!ctype) return -1;
  const locale_t old = uselocale(ctype);
  const int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(old);
  return w;
}

// The width a terminal of the given kind draws c in: the library's count,
// with East Asian ambiguous-width characters two columns in the wide kind.
int terminal_columns(char32_t c, bool wide) {
  const int w = library_columns(c);
  return wide && w == 1 && kit::is_ambiguous(c) ? 2 : w;
}

// One width function for both backends: every double-byte code the console
// can hold, and every single byte, is drawn in glyphs that take exactly the
// cells' columns, by our own count and by the C library's, so the real
// terminal's columns never drift from the headless snapshots. In both kinds
// of terminal: where ambiguous-width characters are two columns wide a box
// piece or a symbol is one glyph over its two cells, and a single-byte cell
// never holds an ambiguous-width glyph.
TEST(Display, EveryCodeTakesItsColumnsAsTheLibraryCountsThem) {
  if (library_columns(U'亜') != 2) GTEST_SKIP() << "no C.UTF-8 character type here";
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide kind" : "narrow kind");
    kit::CellDisplay display(wide);
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!kit::is_lead_byte(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!kit::is_trail_byte(static_cast<uint8_t>(trail))) continue;
        const kit::Glyph g = display.pair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
        const int columns = terminal_columns(g.first, wide) + (g.second ? terminal_columns(g.second, wide) : 0);
        ASSERT_EQ(columns, 2) << std::hex << lead << trail;
        ASSERT_EQ(kit::display_width(g.first, wide) + (g.second ? kit::display_width(g.second, wide) : 0), 2);
        if (wide && kit::is_ambiguous(g.first)) {
          ASSERT_EQ(g.second, 0u) << std::hex << lead << trail;
        }
        ++checked;
      }
    }
    EXPECT_EQ(checked, 60 * 188);
    for (int b = 0; b < 256; ++b) {
      const kit::Glyph g = display.single(static_cast<uint8_t>(b));
      EXPECT_EQ(library_columns(g.first), 1) << b;
      EXPECT_FALSE(kit::is_ambiguous(g.first)) << b;
      EXPECT_EQ(g.second, 0u);
    }
    // A frame line: one glyph per piece in the wide kind, two in the narrow.
    kit::test::Rig r;
    r.con.cursor_to(1, 1);
    r.con.direct_write("\x86\xAE\x86\xA2\x86\xB2");
    const std::string line = display.line_utf8(r.con, 1);
    EXPECT_TRUE(line.starts_with(wide ? "┌─┐" : "┌────┐")) << line;
  }
}
