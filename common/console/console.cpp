#include "common/console/console.hpp"

#include <algorithm>
#include <cstdio>

#include "common/text/sjis.hpp"
#include "common/console/terminal.hpp"

namespace kit {

std::string format_cursor_to(int x, int y) {
  // "%c[%d;%dH" with ESC, y, x, formatted by hand: it runs once per drawn row.
  char buf[24];
  char* p = buf;
  auto put_number = [&p](int v) {
    char digits[12];
    int len = 0;
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do digits[len++] = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
    if (v < 0) *p++ = '-';
    while (len > 0) *p++ = digits[--len];
  };
  *p++ = '\x1b';
  *p++ = '[';
  put_number(y);
  *p++ = ';';
  put_number(x);
  *p++ = 'H';
  return std::string(buf, static_cast<size_t>(p - buf));
}

std::string format_set_colour(int mode, int colour) {
  // The mode and the colour go out as raw byte values, not as digits.
  std::string s = "\x1b[";
  s += static_cast<char>(mode);
  s += static_cast<char>(colour);
  s += 'm';
  return s;
}

Console::Console(Terminal& terminal) : terminal_(terminal), flags_(terminal.flags()) {}

// ---- stream output ------------------------------------------------------

void Console::write_text(std::string_view bytes) {
  if (tap_) tap_->append(bytes);
  interpreter_.feed(bytes);
}

void Console::cursor_to(int x, int y) { write_text(format_cursor_to(x, y)); }
void Console::cursor_hide() { write_text(kCursorHide); }
void Console::cursor_show() { write_text(kCursorShow); }
void Console::guide_line_hide() { write_text(kGuideLineHide); }
void Console::guide_line_show() { write_text(kGuideLineShow); }
void Console::set_colour(int mode, int colour) { write_text(format_set_colour(mode, colour)); }

// ---- the edits of stream output -------------------------------------------

// Ends the current run of characters: no pending wrap, no lead byte waiting for its trail.
void Console::end_run() {
  wrap_pending_ = false;
  lead_open_ = false;
  touch();
}

void Console::put(uint8_t b) { put_char(Path::stream, b); }

void Console::move(Pos to) {
  cursor_ = to;
  end_run();
}

void Console::erase(const Rect& r) {
  blank_rect(r);
  end_run();
}

void Console::scroll(const Rect& r, int n) {
  scroll_rect(r, n);
  end_run();
}

void Console::set_flag(ConsoleFlag flag, bool on) {
  if (flag == ConsoleFlag::cursor_visible) cursor_visible_ = on;
  else guide_line_visible_ = on;
  end_run();
}

// ---- direct output ------------------------------------------------------

void Console::direct_write(std::string_view bytes) {
  const uint8_t attr = direct_reverse_ ? kReverseWhite : kNormalWhite;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  bool changed = false;
  while (i < n) {
    // The common case, a run of characters inside the window short of its
    // last column over whole cells, needs none of the general rules.
    if (!lead_open_ && !wrap_pending_ && cursor_.x >= window_.left && cursor_.y >= window_.top &&
        cursor_.y <= window_.bottom) {
      const int room = window_.right - cursor_.x;
      Cell* cell = &cells_[index(cursor_.x, cursor_.y)];
      int k = 0;
      while (k < room && i < n) {
        uint8_t b = in[i];
        if (b < 0x20) break;
        if (!is_lead_byte(b)) {
          if (cell[k].part != CellPart::single) break;
          cell[k].ch = b;
          cell[k].attr = attr;
          ++k;
          ++i;
          continue;
        }
        bool whole = (cell[k].part == CellPart::single && cell[k + 1].part == CellPart::single) ||
                     (cell[k].part == CellPart::lead && cell[k + 1].part == CellPart::trail);
        if (k + 1 >= room || i + 1 >= n || !is_trail_byte(in[i + 1]) || !whole) break;
        cell[k].ch = b;
        cell[k].attr = attr;
        cell[k].part = CellPart::lead;
        cell[k + 1].ch = in[i + 1];
        cell[k + 1].attr = attr;
        cell[k + 1].part = CellPart::trail;
        k += 2;
        i += 2;
      }
      if (k > 0) {
        cursor_.x += k;
        changed = true;
      }
      if (i >= n) break;
    }
    uint8_t b = in[i++];
    if (b >= 0x20) {
      put_char(Path::direct, b);
      continue;
    }
    Rect r = wrap_rect(Path::direct);
    switch (b) {
      case 0x08:
        if (cursor_.x > r.left) --cursor_.x;
        break;
      case 0x09:
        cursor_.x = std::min(r.right, (cursor_.x - 1) / 8 * 8 + 9);
        break;
      case 0x0A:
        line_feed(Path::direct);
        break;
      case 0x0D:
        cursor_.x = r.left;
        break;
      default:
        continue;  // bell and other control bytes show nothing
    }
    wrap_pending_ = false;
    lead_open_ = false;
    changed = true;
  }
  if (changed) touch();
}

void Console::direct_reverse(bool on) { direct_reverse_ = on; }

// ---- characters and cells -----------------------------------------------

Rect Console::wrap_rect(Path path) const {
  // Direct output wraps and scrolls inside the text window; stream output,
  // and direct output placed outside the window, use the whole screen.
  if (path == Path::direct && cursor_.x >= window_.left && cursor_.x <= window_.right &&
      cursor_.y >= window_.top && cursor_.y <= window_.bottom)
    return window_;
  return Rect{};
}

void Console::put_cell(int x, int y, uint8_t ch, uint8_t attr, CellPart part) {
  Cell& c = cells_[index(x, y)];
  // Overwriting either half of a double-byte character blanks the other half
  // (a half kept alone by keep_cut_halves has none beside it).
  if (part != CellPart::trail && c.part == CellPart::trail && x > 1) {
    Cell& l = cells_[index(x - 1, y)];
    if (l.part == CellPart::lead) l = Cell{' ', l.attr, CellPart::single};
  }
  if (part != CellPart::lead && c.part == CellPart::lead && x < kColumns) {
    Cell& r = cells_[index(x + 1, y)];
    if (r.part == CellPart::trail) r = Cell{' ', r.attr, CellPart::single};
  }
  c = Cell{ch, attr, part};
}

void Console::put_char(Path path, uint8_t b) {
  uint8_t attr = path == Path::stream ? stream_attr_ : (direct_reverse_ ? kReverseWhite : kNormalWhite);
  Rect r = wrap_rect(path);
  if (lead_open_ && lead_path_ == path && is_trail_byte(b)) {
    lead_open_ = false;
    Cell& lead = cells_[index(lead_pos_.x, lead_pos_.y)];
    uint8_t lead_byte = lead.ch;
    if (wrap_pending_ && lead_pos_ == cursor_) {
      // The lead byte landed in the last column: the character moves to the next line whole.
      lead.ch = ' ';
      wrap_pending_ = false;
      cursor_.x = r.left;
      line_feed(path);
      r = wrap_rect(path);
      if (cursor_.x >= r.right) {  // a window one column wide cannot hold it
        put_cell(cursor_.x, cursor_.y, lead_byte, attr, CellPart::single);
        advance(path);
        touch();
        return;
      }
      put_cell(cursor_.x, cursor_.y, lead_byte, attr, CellPart::lead);
      advance(path);
    } else if (!(cursor_.y == lead_pos_.y && cursor_.x == lead_pos_.x + 1 && !wrap_pending_)) {
      // The cursor moved away from the lead byte: the byte stands alone.
      lead_open_ = false;
      put_char(path, b);
      return;
    } else {
      put_cell(lead_pos_.x, lead_pos_.y, lead_byte, lead.attr, CellPart::lead);
    }
    put_cell(cursor_.x, cursor_.y, b, attr, CellPart::trail);
    advance(path);
    touch();
    return;
  }
  lead_open_ = false;
  if (wrap_pending_) {
    wrap_pending_ = false;
    cursor_.x = r.left;
    line_feed(path);
  }
  put_cell(cursor_.x, cursor_.y, b, attr, CellPart::single);
  if (is_lead_byte(b)) {
    lead_open_ = true;
    lead_pos_ = cursor_;
    lead_path_ = path;
  }
  advance(path);
  touch();
}

void Console::advance(Path path) {
  Rect r = wrap_rect(path);
  // Writing the last column does not wrap yet: the next character does.
  if (cursor_.x >= r.right) wrap_pending_ = true;
  else ++cursor_.x;
}

void Console::line_feed(Path path) {
  Rect r = wrap_rect(path);
  if (cursor_.y == r.bottom) scroll_rect(r, 1);
  else if (cursor_.y < kLines) ++cursor_.y;
}

// ---- rectangles -----------------------------------------------------------

void Console::blank_rect(const Rect& r) {
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) cells_[index(x, y)] = Cell{};
  mend_edges(r);
  touch();
}

