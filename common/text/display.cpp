#include "common/text/display.hpp"

#include <iconv.h>

#include <algorithm>

#include "common/text/sjis.hpp"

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
// Where the terminal draws such characters two columns wide, each piece is
// its own glyph (own), one glyph over both cells, as on the PC-98.
struct BoxPiece {
  uint8_t trail;
  char32_t first, second, own;
};
constexpr uint8_t kVerticalTrail = 0xA4;
constexpr BoxPiece kBoxPieces[] = {
    {0xA2, U'─', U'─', U'─'}, {0xAE, U'┌', U'─', U'┌'}, {0xB2, U'─', U'┐', U'┐'},
    {0xB6, U'└', U'─', U'└'}, {0xBA, U'─', U'┘', U'┘'}, {0xBE, U'├', U'─', U'├'},
    {0xC6, U'─', U'┤', U'┤'}, {0xCE, U'┬', U'─', U'┬'}, {0xD6, U'┴', U'─', U'┴'},
};
const BoxPiece* box_piece(uint8_t trail) {
  for (const auto& p : kBoxPieces)
    if (p.trail == trail) return &p;
  return nullptr;
}

// The trail byte of the box piece whose lead cell is (x, y), or 0.
uint8_t box_trail_at(const ScreenView& con, int x, int y) {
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
Glyph vertical_glyph(const ScreenView& con, int x, int y) {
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

// The East Asian ambiguous-width code points of the Basic Multilingual Plane
// (Unicode 14.0 East_Asian_Width=A, without marks, private use and
// unassigned points): a terminal of the wide kind draws them two columns wide.
struct CodeRange {
  char32_t first, last;
};
constexpr CodeRange kAmbiguous[] = {
{0x00A1, 0x00A1}, {0x00A4, 0x00A4}, {0x00A7, 0x00A8}, {0x00AA, 0x00AA}, {0x00AD, 0x00AE}, {0x00B0, 0x00B4},
{0x00B6, 0x00BA}, {0x00BC, 0x00BF}, {0x00C6, 0x00C6}, {0x00D0, 0x00D0}, {0x00D7, 0x00D8}, {0x00DE, 0x00E1},
{0x00E6, 0x00E6}, {0x00E8, 0x00EA}, {0x00EC, 0x00ED}, {0x00F0, 0x00F0}, {0x00F2, 0x00F3}, {0x00F7, 0x00FA},
{0x00FC, 0x00FC}, {0x00FE, 0x00FE}, {0x0101, 0x0101}, {0x0111, 0x0111}, {0x0113, 0x0113}, {0x011B, 0x011B},
{0x0126, 0x0127}, {0x012B, 0x012B}, {0x0131, 0x0133}, {0x0138, 0x0138}, {0x013F, 0x0142}, {0x0144, 0x0144},
{0x0148, 0x014B}, {0x014D, 0x014D}, {0x0152, 0x0153}, {0x0166, 0x0167}, {0x016B, 0x016B}, {0x01CE, 0x01CE},
{0x01D0, 0x01D0}, {0x01D2, 0x01D2}, {0x01D4, 0x01D4}, {0x01D6, 0x01D6}, {0x01D8, 0x01D8}, {0x01DA, 0x01DA},
{0x01DC, 0x01DC}, {0x0251, 0x0251}, {0x0261, 0x0261}, {0x02C4, 0x02C4}, {0x02C7, 0x02C7}, {0x02C9, 0x02CB},
{0x02CD, 0x02CD}, {0x02D0, 0x02D0}, {0x02D8, 0x02DB}, {0x02DD, 0x02DD}, {0x02DF, 0x02DF}, {0x0391, 0x03A1},
{0x03A3, 0x03A9}, {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x0401, 0x0401}, {0x0410, 0x044F}, {0x0451, 0x0451},
{0x2010, 0x2010}, {0x2013, 0x2016}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2022}, {0x2024, 0x2027},
{0x2030, 0x2030}, {0x2032, 0x2033}, {0x2035, 0x2035}, {0x203B, 0x203B}, {0x203E, 0x203E}, {0x2074, 0x2074},
{0x207F, 0x207F}, {0x2081, 0x2084}, {0x20AC, 0x20AC}, {0x2103, 0x2103}, {0x2105, 0x2105}, {0x2109, 0x2109},
{0x2113, 0x2113}, {0x2116, 0x2116}, {0x2121, 0x2122}, {0x2126, 0x2126}, {0x212B, 0x212B}, {0x2153, 0x2154},
{0x215B, 0x215E}, {0x2160, 0x216B}, {0x2170, 0x2179}, {0x2189, 0x2189}, {0x2190, 0x2199}, {0x21B8, 0x21B9},
{0x21D2, 0x21D2}, {0x21D4, 0x21D4}, {0x21E7, 0x21E7}, {0x2200, 0x2200}, {0x2202, 0x2203}, {0x2207, 0x2208},
{0x220B, 0x220B}, {0x220F, 0x220F}, {0x2211, 0x2211}, {0x2215, 0x2215}, {0x221A, 0x221A}, {0x221D, 0x2220},
{0x2223, 0x2223}, {0x2225, 0x2225}, {0x2227, 0x222C}, {0x222E, 0x222E}, {0x2234, 0x2237}, {0x223C, 0x223D},
{0x2248, 0x2248}, {0x224C, 0x224C}, {0x2252, 0x2252}, {0x2260, 0x2261}, {0x2264, 0x2267}, {0x226A, 0x226B},
{0x226E, 0x226F}, {0x2282, 0x2283}, {0x2286, 0x2287}, {0x2295, 0x2295}, {0x2299, 0x2299}, {0x22A5, 0x22A5},
{0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2460, 0x24E9}, {0x24EB, 0x254B}, {0x2550, 0x2573}, {0x2580, 0x258F},
{0x2592, 0x2595}, {0x25A0, 0x25A1}, {0x25A3, 0x25A9}, {0x25B2, 0x25B3}, {0x25B6, 0x25B7}, {0x25BC, 0x25BD},
{0x25C0, 0x25C1}, {0x25C6, 0x25C8}, {0x25CB, 0x25CB}, {0x25CE, 0x25D1}, {0x25E2, 0x25E5}, {0x25EF, 0x25EF},
{0x2605, 0x2606}, {0x2609, 0x2609}, {0x260E, 0x260F}, {0x261C, 0x261C}, {0x261E, 0x261E}, {0x2640, 0x2640},
{0x2642, 0x2642}, {0x2660, 0x2661}, {0x2663, 0x2665}, {0x2667, 0x266A}, {0x266C, 0x266D}, {0x266F, 0x266F},
{0x269E, 0x269F}, {0x26BF, 0x26BF}, {0x26C6, 0x26CD}, {0x26CF, 0x26D3}, {0x26D5, 0x26E1}, {0x26E3, 0x26E3},
{0x26E8, 0x26E9}, {0x26EB, 0x26F1}, {0x26F4, 0x26F4}, {0x26F6, 0x26F9}, {0x26FB, 0x26FC}, {0x26FE, 0x26FF},
{0x273D, 0x273D}, {0x2776, 0x277F}, {0x2B56, 0x2B59}, {0x3248, 0x324F}, {0xFFFD, 0xFFFD}
};

// User-defined characters (lead bytes 0xF0 to 0xF9) have no glyph on a
// Linux terminal: iconv maps them to private-use code points.
constexpr bool is_user_defined_lead(uint8_t b) { return b >= 0xF0 && b <= 0xF9; }

}  // namespace

