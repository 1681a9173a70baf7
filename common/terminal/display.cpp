#include "common/terminal/display.hpp"

#include <iconv.h>
#include <locale.h>

#include <cwchar>

#include "common/sjis.hpp"

namespace kit {
namespace {

constexpr char32_t kWideStandIn = U'〓';  // the customary mark for a character that cannot be shown
constexpr char32_t kNarrowStandIn = U'?';

// The PC-98 box pieces, each drawn as two narrow glyphs so that a frame
// closes at its true edges. A piece that reaches to the right (┌ └ ├ ┬ ┴ ─)
// has its line glyph in the first cell and the horizontal line in the second;
// a piece that closes a frame on the right (┐ ┘ ┤) has the horizontal line
// reaching in from the left in the first cell and its corner or side in the
// second. The vertical piece serves both edges; which one it is comes from
// the cells around it (vertical_glyph).
struct BoxPiece {
  uint8_t trail;
  char32_t first, second;
};
constexpr uint8_t kVerticalTrail = 0xA4;
constexpr BoxPiece kBoxPieces[] = {
    {0xA2, U'─', U'─'}, {0xAE, U'┌', U'─'}, {0xB2, U'─', U'┐'}, {0xB6, U'└', U'─'}, {0xBA, U'─', U'┘'},
    {0xBE, U'├', U'─'}, {0xC6, U'─', U'┤'}, {0xCE, U'┬', U'─'}, {0xD6, U'┴', U'─'},
};
const BoxPiece* box_piece(uint8_t trail) {
  for (const auto& p : kBoxPieces)
    if (p.trail == trail) return &p;
  return nullptr;
}

// The trail byte of the box piece whose lead cell is (x, y), or 0.
uint8_t box_trail_at(const Console& con, int x, int y) {
  if (x >= kColumns || y < 1 || y > kLines) return 0;
  const Cell& lead = con.cell(x, y);
  const Cell& trail = con.cell(x + 1, y);
  if (lead.part != CellPart::lead || lead.ch != 0x86 || trail.part != CellPart::trail) return 0;
  return trail.ch;
}

// A vertical piece is the right side of a frame when the nearest other box
// piece in its two cells, above it and then below it across vertical pieces
// only, closes on the right (┐ ┘ ┤); the left side when that piece reaches
// to the right. With no such piece it is a right side in the last two
// columns of the screen and a left side anywhere else.
Glyph vertical_glyph(const Console& con, int x, int y) {
  for (int step : {-1, 1}) {
    for (int line = y + step;; line += step) {
      const uint8_t t = box_trail_at(con, x, line);
      if (t == kVerticalTrail) continue;
      if (const BoxPiece* p = box_piece(t)) {
        if (p->first == U'─') return Glyph{U' ', U'│', false};
        return Glyph{U'│', U' ', false};
      }
      break;
    }
  }
  if (x + 1 == kColumns) return Glyph{U' ', U'│', false};
  return Glyph{U'│', U' ', false};
}

// User-defined characters (lead bytes 0xF0 to 0xF9) have no glyph on a
// Linux terminal: iconv maps them to private-use code points.
constexpr bool is_user_defined_lead(uint8_t b) { return b >= 0xF0 && b <= 0xF9; }

}  // namespace

namespace {

// A UTF-8 character type for wcwidth, made once; null where the system has
// none. It is never changed after it is made, so it carries nothing from
// one run of a program to the next.
locale_t utf8_ctype() {
  static const locale_t ctype = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
    return static_cast<locale_t>(nullptr);
  }();
  return ctype;
}

}  // namespace

int display_width(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  const locale_t ctype = utf8_ctype();
  if (!ctype) return table_width(c);
  const locale_t old = uselocale(ctype);
  const int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(old);
  return w < 0 ? 0 : w;  // not printable: no columns
}

int table_width(char32_t c) {
  if (c == 0) return 0;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if (c >= 0x300 && c <= 0x36F) return 0;  // combining marks
  // East Asian wide and full-width ranges, as terminals count them.
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct CellDisplay::Iconv {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  ~Iconv() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  // The one code point of a double-byte character, or 0.
  char32_t convert(uint8_t lead, uint8_t trail) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[16];
    char* src = in;
    char* dst = reinterpret_cast<char*>(out);
    size_t in_left = 2, out_left = sizeof out;
    size_t r = iconv(cd, &src, &in_left, &dst, &out_left);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<size_t>(-1) || in_left != 0 || sizeof out - out_left != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
  }
};

CellDisplay::CellDisplay() : iconv_(std::make_unique<Iconv>()), cache_(65536, 0), widths_(65536, -1) {}
CellDisplay::~CellDisplay() = default;

Glyph CellDisplay::single(uint8_t b) const {
  if (b >= 0x20 && b <= 0x7E) return Glyph{b, 0, false};
  if (is_half_width_kana(b)) return Glyph{static_cast<char32_t>(0xFF61 + (b - 0xA1)), 0, false};
  return Glyph{kNarrowStandIn, 0, true};
}

Glyph CellDisplay::pair(uint8_t lead, uint8_t trail) {
  if (lead == 0x86) {
    if (trail == kVerticalTrail) return Glyph{U'│', U' ', false};  // the left side; glyph_at knows the edge
    if (const BoxPiece* p = box_piece(trail)) return Glyph{p->first, p->second, false};
    return Glyph{kWideStandIn, 0, true};
  }
  if (is_user_defined_lead(lead)) return Glyph{kWideStandIn, 0, true};
  char32_t& c = cache_[static_cast<size_t>(lead) << 8 | trail];
  if (c == 0) {
    char32_t u = iconv_->convert(lead, trail);
    c = u == 0 ? 0xFFFFFFFF : u;
  }
  if (c == 0xFFFFFFFF) return Glyph{kWideStandIn, 0, true};
  int8_t& width = widths_[static_cast<size_t>(lead) << 8 | trail];
  if (width < 0) width = static_cast<int8_t>(display_width(c));
  switch (width) {
    case 2:
      return Glyph{c, 0, false};
    case 1:
      return Glyph{c, U' ', false};  // a narrow character keeps its two columns with a blank
    default:
      return Glyph{kWideStandIn, 0, true};
  }
}

Glyph CellDisplay::glyph_at(const Console& console, int x, int y, int& cells) {
  const Cell& c = console.cell(x, y);
  cells = 1;
  if (c.part == CellPart::lead && x < kColumns && console.cell(x + 1, y).part == CellPart::trail) {
    cells = 2;
    const uint8_t trail = console.cell(x + 1, y).ch;
    if (c.ch == 0x86 && trail == kVerticalTrail) return vertical_glyph(console, x, y);
    return pair(c.ch, trail);
  }
  if (c.part == CellPart::single) return single(c.ch);
  return Glyph{kNarrowStandIn, 0, true};  // half a character without its other half
}

std::string CellDisplay::line_utf8(const Console& console, int y) {
  std::string out;
  for (int x = 1, cells = 1; x <= kColumns; x += cells) {
    const Glyph g = glyph_at(console, x, y, cells);
    append_utf8(out, g.first);
    if (g.second) append_utf8(out, g.second);
  }
  return out;
}

}  // namespace kit
