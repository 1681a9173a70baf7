#include "common/terminal/renderer.hpp"

#include <algorithm>
#include <cstdio>

namespace kit {
namespace {

constexpr char32_t kWideStandIn = U'〓';
constexpr char32_t kNarrowStandIn = U'?';
// A cell whose contents on the terminal are unknown: differs from anything.
constexpr char32_t kUnknownGlyph = 0x110000;
// At most this many unchanged cells are written again rather than jumped over
// with cup (which takes six bytes or more).
constexpr int kMaxBridge = 4;
// EL replaces the blanks only where it saves this many cells.
constexpr int kMinErase = 4;

// The trail byte of the box piece whose lead cell is row[i], or 0.
uint8_t box_piece_at(const Cell* row, int i) {
  if (i + 1 >= kColumns || row[i].part != CellPart::lead || row[i].ch != 0x86) return 0;
  return row[i + 1].part == CellPart::trail ? row[i + 1].ch : 0;
}

// Whether two versions of a line hold the same box pieces in the same cells:
// then no vertical piece elsewhere changes its glyph.
bool same_box_pieces(const Cell* a, const Cell* b) {
  for (int i = 0; i < kColumns; ++i)
    if (box_piece_at(a, i) != box_piece_at(b, i)) return false;
  return true;
}

bool cells_have_vertical(const Cell* row) {
  for (int i = 0; i + 1 < kColumns; ++i)
    if (row[i].part == CellPart::lead && row[i].ch == 0x86 && row[i + 1].ch == 0xA4) return true;
  return false;
}

}  // namespace

TerminalCaps TerminalCaps::ansi() {
  TerminalCaps c;
  c.clear_screen = "\x1b[H\x1b[2J";
  c.clear_to_eol = "\x1b[K";
  c.exit_attributes = "\x1b[m";
  c.reverse = "\x1b[7m";
  for (int n = 0; n < 8; ++n) c.foreground[static_cast<size_t>(n)] = "\x1b[3" + std::to_string(n) + "m";
  c.cursor_normal = "\x1b[?25h";
  c.cursor_invisible = "\x1b[?25l";
  c.enter_screen = "\x1b[?1049h";
  c.leave_screen = "\x1b[?1049l";
  for (int y = 1; y <= kLines; ++y)
    for (int x = 1; x <= kColumns; ++x) c.cursor_address.push_back("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
  return c;
}

Renderer::Renderer(const TerminalCaps& caps, TextEncoding encoding, std::string codeset, bool ambiguous_wide)
    : caps_(caps),
      display_(ambiguous_wide),
      encoder_(encoding, std::move(codeset)),
      fixed_widths_(widths_fixed_by_encoding(encoding) && ambiguous_wide) {}

// On a terminal of the narrow kind in EUC-JP or Shift-JIS (an xterm behind
// luit) the encoding fixes no width: box pieces and symbols are drawn one
// column wide, and the renderer places glyphs as it does under UTF-8.
void Renderer::set_ambiguous_wide(bool wide) {
  fixed_widths_ = widths_fixed_by_encoding(encoder_.encoding()) && wide;
  if (wide == display_.ambiguous_wide()) return;
  display_.set_ambiguous_wide(wide);
  full_ = true;
}

// Puts one glyph of cols columns at column x of row, or the stand-in of that
// width where the terminal could not show it in exactly those columns: a
// code point the encoding lacks, or one the encoding draws in other columns.
void Renderer::put_glyph(Row& row, int x, char32_t ch, uint8_t look, int cols) {
  bool fits;
  if (ch < 0x80) fits = cols == 1 && ch >= 0x20 && ch < 0x7F;
  else if (fixed_widths_) fits = encoder_.fixed_columns(ch) == cols;
  else fits = display_width(ch, display_.ambiguous_wide()) == cols && encodable(ch);
  if (!fits) {
    look ^= kReverseBit;  // stand-ins stand out in reverse
    ch = cols == 2 ? kWideStandIn : kNarrowStandIn;
    if (cols == 2 && fixed_widths_ && encoder_.fixed_columns(ch) != 2) {
      row[static_cast<size_t>(x - 1)] = {kNarrowStandIn, look, 1};
      row[static_cast<size_t>(x)] = {kNarrowStandIn, look, 1};
      return;
    }
  }
  row[static_cast<size_t>(x - 1)] = {ch, look, static_cast<uint8_t>(cols)};
  if (cols == 2) row[static_cast<size_t>(x)] = {0, look, 0};
}

// Whether the terminal's encoding has a form for ch.
bool Renderer::encodable(char32_t ch) {
  return ch < 0x80 || encoder_.encoding() == TextEncoding::utf8 || encoder_.fixed_columns(ch) != 0;
}

// The glyphs of line y as the cell display shows them; a stand-in stands out
// in reverse.
void Renderer::build_row(const ScreenView& screen, int y, Row& row) {
  for (int x = 1, cells = 1; x <= kColumns; x += cells) {
    const Glyph g = display_.glyph_at(screen, x, y, cells);
    uint8_t look = screen.cell(x, y).attr;
    if (g.standin) look ^= kReverseBit;
    if (cells == 2 && g.second && !(encodable(g.first) && encodable(g.second))) {
      // A double-byte character the encoding lacks: the wide stand-in over
      // its two cells, as for a code with no character.
      put_glyph(row, x, kWideStandIn, look ^ kReverseBit, 2);
    } else if (cells == 2 && g.second) {
      put_glyph(row, x, g.first, look, 1);
      put_glyph(row, x + 1, g.second, look, 1);
    } else {
      put_glyph(row, x, g.first, look, cells);
    }
  }
}

// Whether a Shift-JIS terminal's converter may turn the byte into an
// ambiguous-width character: in JIS X 0201 Roman 0x5C is the yen sign and
// 0x7E the overline (U+00A5, U+203E as luit makes them), which an xterm
// -cjk_width draws two columns wide.
bool Renderer::converter_ambiguous(char32_t ch) const {
  return encoder_.encoding() == TextEncoding::shift_jis && (ch == U'\\' || ch == U'~');
}

// Whether the terminal's cursor may stand elsewhere than we count after the
// glyph at column x: terminals disagree on the width of East Asian
// ambiguous-width characters, and some shift a wide glyph beside one. An
// encoding that fixes every width (EUC-JP, Shift-JIS) leaves no doubt, but
// for the bytes its converter makes ambiguous.
bool Renderer::untrusted(const Row& row, int x) const {
  const Shown& s = row[static_cast<size_t>(x - 1)];
  if (converter_ambiguous(s.ch)) return true;
  if (fixed_widths_) return false;
  if (s.ch >= 0x80 && is_ambiguous(s.ch)) return true;
  if (s.cols != 2) return false;
  if (x > 1) {
    int before = x - 1;
    if (row[static_cast<size_t>(before - 1)].cols == 0 && before > 1) --before;
    if (is_ambiguous(row[static_cast<size_t>(before - 1)].ch)) return true;
  }
  return x + 2 <= kColumns && is_ambiguous(row[static_cast<size_t>(x + 1)].ch);
}

void Renderer::move_to(int x, int y) {
  if (cursor_known_ && cursor_ == Pos{x, y}) return;
  *out_ += caps_.cup(x, y);
  cursor_ = {x, y};
  cursor_known_ = true;
}

void Renderer::set_look(uint8_t look) {
  if (pen_known_ && look == pen_) return;
  pen_ = look;
  pen_known_ = true;
  if (caps_.exit_attributes.empty()) return;  // no way back from an attribute: none are used
  *out_ += caps_.exit_attributes;
  if (look & kReverseBit) *out_ += caps_.reverse;
  if ((look & 7) != 7) *out_ += caps_.foreground[look & 7];
}

// Writes the glyph that starts at column x of line y, the cursor moved there
// first: by writing the few unchanged cells in between again where that is
// shorter than a cup and they are plain narrow glyphs, else by cup.
void Renderer::write_glyph(int x, int y, const Row& want) {
  const Shown& s = want[static_cast<size_t>(x - 1)];
  if (cursor_known_ && cursor_.y == y && cursor_.x < x && x - cursor_.x <= kMaxBridge) {
    bool plain = true;
    for (int i = cursor_.x; i < x && plain; ++i) {
      const Shown& b = want[static_cast<size_t>(i - 1)];
      plain = b.cols == 1 && b.ch < 0x80 && !converter_ambiguous(b.ch) && b.look == pen_ && pen_known_;
    }
    if (plain) {
      for (int i = cursor_.x; i < x; ++i) *out_ += static_cast<char>(want[static_cast<size_t>(i - 1)].ch);
      cursor_.x = x;
    }
  }
  move_to(x, y);
  set_look(s.look);
  if (!encoder_.append(*out_, s.ch)) *out_ += s.cols == 2 ? "??" : "?";  // put_glyph let through only what fits
  cursor_.x = x + s.cols;
  cursor_known_ = cursor_.x <= kColumns && !untrusted(want, x);
}

// Brings line y from what was sent to want: every glyph that differs, with
// every glyph it overlaps on either side.
void Renderer::draw_row(int y, const Row& want) {
  Row& have = shown_[static_cast<size_t>(y - 1)];
  std::array<bool, kColumns> dirty{};
  bool any = false;
  for (int i = 0; i < kColumns; ++i) any |= dirty[static_cast<size_t>(i)] = !(want[static_cast<size_t>(i)] == have[static_cast<size_t>(i)]);
  if (!any) return;
  // A wide glyph is drawn, and overdrawn, whole.
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i + 1 < kColumns; ++i) {
      const auto a = static_cast<size_t>(i), b = a + 1;
      if ((have[a].cols == 2 || want[a].cols == 2) && dirty[a] != dirty[b]) {
        dirty[a] = dirty[b] = true;
        grew = true;
      }
    }
  }
  // EL for the end of a line that holds no wide glyph now or after.
  int erase_from = kColumns;
  if (!caps_.clear_to_eol.empty() && std::all_of(have.begin(), have.end(), [](const Shown& s) { return s.cols == 1; }) &&
      std::all_of(want.begin(), want.end(), [](const Shown& s) { return s.cols == 1; })) {
    int blank_from = kColumns;
    while (blank_from > 0 && want[static_cast<size_t>(blank_from - 1)] == Shown{}) --blank_from;
    int changed = 0;
    for (int i = blank_from; i < kColumns; ++i) changed += dirty[static_cast<size_t>(i)];
    if (changed >= kMinErase) {
      erase_from = blank_from;
      while (!dirty[static_cast<size_t>(erase_from)]) ++erase_from;
    }
  }
  const bool skip_last = y == kLines && last_cell_scrolls_;
  const Shown last = have[kColumns - 1];
  for (int i = 0; i < kColumns; ++i) {
    if (i == erase_from) {
      move_to(i + 1, y);
      set_look(kNormalWhite);
      *out_ += caps_.clear_to_eol;
      break;
    }
    if (!dirty[static_cast<size_t>(i)] || want[static_cast<size_t>(i)].cols == 0) continue;
    if (skip_last && i + want[static_cast<size_t>(i)].cols >= kColumns) break;
    write_glyph(i + 1, y, want);
  }
  have = want;
  if (skip_last) have[kColumns - 1] = last;
}

