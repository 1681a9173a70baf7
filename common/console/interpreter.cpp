#include "common/console/interpreter.hpp"

#include <algorithm>
#include <vector>

namespace kit {

namespace {

// The decimal parameters of a sequence, separated by ';'; missing ones are -1.
std::vector<int> numeric_params(const std::string& p) {
  std::vector<int> out;
  int value = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';') {
      out.push_back(value);
      value = -1;
    } else {
      return {};  // not a plain numeric list
    }
  }
  out.push_back(value);
  return out;
}

int param_or(const std::vector<int>& p, size_t i, int fallback) {
  return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

// Longer parameter lists than this are runaway sequences and are dropped.
constexpr size_t kMaxParams = 32;

}  // namespace

const Interpreter::CsiHandler Interpreter::kCsiTable[] = {
    {'H', &Interpreter::csi_cursor_position}, {'f', &Interpreter::csi_cursor_position},
    {'h', &Interpreter::csi_set_reset_mode},  {'l', &Interpreter::csi_set_reset_mode},
    {'m', &Interpreter::csi_select_colour},   {'J', &Interpreter::csi_erase_display},
    {'K', &Interpreter::csi_erase_line},      {'A', &Interpreter::csi_cursor_move},
    {'B', &Interpreter::csi_cursor_move},     {'C', &Interpreter::csi_cursor_move},
    {'D', &Interpreter::csi_cursor_move},
};

void Interpreter::byte(uint8_t b) {
  if (state_ != State::ground) escape_byte(b);
  else if (b == 0x1B) state_ = State::esc;
  else if (b >= 0x20) edits_.put(b);
  else control(b);
}

// CR, LF, BS and TAB act on the cursor; BEL and the other control bytes show nothing.
void Interpreter::control(uint8_t b) {
  const Pos c = edits_.cursor();
  switch (b) {
    case 0x08:  // BS: one column left, never past the first
      edits_.move(Pos{std::max(1, c.x - 1), c.y});
      break;
    case 0x09:  // TAB: to the next multiple of eight, at most the last column
      edits_.move(Pos{std::min(kColumns, (c.x - 1) / 8 * 8 + 9), c.y});
      break;
    case 0x0A:
      line_feed();
      break;
    case 0x0D:  // CR: to the first column
      edits_.move(Pos{1, c.y});
      break;
    default:
      break;
  }
}

// LF: one line down; on the last line the whole screen scrolls up by one.
void Interpreter::line_feed() {
  const Pos c = edits_.cursor();
  if (c.y == kLines) edits_.scroll(Rect{}, 1);
  else edits_.move(Pos{c.x, c.y + 1});
}

void Interpreter::escape_byte(uint8_t b) {
  if (state_ == State::esc) {
    if (b == '[') {
      state_ = State::csi;
      params_.clear();
      overlong_ = false;
    } else if (b != 0x1B) {
      state_ = State::ground;  // a two-byte sequence we do not know: swallowed
    }
    return;
  }
  // Inside ESC '[': parameter bytes (raw values 0x00-0x07 included) up to the final byte.
  if (b == 0x1B) {
    state_ = State::esc;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::ground;
    if (!overlong_) dispatch_csi(b);  // an over-long one is swallowed whole, final byte and all
  } else if (params_.size() < kMaxParams) {
    params_ += static_cast<char>(b);
  } else {
    overlong_ = true;  // the rest of it up to the final byte is swallowed too, never printed
  }
}

void Interpreter::dispatch_csi(uint8_t final_byte) {
  for (const CsiHandler& h : kCsiTable)
    if (h.final_byte == final_byte) {
      (this->*h.run)(final_byte);
      return;
    }
  // Unknown sequences are swallowed.
}

// ESC [ y ; x H (and f): cursor addressing in screen coordinates.
void Interpreter::csi_cursor_position(uint8_t) {
  auto n = numeric_params(params_);
  if (n.empty()) return;
  edits_.move(Pos{std::clamp(param_or(n, 1, 1), 1, kColumns), std::clamp(param_or(n, 0, 1), 1, kLines)});
}

// ESC [ > 5 h/l hides/shows the cursor, ESC [ > 1 h/l the guide line.
void Interpreter::csi_set_reset_mode(uint8_t final_byte) {
  const bool on = final_byte == 'l';
  if (params_ == ">5") edits_.set_flag(ConsoleFlag::cursor_visible, on);
  else if (params_ == ">1") edits_.set_flag(ConsoleFlag::guide_line_visible, on);
}

// ESC [ mode colour m with raw bytes (ESC [ 0x03 0x07 m), a digit mode with a
// raw colour (ESC [ '4' 0x07 m), or numeric SGR: 0, 7, 30-37, 40-47.
void Interpreter::csi_select_colour(uint8_t) {
  if (params_.size() == 2) {
    auto mode = static_cast<uint8_t>(params_[0]);
    auto colour = static_cast<uint8_t>(params_[1]);
    if ((mode == 3 || mode == 4 || mode == '3' || mode == '4') && colour <= 7) {
      edits_.set_pen(make_attr(mode == 4 || mode == '4' ? 4 : 3, colour));
      return;
    }
  }
  for (int v : numeric_params(params_)) {
    if (v <= 0) edits_.set_pen(kNormalWhite);
    else if (v == 7) edits_.set_pen(edits_.pen() | kReverseBit);
    else if (v >= 30 && v <= 37) edits_.set_pen(make_attr(3, v - 30));
    else if (v >= 40 && v <= 47) edits_.set_pen(make_attr(4, v - 40));
  }
}

// ESC [ 2 J: clears the screen, cursor home.
void Interpreter::csi_erase_display(uint8_t) {
  if (params_ != "2") return;
  edits_.erase(Rect{});
  edits_.move(Pos{1, 1});
}

// ESC [ K (or 0 K): erases to the end of the line; ESC [ 2 K the whole line.
void Interpreter::csi_erase_line(uint8_t) {
  if (!params_.empty() && params_ != "0" && params_ != "2") return;
  const Pos c = edits_.cursor();
  edits_.erase(Rect{params_ == "2" ? 1 : c.x, c.y, kColumns, c.y});
}

// ESC [ n A/B/C/D: the cursor n lines up or down, n columns right or left,
// stopping at the screen's edge.
void Interpreter::csi_cursor_move(uint8_t final_byte) {
  auto n = numeric_params(params_);
  if (n.empty()) return;
  const int d = param_or(n, 0, 1);
  Pos c = edits_.cursor();
  if (final_byte == 'A') c.y = std::max(1, c.y - d);
  if (final_byte == 'B') c.y = std::min(kLines, c.y + d);
  if (final_byte == 'C') c.x = std::min(kColumns, c.x + d);
  if (final_byte == 'D') c.x = std::max(1, c.x - d);
  edits_.move(c);
}

}  // namespace kit
