// The console: escape-sequence bytes, the interpreter, both output paths, the
// text window, double-byte cells, save/restore and the keyboard queue.
#include <gtest/gtest.h>

#include "common/console/frames.hpp"
#include "common/text/sjis.hpp"
#include "tests/rig.hpp"

using kit::test::Rig;

namespace {

// Writes bytes as two-digit hex with blanks between, so that control bytes can be read in a
// failure message.
std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (char c : s) {
    // Without the cast a byte such as 0x8A would be sign-extended where char is signed and print
    // as FFFFFF8A. The buffer just holds two digits, the blank and the terminating zero.
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<uint8_t>(c));
    out += buf;
  }
  // Drops the last separator; pop_back on an empty string would be undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// A line of the screen with trailing blanks removed.
std::string trimmed(const Rig& r, int y) {
  // The line comes back as UTF-8, where a blank byte is never part of a longer character, so
  // cutting bytes off the end is harmless.
  std::string s = r.line(y);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

TEST(ConsoleSequences, ExactBytes) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {kit::format_set_colour(3, 7), "1B 5B 03 07 6D"},
      {kit::format_set_colour(4, 7), "1B 5B 04 07 6D"},
      {kit::format_set_colour(3, 1), "1B 5B 03 01 6D"},
      {kit::format_cursor_to(73, 22), "1B 5B 32 32 3B 37 33 48"},
      {kit::format_cursor_to(1, 1), "1B 5B 31 3B 31 48"},
      {std::string(kit::kCursorHide), "1B 5B 3E 35 68"},
      {std::string(kit::kCursorShow), "1B 5B 3E 35 6C"},
      {std::string(kit::kGuideLineHide), "1B 5B 3E 31 68"},
      {std::string(kit::kGuideLineShow), "1B 5B 3E 31 6C"},
      {std::string(kit::kEditorReverse), "1B 5B 34 07 6D"},
      {std::string(kit::kEditorNormal), "1B 5B 33 07 6D"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(c.got), c.want);
}

// The tap shows what was sent, and the checks after it show that the console also obeyed those
// same bytes.
TEST(ConsoleSequences, OperationsSendTheirBytesThroughTheStream) {
  Rig r;
  std::string tap;
  r.con.set_stream_tap(&tap);
  r.con.cursor_to(73, 22);
  r.con.set_colour(4, 7);
  r.con.cursor_hide();
  EXPECT_EQ(hex(tap), "1B 5B 32 32 3B 37 33 48 1B 5B 04 07 6D 1B 5B 3E 35 68");
  EXPECT_EQ(r.con.cursor_screen(), (kit::Pos{73, 22}));
  EXPECT_EQ(r.con.stream_attr(), kit::kReverseWhite);
  EXPECT_FALSE(r.con.cursor_visible());
}

TEST(ConsoleInterpreter, ColourFormsAndSwallowedSequences) {
  struct Case {
    std::string_view bytes;
    uint8_t attr;
  } cases[] = {
      {"\x1b[\x03\x07m", kit::kNormalWhite}, {"\x1b[\x04\x07m", kit::kReverseWhite},
      {"\x1b[\x03\x01m", kit::make_attr(3, 1)}, {"\x1b[\x03\x04m", kit::make_attr(3, 4)},
      {"\x1b[4\x07m", kit::kReverseWhite},   {"\x1b[3\x07m", kit::kNormalWhite},
      {"\x1b[31m", kit::make_attr(3, 1)},    {"\x1b[47m", kit::kReverseWhite},
      {"\x1b[0m", kit::kNormalWhite},        {"\x1b[m", kit::kNormalWhite},
  };
  for (const auto& c : cases) {
    Rig r;
    // No row expects this colour, so a sequence that was swallowed without effect would fail.
    r.con.set_colour(3, 2);
    r.con.cursor_to(1, 1);
    r.con.write_text(c.bytes);
    // The colour shows only in a cell written after the sequence, and the A must stand alone in
    // column 1, so no byte of the sequence was printed.
    r.con.write_text("A");
    EXPECT_EQ(r.con.cell(1, 1).attr, c.attr) << hex(c.bytes);
    EXPECT_EQ(trimmed(r, 1), "A") << hex(c.bytes);
  }
  // Unknown sequences leave no trace on the screen.
  Rig r;
  r.con.cursor_to(1, 1);
  // The literal is broken before 7e because \x takes every hex digit that follows it; joined, the
  // escape would run on into "7e".
  r.con.write_text("a\x1b[?25lb\x1b[>9hc\x1b[12;34Zd\x1b" "7e\x1b[\x05\x07mf");
  EXPECT_EQ(trimmed(r, 1), "abcdef");
  // Hiding the cursor takes ESC [ > 5 h; the ESC [ ? 25 l sent above must not do it.
  EXPECT_TRUE(r.con.cursor_visible());
}