void Renderer::frame(const ScreenView& screen, std::string& out) {
  out_ = &out;
  std::array<bool, kLines> redo{};
  if (full_) {
    pen_known_ = false;
    set_look(kNormalWhite);
    Shown blank{};
    if (caps_.clear_screen.empty()) {
      blank.ch = kUnknownGlyph;  // every cell is written
      cursor_known_ = false;
    } else {
      out += caps_.clear_screen;
      cursor_ = {1, 1};
      cursor_known_ = true;
    }
    for (Row& r : shown_) r.fill(blank);
    redo.fill(true);
  } else {
    bool box = false;
    for (int y = 0; y < kLines; ++y) {
      const Cell* now = screen.cells().data() + y * kColumns;
      const Cell* was = model_.data() + y * kColumns;
      if (std::equal(now, now + kColumns, was)) continue;
      redo[static_cast<size_t>(y)] = true;
      box = box || !same_box_pieces(now, was);
    }
    // A vertical piece's glyph depends on the pieces above and below it: when
    // a line's pieces changed, every line with a vertical piece is looked at.
    if (box && !display_.ambiguous_wide())
      for (int y = 0; y < kLines; ++y)
        if (cells_have_vertical(screen.cells().data() + y * kColumns)) redo[static_cast<size_t>(y)] = true;
  }
  Row want;
  for (int y = 1; y <= kLines; ++y) {
    if (!redo[static_cast<size_t>(y - 1)]) continue;
    build_row(screen, y, want);
    draw_row(y, want);
  }
  model_ = screen.cells();
  full_ = false;

  Pos at = screen.cursor_screen();
  move_to(std::clamp(at.x, 1, kColumns), std::clamp(at.y, 1, kLines));
  const int state = screen.cursor_visible() ? 1 : 0;
  if (state != cursor_state_) {
    out += state ? caps_.cursor_normal : caps_.cursor_invisible;
    cursor_state_ = state;
  }
  out_ = nullptr;
}

void Renderer::notice(std::string_view text, std::string& out) {
  out_ = &out;
  pen_known_ = false;
  set_look(kNormalWhite);
  out += caps_.clear_screen.empty() ? caps_.cup(1, 1) : caps_.clear_screen;
  out += text;
  if (cursor_state_ != 0) out += caps_.cursor_invisible;
  cursor_state_ = 0;
  cursor_known_ = false;
  full_ = true;
  out_ = nullptr;
}

void Renderer::forget() {
  pen_known_ = false;
  cursor_known_ = false;
  cursor_state_ = -1;
  full_ = true;
}

std::string Renderer::line_text(const ScreenView& screen, int y) {
  Row row;
  build_row(screen, y, row);
  std::string out;
  for (const Shown& s : row)
    if (s.cols != 0 && !encoder_.append(out, s.ch)) out += "?";
  return out;
}

}  // namespace kit