// The one scroll primitive: the lines of r move up by n (down by -n when n is
// negative) and the lines left behind become blank. Line feeds at the bottom
// of the screen or the text window, insert line and delete line all use it.
void Console::scroll_rect(const Rect& r, int n) {
  if (n == 0) return;
  const int w = r.right - r.left + 1;
  const int k = std::min(n < 0 ? -n : n, r.bottom - r.top + 1);
  if (n > 0) {
    for (int y = r.top; y + k <= r.bottom; ++y) std::copy_n(&cells_[index(r.left, y + k)], w, &cells_[index(r.left, y)]);
    for (int y = r.bottom - k + 1; y <= r.bottom; ++y) std::fill_n(&cells_[index(r.left, y)], w, Cell{});
  } else {
    for (int y = r.bottom; y - k >= r.top; --y) std::copy_n(&cells_[index(r.left, y - k)], w, &cells_[index(r.left, y)]);
    for (int y = r.top; y < r.top + k; ++y) std::fill_n(&cells_[index(r.left, y)], w, Cell{});
  }
  mend_edges(r);
  touch();
}

// Blanks the halves of double-byte characters that a rectangle operation cut
// apart at the rectangle's left or right edge.
void Console::mend_edges(const Rect& r) {
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x : {r.left, r.right + 1}) {
      if (x < 2 || x > kColumns) continue;
      Cell& l = cells_[index(x - 1, y)];
      Cell& c = cells_[index(x, y)];
      bool lead_ok = l.part != CellPart::lead || c.part == CellPart::trail;
      bool trail_ok = c.part != CellPart::trail || l.part == CellPart::lead;
      if (!lead_ok || !trail_ok) {
        if (l.part == CellPart::lead) l = Cell{' ', l.attr, CellPart::single};
        if (c.part == CellPart::trail) c = Cell{' ', c.attr, CellPart::single};
      }
    }
    if (r.left == 1 && cells_[index(1, y)].part == CellPart::trail) cells_[index(1, y)].part = CellPart::single;
    if (cells_[index(kColumns, y)].part == CellPart::lead) cells_[index(kColumns, y)].part = CellPart::single;
  }
}

