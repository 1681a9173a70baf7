// The escape interpreter alone: bytes in, the model's edits out, recorded by a
// stand-in for the model whose cursor starts at a given place.
#include <gtest/gtest.h>

#include <string>

#include "common/console/interpreter.hpp"

namespace {

// Tests the escape parser by comparing a text log of the calls it makes with the expected text.
// Each edit adds an entry to the log, and only the cursor and pen are kept as state, for the
// interpreter to read back, so a relative move builds on the one before. Nothing here clamps or
// wraps: a position in the log is the one the interpreter passed.
class RecordedEdits : public kit::StreamEdits {
 public:
  explicit RecordedEdits(kit::Pos start) : cursor_(start) {}
  std::string log;

  void put(uint8_t b) override {
    note("put " + std::string(1, static_cast<char>(b)));
    // Steps on without wrapping, even past column 80.
    ++cursor_.x;
  }
  void move(kit::Pos to) override {
    note("move " + xy(to));
    cursor_ = to;
  }
  void erase(const kit::Rect& r) override { note("erase " + rect(r)); }
  void scroll(const kit::Rect& r, int n) override { note("scroll " + rect(r) + " by " + std::to_string(n)); }
  void set_pen(uint8_t attr) override {
    note("pen " + std::to_string(attr));
    pen_ = attr;
  }
  void set_flag(kit::ConsoleFlag flag, bool on) override {
    note(std::string(flag == kit::ConsoleFlag::cursor_visible ? "cursor " : "guide ") + (on ? "on" : "off"));
  }
  kit::Pos cursor() const override { return cursor_; }
  uint8_t pen() const override { return pen_; }

 private:
  static std::string xy(kit::Pos p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  static std::string rect(const kit::Rect& r) { return xy({r.left, r.top}) + "-" + xy({r.right, r.bottom}); }
  void note(const std::string& s) { log += (log.empty() ? "" : "; ") + s; }
  kit::Pos cursor_;
  uint8_t pen_ = kit::kNormalWhite;
};

}  // namespace

TEST(Interpreter, BytesBecomeEdits) {
  struct Case {
    kit::Pos start;
    // Literals are split where a hex digit follows an escape, as in "\x01" "b"; unsplit, \x would
    // take the b into its number.
    std::string_view bytes;
    // Positions read column,row although the sequence gives the row first: ESC [5;10H logs "move
    // 10,5". An empty string means that no edit may be made at all.
    std::string_view edits;
  } cases[] = {
      {{1, 1}, "\x1b[5;10H", "move 10,5"},
      {{1, 1}, "\x1b[H\x1b[;3f", "move 1,1; move 3,1"},
      {{1, 1}, "\x1b[99;99H", "move 80,25"},
      {{4, 7}, "\x1b[2J", "erase 1,1-80,25; move 1,1"},
      {{4, 7}, "\x1b[K\x1b[0K\x1b[2K\x1b[1K", "erase 4,7-80,7; erase 4,7-80,7; erase 1,7-80,7"},
      {{4, 25}, "\n", "scroll 1,1-80,25 by 1"},
      {{4, 24}, "\n", "move 4,25"},
      {{9, 3}, "\r\b\t", "move 1,3; move 1,3; move 9,3"},
      {{79, 3}, "\t", "move 80,3"},
      {{1, 1}, "a\x07\x01" "b", "put a; put b"},
      {{1, 1}, "\x1b[31;7m", "pen 1; pen 9"},
      {{1, 1}, "\x1b[\x04\x02m\x1b[3\x07m", "pen 10; pen 7"},
      {{1, 1}, "\x1b[>5h\x1b[>1l", "cursor off; guide on"},
      {{5, 5}, "\x1b[2A\x1b[B\x1b[3C\x1b[9D", "move 5,3; move 5,4; move 8,4; move 1,4"},
      {{1, 1}, "\x1b[?25l\x1b[3J\x1b[5:5H\x1b" "7\x1b[12;34Z", ""},
      {{1, 1}, "\x1b[1\x1b\x1b[2;2H", "move 2,2"},
  };
  for (const auto& c : cases) {
    RecordedEdits edits(c.start);
    kit::Interpreter interpreter(edits);
    // Fed one byte at a time: a sequence split across writes acts the same.
    for (char b : c.bytes) interpreter.feed(std::string_view(&b, 1));
    // PrintToString escapes the control bytes, so a failure shows the sequence readably.
    EXPECT_EQ(edits.log, c.edits) << testing::PrintToString(std::string(c.bytes));
  }
}