bool is_ambiguous(char32_t c) {
  auto it = std::upper_bound(std::begin(kAmbiguous), std::end(kAmbiguous), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(kAmbiguous) && c <= std::prev(it)->last;
}

int display_width(char32_t c, bool ambiguous_wide) {
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if ((c >= 0x300 && c <= 0x36F) || c == 0x200B || (c >= 0xFE00 && c <= 0xFE0F)) return 0;  // marks, selectors
  if (c >= 0xE000 && c <= 0xF8FF) return 0;  // private use: no glyph anyone agrees on
  // East Asian wide and full-width ranges, as terminals count them.
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  if (ambiguous_wide && is_ambiguous(c)) return 2;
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

CellDisplay::CellDisplay(bool ambiguous_wide)
    : iconv_(std::make_unique<Iconv>()), cache_(65536, 0), widths_(65536, -1), wide_(ambiguous_wide) {}
CellDisplay::~CellDisplay() = default;

Glyph CellDisplay::single(uint8_t b) const {
  if (b >= 0x20 && b <= 0x7E) return Glyph{b, 0, false};
  if (is_half_width_kana(b)) return Glyph{static_cast<char32_t>(0xFF61 + (b - 0xA1)), 0, false};
  return Glyph{kNarrowStandIn, 0, true};
}

void CellDisplay::set_ambiguous_wide(bool wide) {
  if (wide == wide_) return;
  std::fill(widths_.begin(), widths_.end(), -1);  // the widths looked up so far were for the other kind
  wide_ = wide;
}

Glyph CellDisplay::pair(uint8_t lead, uint8_t trail) {
  const bool wide = wide_;
  if (lead == 0x86) {
    if (trail == kVerticalTrail) return wide ? Glyph{U'│', 0, false} : Glyph{U'│', U' ', false};
    if (const BoxPiece* p = box_piece(trail)) return wide ? Glyph{p->own, 0, false} : Glyph{p->first, p->second, false};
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
  if (width < 0) width = static_cast<int8_t>(display_width(c, wide));
  switch (width) {
    case 2:
      return Glyph{c, 0, false};
    case 1:
      return Glyph{c, U' ', false};  // a narrow character keeps its two columns with a blank
    default:
      return Glyph{kWideStandIn, 0, true};
  }
}

Glyph CellDisplay::glyph_at(const ScreenView& screen, int x, int y, int& cells) {
  const Cell& c = screen.cell(x, y);
  cells = 1;
  if (c.part == CellPart::lead && x < kColumns && screen.cell(x + 1, y).part == CellPart::trail) {
    cells = 2;
    const uint8_t trail = screen.cell(x + 1, y).ch;
    if (c.ch == 0x86 && trail == kVerticalTrail && !wide_) return vertical_glyph(screen, x, y);
    return pair(c.ch, trail);
  }
  if (c.part == CellPart::single) return single(c.ch);
  // Half a character without its other half beside it. Half a box piece
  // that something covers (a help box over a frame) shows its own narrow
  // glyph, where the pieces are drawn narrow; anything else the stand-in.
  const bool lead_half = c.part == CellPart::lead;
  const uint8_t lead = lead_half ? c.ch : c.other, trail = lead_half ? c.other : c.ch;
  if (lead == 0x86 && !wide_) {
    const int piece_x = lead_half ? x : x - 1;
    if (trail == kVerticalTrail && piece_x >= 1) {
      const Glyph v = vertical_glyph(screen, piece_x, y);
      return Glyph{lead_half ? v.first : v.second, 0, false};
    }
    if (const BoxPiece* p = box_piece(trail)) return Glyph{lead_half ? p->first : p->second, 0, false};
  }
  return Glyph{kNarrowStandIn, 0, true};
}

std::string CellDisplay::line_utf8(const ScreenView& screen, int y) {
  std::string out;
  for (int x = 1, cells = 1; x <= kColumns; x += cells) {
    const Glyph g = glyph_at(screen, x, y, cells);
    append_utf8(out, g.first);
    if (g.second) append_utf8(out, g.second);
  }
  return out;
}

}  // namespace kit