// ---- text window ----------------------------------------------------------

void Console::text_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kLines || right < left || bottom < top) return;
  window_ = Rect{left, top, right, bottom};
  cursor_ = Pos{left, top};
  wrap_pending_ = false;
  lead_open_ = false;
  touch();
}

void Console::window_goto(int x, int y) {
  if (x < 1 || y < 1 || x > window_.right - window_.left + 1 || y > window_.bottom - window_.top + 1) return;
  cursor_ = Pos{window_.left + x - 1, window_.top + y - 1};
  wrap_pending_ = false;
  lead_open_ = false;
  touch();
}

Pos Console::cursor_position() const { return Pos{cursor_.x - window_.left + 1, cursor_.y - window_.top + 1}; }

void Console::window_clear() {
  blank_rect(window_);
  cursor_ = Pos{window_.left, window_.top};
  wrap_pending_ = false;
  lead_open_ = false;
}

void Console::window_delete_line() {
  if (cursor_.y < window_.top || cursor_.y > window_.bottom) return;
  scroll_rect(Rect{window_.left, cursor_.y, window_.right, window_.bottom}, 1);
  lead_open_ = false;
}

void Console::window_insert_line() {
  if (cursor_.y < window_.top || cursor_.y > window_.bottom) return;
  scroll_rect(Rect{window_.left, cursor_.y, window_.right, window_.bottom}, -1);
  lead_open_ = false;
}