TEST(ConsoleInterpreter, SequenceSplitAcrossWrites) {
  Rig r;
  r.con.write_text("\x1b[1");
  r.con.write_text("0;2");
  r.con.write_text("0HX");
  EXPECT_EQ(r.con.cell(20, 10).ch, 'X');
}

// After Z the cursor still reports column 80; the wrap waits for the next character. Scrolling at
// once would make it impossible to fill the whole screen.
TEST(ConsoleOutput, LastCellOfTheScreenDoesNotScroll) {
  Rig r;
  r.con.cursor_to(1, 1);
  r.con.write_text("top");
  r.con.cursor_to(80, 25);
  r.con.write_text("Z");
  EXPECT_EQ(trimmed(r, 1), "top");
  EXPECT_EQ(r.con.cell(80, 25).ch, 'Z');
  EXPECT_EQ(r.con.cursor_position(), (kit::Pos{80, 25}));
  // The next character wraps and scrolls.
  r.con.write_text("Y");
  EXPECT_EQ(trimmed(r, 24).back(), 'Z');
  EXPECT_EQ(r.con.cell(1, 25).ch, 'Y');
}

TEST(ConsoleOutput, DirectOutputWrapsAndScrollsInsideTheWindow) {
  Rig r;
  r.con.cursor_to(1, 5);
  r.con.write_text("outside");
  // Setting a window also moves the cursor to its top left corner: "outside" left it in column 8,
  // yet the text below starts in column 4.
  r.con.text_window(4, 5, 8, 6);
  r.con.direct_write("abcdefghijklm");
  // The window is 5 columns by 2 lines: "abcde" scrolled away.
  EXPECT_EQ(r.line(5).substr(0, 9), "outfghij ");
  EXPECT_EQ(r.line(6).substr(0, 9), "   klm   ");
  EXPECT_EQ(r.con.cursor_position(), (kit::Pos{4, 2}));
  // Control bytes: CR to the window's left edge, tab to a multiple of eight.
  r.con.text_window(1, 1, 80, 25);
  r.con.cursor_to(1, 10);
  // The tab goes from column 3 to column 9, where c lands. X replaces a after the CR, and the LF
  // keeps the column, so Y comes in column 2 of the next line.
  r.con.direct_write("ab\tc\rX\nY");
  EXPECT_EQ(trimmed(r, 10), "Xb      c");
  EXPECT_EQ(r.con.cell(2, 11).ch, 'Y');
}

// The two output paths keep separate colours but share the cursor: d, s and r land in columns 1, 2
// and 3.
TEST(ConsoleOutput, DirectOutputIgnoresTheStreamColour) {
  Rig r;
  r.con.set_colour(3, 1);
  r.con.cursor_to(1, 1);
  r.con.direct_write("d");
  r.con.write_text("s");
  r.con.direct_reverse(true);
  r.con.direct_write("r");
  EXPECT_EQ(r.attrs().substr(0, 3), ".1#");
}

TEST(ConsoleCells, DoubleByteCharactersStayWhole) {
  Rig r;
  const std::string kanji = kit::sj("漢");
  // A pair written in two pieces is still one character.
  r.con.cursor_to(1, 1);
  // A lead byte has to be held back until the next write decides whether it begins a pair.
  r.con.write_text(kanji.substr(0, 1));
  r.con.write_text(kanji.substr(1));
  EXPECT_EQ(r.con.cell(1, 1).part, kit::CellPart::lead);
  EXPECT_EQ(r.con.cell(2, 1).part, kit::CellPart::trail);
  EXPECT_EQ(r.con.cursor_screen(), (kit::Pos{3, 1}));
  // Overwriting the trail half blanks the lead half.
  r.con.cursor_to(2, 1);
  r.con.write_text("x");
  EXPECT_EQ(trimmed(r, 1), " x");
  // A lead byte in the last column moves the character to the next line.
  r.con.cursor_to(80, 3);
  r.con.write_text(kanji + "y");
  // The pair needs two cells and only one is left, so column 80 stays blank.
  EXPECT_EQ(r.con.cell(80, 3).ch, ' ');
  EXPECT_EQ(trimmed(r, 4), "漢y");
  // A lead byte followed by a non-trail byte stands alone.
  r.con.cursor_to(1, 6);
  // The blank is 0x20, below the lowest trail byte 0x40.
  r.con.write_text("\x82 ");
  EXPECT_EQ(r.con.cell(1, 6).part, kit::CellPart::single);
  EXPECT_EQ(trimmed(r, 6), "?");
}

