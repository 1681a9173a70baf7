// The renderer: what bytes bring a terminal from the screen it was last sent
// to the console's cells. It keeps what it sent (a code point, look and
// width per cell), compares the screen with it, and sends only the glyphs
// that differ, with the cursor placed by absolute addressing (cup) wherever
// it cannot be sure where the terminal's cursor is:
//   - after every glyph whose width terminals disagree on (East Asian
//     ambiguous, and any wide glyph next to one), so that a terminal drawing
//     it wider or narrower than we count shifts nothing after it;
//   - after the last column (terminals differ in their pending wrap).
// It erases by writing blanks, or with EL (clear to end of line) on a line
// that holds no wide glyph before or after; never with ECH or EL1, which
// terminals mishandle on lines with wide characters. A glyph that overlaps
// half of a wide glyph on the screen is drawn together with all of it.
// No I/O: the caller writes the bytes, once per frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console/terminal.hpp"
#include "common/text/display.hpp"
#include "common/text/encoding.hpp"

namespace kit {

// The terminal's control strings, read once from its terminfo entry (or made
// for a test). An empty string is a capability the terminal lacks.
struct TerminalCaps {
  std::string clear_screen;      // clear: erase all, cursor home
  std::string clear_to_eol;      // el
  std::string exit_attributes;   // sgr0
  std::string reverse;           // rev
  std::array<std::string, 8> foreground;  // setaf 0-7; empty without colours
  std::string cursor_normal;     // cnorm
  std::string cursor_invisible;  // civis
  std::string enter_screen;      // smcup: the alternate screen
  std::string leave_screen;      // rmcup
  std::string keypad_xmit;       // smkx: keys send the strings terminfo lists
  std::string keypad_local;      // rmkx
  // cup for every cell of the console, (y - 1) * kColumns + (x - 1).
  std::vector<std::string> cursor_address;
  // Writing the last column of the terminal's last line scrolls it (am
  // without xenl).
  bool last_cell_scrolls = false;

  const std::string& cup(int x, int y) const {
    return cursor_address[static_cast<size_t>((y - 1) * kColumns + (x - 1))];
  }
  // The strings of an ANSI terminal such as xterm (tests and benchmarks).
  static TerminalCaps ansi();
};

class Renderer {
 public:
  // ambiguous_wide: the kind of terminal (the start-up question's answer).
  Renderer(const TerminalCaps& caps, TextEncoding encoding, std::string codeset, bool ambiguous_wide);

  void set_ambiguous_wide(bool wide);
  bool ambiguous_wide() const { return display_.ambiguous_wide(); }
  // The terminal's contents are unknown (start, resize, back from a stop or
  // a child): the next frame clears it and draws everything.
  void invalidate() { full_ = true; }
  // Whether writing the bottom-right cell of the console would scroll the
  // terminal (am without xenl, on a terminal exactly the console's size).
  void set_last_cell_scrolls(bool scrolls) { last_cell_scrolls_ = scrolls; }

  // Appends the bytes of one frame: the changed glyphs, the cursor in place,
  // shown or hidden.
  void frame(const ScreenView& screen, std::string& out);
  // Appends a cleared screen with text at its top left and the cursor hidden
  // (the notice on a terminal too small); the next frame redraws everything.
  void notice(std::string_view text, std::string& out);
  // The terminal was given back (the session reset attributes and cursor):
  // nothing of what was sent is known any more.
  void forget();

  // Line y of the screen as the terminal shows it, in its encoding (text a
  // program printed before it ever took the terminal over).
  std::string line_text(const ScreenView& screen, int y);

 private:
  // What a cell of the terminal shows: the code point of the glyph that
  // starts there (0 for the right half of a wide glyph), its look (colour
  // bits and the reverse bit), and its columns (1, 2, or 0 for a right half).
  struct Shown {
    char32_t ch = U' ';
    uint8_t look = kNormalWhite;
    uint8_t cols = 1;
    bool operator==(const Shown&) const = default;
  };
  using Row = std::array<Shown, kColumns>;

  void build_row(const ScreenView& screen, int y, Row& row);
  void put_glyph(Row& row, int x, char32_t ch, uint8_t look, int cols);
  bool encodable(char32_t ch);
  void draw_row(int y, const Row& want);
  void write_glyph(int x, int y, const Row& want);
  void move_to(int x, int y);
  void set_look(uint8_t look);
  bool untrusted(const Row& row, int x) const;
  bool converter_ambiguous(char32_t ch) const;

  const TerminalCaps& caps_;
  CellDisplay display_;
  CharEncoder encoder_;
  bool fixed_widths_;
  bool full_ = true;
  bool last_cell_scrolls_ = false;
  std::string* out_ = nullptr;

  std::array<Row, kLines> shown_{};
  std::array<Cell, kColumns * kLines> model_{};  // the cells the shown rows were made from
  Pos cursor_{};
  bool cursor_known_ = false;
  int cursor_state_ = -1;  // 1 shown, 0 hidden, -1 not yet told
  uint8_t pen_ = kNormalWhite;
  bool pen_known_ = false;
};

}  // namespace kit
