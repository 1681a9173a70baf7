// The console: an 80 x 25 cell model of the PC-98 text screen with its text
// window, shared cursor, stream output through the escape-sequence interpreter
// (interpreter.hpp, which edits the model through StreamEdits), direct output,
// screen save/restore, and the keyboard with its programmable key
// definitions. The cell model is the truth; a Terminal backend shows it and
// supplies the keys.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "common/text/cells.hpp"
#include "common/console/interpreter.hpp"
#include "common/console/keyboard.hpp"
#include "common/console/terminal.hpp"

namespace kit {


// The copy of all 2000 cells that save_screen and restore_screen use.
struct ScreenSave {
  std::array<Cell, kColumns * kLines> cells{};
};

// Thrown to end the program at once (break, SIGTERM, SIGHUP, a fatal error).
// main catches it after the terminal has been given back and prints the
// message, if any, on stderr.
struct ProgramExit {
  int status = 1;
  std::string message;
};

// The escape sequences of the console, byte for byte.
std::string format_cursor_to(int x, int y);
std::string format_set_colour(int mode, int colour);
inline constexpr std::string_view kCursorHide = "\x1b[>5h";
inline constexpr std::string_view kCursorShow = "\x1b[>5l";
inline constexpr std::string_view kGuideLineHide = "\x1b[>1h";
inline constexpr std::string_view kGuideLineShow = "\x1b[>1l";
// The editor's own reverse and normal white: ESC '[' '4' 0x07 'm' and ESC '[' '3' 0x07 'm'.
inline constexpr std::string_view kEditorReverse = "\x1b[4\x07m";
inline constexpr std::string_view kEditorNormal = "\x1b[3\x07m";

class Console : private StreamEdits {
 public:
  explicit Console(Terminal& terminal);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Stream output: the bytes go through the escape-sequence interpreter.
  void write_text(std::string_view bytes);
  void cursor_to(int x, int y);
  void cursor_hide();
  void cursor_show();
  void guide_line_hide();
  void guide_line_show();
  void set_colour(int mode, int colour);

  // Direct output: cells written at the cursor in normal white (or reverse
  // white while the reverse flag is on), wrapping and scrolling in the window.
  void direct_write(std::string_view bytes);
  void direct_reverse(bool on);

  // Text window.
  void text_window(int left, int top, int right, int bottom);
  void window_goto(int x, int y);
  Pos cursor_position() const;  // within the text window, from 1
  void window_clear();
  void window_delete_line();
  void window_insert_line();

  void save_screen(ScreenSave& buffer) const;
  void restore_screen(const ScreenSave& buffer);
  // After something was drawn over the rectangle r of the screen saved in
  // `under`: a double-byte character of `under` that r's left or right edge
  // cuts keeps its half outside r (which the drawing blanked), as the
  // console's own cells do, so that everything around r stays visible.
  void keep_cut_halves(const ScreenSave& under, const Rect& r);

  // Keyboard.
  int read_key();
  // Inline: called once per 16-byte row of a long walk. While the backend's
  // flags say nothing happened, it answers without calling the backend.
  bool key_pending() {
    if (!queue_.empty()) return true;
    if (flags_ && flags_->attention.load(std::memory_order_relaxed) == 0) return false;
    return poll_terminal();
  }
  void flush_keys();
  void key_data_transfer(KeyTransfer direction, KeyData& buffer);
  // Queues bytes as if typed (used by backends and tests).
  void queue_bytes(std::string_view bytes);

  // A timed wait ("two seconds") through the backend's clock.
  void wait_ms(int ms);
  // Shows the model now (the backends also do this on their own).
  void render();
  // Whether the backend would show a frame now (always on the headless backend).
  bool frame_due() {
    if (flags_) return flags_->frame.load(std::memory_order_relaxed) != 0;
    return terminal_frame_due();
  }
  // The exit status a break (Ctrl-C, STOP) ends the program with.
  void set_break_status(int status) { break_status_ = status; }

  // The model, for backends and tests. A backend sees it through a
  // ScreenView; a Console converts to one where a view is asked for.
  ScreenView view() const { return ScreenView(cells_, cursor_, cursor_visible_, generation_); }
  operator ScreenView() const { return view(); }
  const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
  const std::array<Cell, kColumns * kLines>& cells() const { return cells_; }
  Pos cursor_screen() const { return cursor_; }
  Rect window() const { return window_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool guide_line_visible() const { return guide_line_visible_; }
  uint8_t stream_attr() const { return stream_attr_; }
  // Bumped by every change of the cells or the cursor; backends compare it.
  uint64_t generation() const { return generation_; }
  const KeyData& key_definitions() const { return definitions_; }
  Terminal& terminal() { return terminal_; }
  // Every stream byte is appended to *tap while it is set (tests).
  void set_stream_tap(std::string* tap) { tap_ = tap; }

 private:
  enum class Path { stream, direct };
  static int index(int x, int y) { return (y - 1) * kColumns + (x - 1); }

  // The edits of stream output (StreamEdits), made by interpreter_.
  void put(uint8_t b) override;
  void move(Pos to) override;
  void erase(const Rect& r) override;
  void scroll(const Rect& r, int n) override;
  void set_pen(uint8_t attr) override { stream_attr_ = attr; }
  void set_flag(ConsoleFlag flag, bool on) override;
  Pos cursor() const override { return cursor_; }
  uint8_t pen() const override { return stream_attr_; }
  void end_run();

  void put_char(Path path, uint8_t b);
  void put_cell(int x, int y, uint8_t ch, uint8_t attr, CellPart part);
  void advance(Path path);
  void line_feed(Path path);
  Rect wrap_rect(Path path) const;
  void scroll_rect(const Rect& r, int n);
  void blank_rect(const Rect& r);
  void mend_edges(const Rect& r);
  void take_event_from(const InputEvent& ev);
  bool poll_terminal();
  bool terminal_frame_due();
  void touch() { ++generation_; }

  Terminal& terminal_;
  const TerminalFlags* flags_;  // the backend's, or null
  std::array<Cell, kColumns * kLines> cells_{};
  Rect window_{};
  Pos cursor_{};
  bool wrap_pending_ = false;  // last column written, wrap on the next character
  uint8_t stream_attr_ = kNormalWhite;
  bool direct_reverse_ = false;
  bool cursor_visible_ = true;
  bool guide_line_visible_ = true;
  uint64_t generation_ = 1;

  // A lone lead byte just written: the next byte may complete the pair.
  bool lead_open_ = false;
  Pos lead_pos_{};
  Path lead_path_ = Path::stream;

  Interpreter interpreter_{*this};

  KeyData definitions_{};
  std::deque<uint8_t> queue_;
  int break_status_ = 1;
  std::string* tap_ = nullptr;
};

}  // namespace kit