TEST(ConsoleCells, WindowLineOperationsAndClear) {
  Rig r;
  for (int y = 1; y <= 6; ++y) {
    r.con.cursor_to(1, y);
    r.con.write_text(std::string(1, static_cast<char>('0' + y)) + "-line");
  }
  r.con.text_window(1, 2, 3, 5);
  r.con.window_goto(1, 2);  // screen line 3
  r.con.window_delete_line();
  EXPECT_EQ(r.line(3).substr(0, 6), "4-line");
  EXPECT_EQ(r.line(4).substr(0, 6), "5-line");
  EXPECT_EQ(r.line(5).substr(0, 6), "   ine");
  EXPECT_EQ(r.line(6).substr(0, 6), "6-line");
  r.con.window_goto(1, 1);
  r.con.window_insert_line();
  EXPECT_EQ(r.line(2).substr(0, 6), "   ine");
  EXPECT_EQ(r.line(3).substr(0, 6), "2-line");
  r.con.window_clear();
  EXPECT_EQ(r.line(3).substr(0, 6), "   ine");
  EXPECT_EQ(r.con.cursor_position(), (kit::Pos{1, 1}));
  // Impossible windows and positions outside the window change nothing.
  r.con.text_window(5, 5, 4, 6);
  // The window is three columns wide, so column 4 is refused; the window before it had its left
  // edge right of its right edge.
  r.con.window_goto(4, 1);
  EXPECT_EQ(r.con.window(), (kit::Rect{1, 2, 3, 5}));
  EXPECT_EQ(r.con.cursor_position(), (kit::Pos{1, 1}));
}

// The window starts at the second half of the first character. Scrolling would carry that half up
// alone and leave its lead behind, so both must become single cells, while the other two
// characters move whole.
TEST(ConsoleCells, ScrollingCutsDoubleByteCharactersCleanly) {
  Rig r;
  r.con.cursor_to(1, 2);
  r.con.write_text(kit::sj("あいう"));
  r.con.text_window(2, 1, 80, 2);  // left edge through the first character
  r.con.window_goto(1, 1);
  r.con.window_delete_line();
  EXPECT_EQ(r.con.cell(1, 2).part, kit::CellPart::single);
  EXPECT_EQ(r.con.cell(1, 1).part, kit::CellPart::single);
  for (int x = 1; x <= 80; ++x) {
    auto p = r.con.cell(x, 1).part;
    if (p == kit::CellPart::lead) {
      EXPECT_EQ(r.con.cell(x + 1, 1).part, kit::CellPart::trail);
    }
    if (p == kit::CellPart::trail) {
      EXPECT_EQ(r.con.cell(x - 1, 1).part, kit::CellPart::lead);
    }
  }
}

TEST(ConsoleFrames, WideNarrowAndLowerScreen) {
  Rig r;
  for (int y = 1; y <= 25; ++y) {
    r.con.cursor_to(1, y);
    r.con.write_text(std::string(80, static_cast<char>('a' + y % 26)));
  }
  kit::draw_wide_frame(r.con, 19, 25);
  std::string top = "┌";
  for (int i = 0; i < 77; ++i) top += "─";
  EXPECT_EQ(r.line(19), top + "─┐");
  EXPECT_EQ(r.line(20), "│ " + std::string(76, ' ') + " │");
  // The corner takes three bytes in UTF-8, hence the length of 3 for a single column.
  EXPECT_EQ(r.line(25).substr(0, 3), "└");
  EXPECT_EQ(r.line(18), std::string(80, 's'));  // nothing scrolled
  kit::draw_narrow_frame(r.con, 4, 8);
  // Counted from the end because the frame's characters take several bytes each; the last 26
  // columns lie outside the narrow frame.
  EXPECT_EQ(r.line(5).substr(r.line(5).size() - 26), std::string(26, 'f'));
  kit::clear_lower_screen(r.con);
  EXPECT_EQ(r.line(3), std::string(80, 'd'));
  for (int y = 4; y <= 25; ++y) EXPECT_EQ(r.line(y), std::string(80, ' ')) << y;
}