void Console::save_screen(ScreenSave& buffer) const { buffer.cells = cells_; }

void Console::restore_screen(const ScreenSave& buffer) {
  cells_ = buffer.cells;
  lead_open_ = false;
  touch();
}

void Console::keep_cut_halves(const ScreenSave& under, const Rect& r) {
  for (int y = std::max(r.top, 1); y <= std::min(r.bottom, kLines); ++y) {
    // A lead outside on the left whose trail lies inside, a trail outside on
    // the right whose lead lies inside: the outer half as it was, with the
    // inner half's byte beside it in the cell.
    if (r.left > 1 && r.left <= kColumns) {
      const Cell& lead = under.cells[index(r.left - 1, y)];
      const Cell& trail = under.cells[index(r.left, y)];
      if (lead.part == CellPart::lead && trail.part == CellPart::trail) {
        cells_[index(r.left - 1, y)] = Cell{lead.ch, lead.attr, CellPart::lead, trail.ch};
        touch();
      }
    }
    if (r.right >= 1 && r.right < kColumns) {
      const Cell& lead = under.cells[index(r.right, y)];
      const Cell& trail = under.cells[index(r.right + 1, y)];
      if (lead.part == CellPart::lead && trail.part == CellPart::trail) {
        cells_[index(r.right + 1, y)] = Cell{trail.ch, trail.attr, CellPart::trail, lead.ch};
        touch();
      }
    }
  }
}

// ---- keyboard -------------------------------------------------------------

void Console::take_event_from(const InputEvent& ev) {
  switch (ev.kind) {
    case InputEvent::Kind::key:
      for (char c : key_definition(definitions_, ev.key)) queue_.push_back(static_cast<uint8_t>(c));
      break;
    case InputEvent::Kind::bytes:
      for (char c : ev.bytes) queue_.push_back(static_cast<uint8_t>(c));
      break;
    case InputEvent::Kind::brk:
      throw ProgramExit{break_status_, ""};
    case InputEvent::Kind::none:
      break;
  }
}

int Console::read_key() {
  while (queue_.empty()) take_event_from(terminal_.wait_input(view()));
  uint8_t b = queue_.front();
  queue_.pop_front();
  return b;
}

// The part of key_pending that asks the backend.
bool Console::poll_terminal() {
  InputEvent ev = terminal_.poll_input(view());
  if (ev.kind != InputEvent::Kind::none) take_event_from(ev);
  return !queue_.empty();
}

void Console::flush_keys() {
  // Test first, then read: a key that arrives meanwhile goes too.
  while (key_pending()) read_key();
}

void Console::key_data_transfer(KeyTransfer direction, KeyData& buffer) {
  if (direction == KeyTransfer::read) buffer = definitions_;
  else definitions_ = buffer;
}

void Console::queue_bytes(std::string_view bytes) {
  for (char c : bytes) queue_.push_back(static_cast<uint8_t>(c));
}

void Console::wait_ms(int ms) { terminal_.sleep_ms(view(), ms); }
void Console::render() { terminal_.render(view()); }
bool Console::terminal_frame_due() { return terminal_.frame_due(view()); }

}  // namespace kit
