// ZEB's cursor model: the arrows, TAB between the HEX and ASCII sides, and
// the page keys. The cursor position is the console cursor itself; every
// command asks the console where it is.
#include "common/console/keyboard.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

struct SideCells {
  int first, last, step;
};

SideCells cells_of(Side side) {
  return side == Side::hex ? SideCells{kFirstHexCell, kLastHexCell, 3} : SideCells{kFirstTextCell, kLastTextCell, 1};
}

int first_cell(Side side) { return cells_of(side).first; }

// Discards the second byte of the key and hides the cursor while it moves.
void begin_move(EditorState& st) {
  st.con.flush_keys();
  st.con.cursor_hide();
}

void end_move(EditorState& st, kit::Pos p) {
  st.con.cursor_to(p.x, p.y);
  st.con.cursor_show();
}

}  // namespace

void step_right(EditorState& st, kit::Pos p) {
  const SideCells c = cells_of(st.side);
  if (p.x < c.last) {
    p.x += c.step;
  } else if (p.y < kLastDumpLine) {
    p.x = c.first;
    ++p.y;
    ++st.cursor_row;
  } else if (st.last_read_count > 15) {
    p.x = c.first;
    scroll_forward(st);
  }
  st.con.cursor_to(p.x, p.y);
}

void switch_side(EditorState& st) {
  st.con.flush_keys();
  kit::Pos p = st.con.cursor_position();
  if (st.side == Side::hex) {
    st.side = Side::ascii;
    st.con.cursor_to(p.x / 3 + 57, p.y);
  } else {
    st.con.cursor_to((p.x - 57) * 3, p.y);
    st.side = Side::hex;
  }
}

void cursor_up(EditorState& st) {
  begin_move(st);
  kit::Pos p = st.con.cursor_position();
  if (p.y > kFirstDumpLine) {
    --p.y;
    --st.cursor_row;
  } else if (st.cursor_row > 0) {
    scroll_back(st);
  }
  end_move(st, p);
}

void cursor_down(EditorState& st) {
  begin_move(st);
  kit::Pos p = st.con.cursor_position();
  if (p.y < kLastDumpLine) {
    ++p.y;
    ++st.cursor_row;  // no end-of-file test: the rows beyond show placeholders
  } else if (st.last_read_count > 15) {
    scroll_forward(st);
  }
  end_move(st, p);
}

void cursor_left(EditorState& st) {
  begin_move(st);
  kit::Pos p = st.con.cursor_position();
  const SideCells c = cells_of(st.side);
  if (p.x > c.first) {
    p.x -= c.step;
  } else if (p.y > kFirstDumpLine) {
    p.x = c.last;
    --p.y;
    --st.cursor_row;
  } else if (st.cursor_row > 0) {
    p.x = c.last;
    scroll_back(st);
  }
  end_move(st, p);
}

void cursor_right(EditorState& st) {
  begin_move(st);
  step_right(st, st.con.cursor_position());
  st.con.cursor_show();
}

void page_key(EditorState& st, int key) {
  begin_move(st);
  bool move = true;
  uint64_t top = 0;
  switch (key) {
    case kit::zeb_key::roll_up:
      move = st.last_read_count > 15;
      top = st.cursor_row + 16;
      break;
    case kit::zeb_key::roll_down:
      move = st.cursor_row >= 16;
      top = st.cursor_row - 16;
      break;
    case kit::zeb_key::ins:
      move = st.last_read_count > 15;
      top = st.cursor_row + 256;
      break;
    case kit::zeb_key::del:
      move = st.cursor_row >= 256;
      top = st.cursor_row - 256;
      break;
    case kit::zeb_key::home_clr:
      top = 0;
      break;
    case kit::zeb_key::help: {
      // The last page starts one row before the row that holds the end.
      const int64_t size = st.file.size();
      const uint64_t rows = size > 0 ? static_cast<uint64_t>(size) / kRowBytes : 0;
      top = rows == 0 ? 0 : rows - 1;
      break;
    }
    default:
      move = false;
  }
  if (move) {
    redraw_page(st, top);
    st.con.cursor_to(first_cell(st.side), kFirstDumpLine);
  }
  st.con.cursor_show();
}

}  // namespace zeb
