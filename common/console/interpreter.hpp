// The escape-sequence interpreter of stream output, apart from the cell model
// (as libvterm's parser is apart from its state). It reads the bytes of stream
// output and drives the model only through the few edits of StreamEdits, so
// its cases can be written as data (tests/console_cases/).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/cells.hpp"

namespace kit {

// The switches that stream output can turn on and off.
enum class ConsoleFlag : uint8_t { cursor_visible, guide_line_visible };

// The edits the interpreter makes on the model, in screen coordinates. Every
// edit but put and set_pen ends the current run of characters: a pending wrap
// is dropped and a lone lead byte no longer pairs with the next byte.
class StreamEdits {
 public:
  // A printable byte at the cursor in the pen's attribute; the model wraps
  // (deferred at the last column), pairs double-byte characters and scrolls.
  virtual void put(uint8_t b) = 0;
  // The cursor to a position on the screen.
  virtual void move(Pos to) = 0;
  // Blanks a rectangle.
  virtual void erase(const Rect& r) = 0;
  // The lines of r move up by n (down by -n when n is negative); the lines
  // left behind are blank.
  virtual void scroll(const Rect& r, int n) = 0;
  virtual void set_pen(uint8_t attr) = 0;
  virtual void set_flag(ConsoleFlag flag, bool on) = 0;

  virtual Pos cursor() const = 0;
  virtual uint8_t pen() const = 0;

 protected:
  ~StreamEdits() = default;
};

class Interpreter {
 public:
  explicit Interpreter(StreamEdits& edits) : edits_(edits) {}
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Feeds stream bytes; a sequence may be split across calls.
  void feed(std::string_view bytes) {
    for (char c : bytes) byte(static_cast<uint8_t>(c));
  }
  void byte(uint8_t b);

 private:
  void control(uint8_t b);
  void line_feed();
  void escape_byte(uint8_t b);
  void dispatch_csi(uint8_t final_byte);

  // One handler per CSI final byte, named after the sequence it handles.
  void csi_cursor_position(uint8_t final_byte);
  void csi_set_reset_mode(uint8_t final_byte);
  void csi_select_colour(uint8_t final_byte);
  void csi_erase_display(uint8_t final_byte);
  void csi_erase_line(uint8_t final_byte);
  void csi_cursor_move(uint8_t final_byte);

  struct CsiHandler {
    uint8_t final_byte;
    void (Interpreter::*run)(uint8_t final_byte);
  };
  static const CsiHandler kCsiTable[];

  StreamEdits& edits_;
  enum class State { ground, esc, csi };
  State state_ = State::ground;
  std::string params_;  // the bytes between ESC '[' and the final byte
  bool overlong_ = false;  // more parameter bytes came than are kept: the sequence does nothing
};

}  // namespace kit