TEST(ConsoleSaveRestore, GivesBackCellsAndColours) {
  Rig r;
  r.con.set_colour(4, 7);
  r.con.cursor_to(10, 10);
  r.con.write_text(kit::sj("項目"));
  kit::ScreenSave saved;
  r.con.save_screen(saved);
  const std::string text = r.text(), attrs = r.attrs();
  r.con.set_colour(3, 7);
  // Starts on the second half of the first saved character, so restoring has to rebuild a split
  // pair.
  r.con.cursor_to(11, 10);
  r.con.write_text("xyz");
  kit::draw_wide_frame(r.con, 1, 25);
  r.con.restore_screen(saved);
  EXPECT_EQ(r.text(), text);
  EXPECT_EQ(r.attrs(), attrs);
}

TEST(Keyboard, SpecialKeysDeliverBothBytesAndFlushDropsTheSecond) {
  Rig r("<Right><PgDn><F9><End>");
  auto table = kit::tav_key_table();
  // The script names keys, not bytes; the bytes come from the definitions in force, so the table
  // must be installed before the first read.
  r.con.key_data_transfer(kit::KeyTransfer::write, table);
  EXPECT_EQ(r.con.read_key(), 0xE7);
  EXPECT_EQ(r.con.read_key(), 0x3C);
  EXPECT_EQ(r.con.read_key(), 0xE1);
  EXPECT_EQ(r.con.read_key(), '6');
  EXPECT_EQ(r.con.read_key(), 0xF4);
  // The second byte of F9 is already waiting here. If it survived, the next read would take it for
  // a key of its own.
  r.con.flush_keys();
  EXPECT_EQ(r.con.read_key(), 0xEA) << "F9's second byte was flushed";
  EXPECT_EQ(r.con.read_key(), 0x3F);
  EXPECT_THROW(r.con.read_key(), kit::ScriptExhausted);
}

TEST(Keyboard, ZebCodesAndSavedDefinitions) {
  Rig r("<F9><F10><Up>");
  kit::KeyData saved;
  // The old definitions must be read before the write below replaces them.
  r.con.key_data_transfer(kit::KeyTransfer::read, saved);
  auto table = kit::zeb_key_table();
  r.con.key_data_transfer(kit::KeyTransfer::write, table);
  EXPECT_EQ(r.con.read_key(), 0xF5);
  EXPECT_EQ(r.con.read_key(), 0x6A);
  EXPECT_EQ(r.con.read_key(), 0xFF);
  EXPECT_EQ(r.con.read_key(), 0x6B);
  r.con.key_data_transfer(kit::KeyTransfer::write, saved);
  EXPECT_EQ(r.con.key_definitions(), saved);
  // With the user's (empty) definitions back, the key delivers nothing of ours.
  EXPECT_THROW(r.con.read_key(), kit::ScriptExhausted);
}

// A code is two bytes closed by a zero: offset 0 holds E1 36, the pair PgDn delivered above.
TEST(Keyboard, TableLayout) {
  auto t = kit::tav_key_table();
  EXPECT_EQ(t[0], 0xE1);
  EXPECT_EQ(t[1], 0x36);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[60], 0xEB);
  EXPECT_EQ(t[66], 0xEC);
  EXPECT_EQ(t[67], 0x62);
  EXPECT_EQ(t[210], 0xF5);
  EXPECT_EQ(t[211], 0x6B);
  EXPECT_EQ(t[225], 0);
}

// The blank after c is the first key left, so flushing must go on until no key turns up, not just
// empty the queue once.
TEST(Keyboard, KeyArrivingDuringFlushIsDiscarded) {
  Rig r("<ahead>a<ahead>b<poll:1>c d");
  r.con.flush_keys();
  EXPECT_EQ(r.con.read_key(), ' ');
}

TEST(Keyboard, BreakEndsTheProgramWithItsStatus) {
  Rig r("<C-c>");
  r.con.set_break_status(1);
  try {
    r.con.read_key();
    FAIL() << "no exit";
  } catch (const kit::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
}

// One kanji takes two reads, lead byte first, while a half-width katakana is a single byte.
TEST(Keyboard, TypedUtf8ArrivesAsShiftJis) {
  Rig r("漢ｱ");
  EXPECT_EQ(r.con.read_key(), 0x8A);
  EXPECT_EQ(r.con.read_key(), 0xBF);
  EXPECT_EQ(r.con.read_key(), 0xB1);
}
