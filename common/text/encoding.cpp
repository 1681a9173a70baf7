#include "common/text/encoding.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>

#include "common/text/sjis.hpp"
#include "common/text/display.hpp"

namespace kit {
namespace {

// The name without case, '-' and '_': "Shift_JIS" and "SHIFT-JIS" agree.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '-' && c != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Converts in[0, in_size) with cd; the output, or nothing when any of it
// does not convert. The converter is reset afterwards.
bool convert(iconv_t cd, const char* in, size_t in_size, std::string& out) {
  if (cd == kNoIconv) return false;
  // Room for the single character that encoded passes in. Output that does not fit makes iconv
  // return -1, so convert returns false and leaves out untouched.
  char buf[16];
  char* src = const_cast<char*>(in);
  char* dst = buf;
  size_t in_left = in_size, out_left = sizeof buf;
  const size_t r = iconv(cd, &src, &in_left, &dst, &out_left);
  size_t flush_left = out_left;
  if (r != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &dst, &flush_left);  // a stateful encoding's end
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (r == static_cast<size_t>(-1) || in_left != 0 || r != 0) return false;  // r > 0: replaced irreversibly
  out.assign(buf, static_cast<size_t>(dst - buf));
  return true;
}

}  // namespace

TextEncoding encoding_of_codeset(std::string_view codeset) {
  const std::string n = folded(codeset);
  if (n == "EUCJP" || n == "EUCJPMS" || n == "EUCJP2004" || n == "UJIS") return TextEncoding::euc_jp;
  if (n == "SHIFTJIS" || n == "SJIS" || n == "CP932" || n == "WINDOWS31J" || n == "MSKANJI" || n == "SHIFTJIS2004" ||
      n == "IBM943")
    return TextEncoding::shift_jis;
  return TextEncoding::utf8;
}

LocaleEncoding locale_encoding() {
  LocaleEncoding le;
  // A locale object of its own, in use on this thread only while it is read:
  // the program's locale stays as it is. (nl_langinfo_l would do without
  // uselocale, but a static glibc answers it from the C locale.)
  locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!l) return le;
  const locale_t old = uselocale(l);
  const char* cs = nl_langinfo(CODESET);
  if (cs && *cs) {
    le.encoding = encoding_of_codeset(cs);
    // cs points into data of the locale in use, so the name is copied before that locale is freed.
    // For utf8 the default name stays, whatever the locale called itself.
    if (le.encoding != TextEncoding::utf8) le.codeset = cs;
  }
  // The thread has to leave l before l is freed.
  uselocale(old);
  freelocale(l);
  return le;
}

bool widths_fixed_by_encoding(TextEncoding e) { return e != TextEncoding::utf8; }

struct CharEncoder::Iconv {
  iconv_t cd = kNoIconv;        // code points to the locale's character set
  iconv_t to_sjis = kNoIconv;   // code points to Shift-JIS (CP932, as the cells are read)
  iconv_t check = kNoIconv;     // the locale's character set to code points: has it this code?
  ~Iconv() {
    for (iconv_t c : {cd, to_sjis, check})
      if (c != kNoIconv) iconv_close(c);
  }
};

CharEncoder::CharEncoder(TextEncoding encoding, std::string codeset)
    : encoding_(encoding), iconv_(std::make_unique<Iconv>()) {
  if (encoding_ == TextEncoding::utf8) return;
  if (codeset.empty()) codeset = encoding_ == TextEncoding::euc_jp ? "EUC-JP" : "SHIFT_JIS";
  iconv_->cd = iconv_open(codeset.c_str(), "UTF-32LE");
  iconv_->check = iconv_open("UTF-32LE", codeset.c_str());
  if (iconv_->cd == kNoIconv) {
    codeset = encoding_ == TextEncoding::euc_jp ? "EUC-JP" : "SHIFT_JIS";
    iconv_->cd = iconv_open(codeset.c_str(), "UTF-32LE");
    if (iconv_->check != kNoIconv) iconv_close(iconv_->check);
    iconv_->check = iconv_open("UTF-32LE", codeset.c_str());
  }
  iconv_->to_sjis = iconv_open("CP932", "UTF-32LE");
}

CharEncoder::~CharEncoder() = default;

// The code of c in the terminal's encoding. A character of the programs'
// own Shift-JIS (c as its cell was read, through CP932) keeps its code: as
// it is in a Shift-JIS locale, by JIS row and cell in EUC-JP, wherever the
// locale's character set has a character at that code. Unicode would take
// another way for some: CP932's "～" (U+FF5E) is JIS X 0212's full-width
// tilde in EUC-JP (8F A2 B7) and missing in Shift-JIS, whose 0x8160 is
// U+301C there; "∥", "－", "￠", "￡", "￢" likewise. Anything else (a
// drawn glyph CP932 lacks) goes through iconv to the character set.
const std::string& CharEncoder::encoded(char32_t c) {
  auto [it, fresh] = cache_.try_emplace(c);
  if (fresh) {
    const char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                        static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
    std::string out, sjis, code;
    if (convert(iconv_->to_sjis, in, sizeof in, sjis)) {
      const auto lead = static_cast<uint8_t>(sjis[0]);
      if (sjis.size() == 2 && is_lead_byte(lead))
        code = encoding_ == TextEncoding::shift_jis ? sjis : euc_from_sjis(lead, static_cast<uint8_t>(sjis[1]));
      else if (sjis.size() == 1 && is_half_width_kana(lead))
        code = encoding_ == TextEncoding::shift_jis ? sjis : "\x8E" + sjis;
    }
    std::string back;
    if (!code.empty() && convert(iconv_->check, code.data(), code.size(), back)) it->second = std::move(code);
    else if (convert(iconv_->cd, in, sizeof in, out)) it->second = std::move(out);
  }
  return it->second;
}

bool CharEncoder::append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return true;
  }
  if (encoding_ == TextEncoding::utf8) {
    append_utf8(out, c);
    return true;
  }
  const std::string& e = encoded(c);
  if (e.empty()) return false;
  out += e;
  return true;
}

int CharEncoder::fixed_columns(char32_t c) {
  // Control characters and DEL take no column.
  if (c < 0x80) return c >= 0x20 && c < 0x7F ? 1 : 0;
  if (encoding_ == TextEncoding::utf8) return 0;
  const std::string& e = encoded(c);
  if (e.empty()) return 0;
  // 0x8E introduces a half-width katakana: two bytes but one column. Any other sequence counts
  // two, even one of three bytes.
  if (encoding_ == TextEncoding::euc_jp) return static_cast<uint8_t>(e[0]) == 0x8E ? 1 : 2;
  return static_cast<int>(std::min<size_t>(e.size(), 2));
}

std::string sjis_from_euc(uint8_t first, uint8_t second) {
  if (first == 0x8E) {
    if (is_half_width_kana(second)) return std::string(1, static_cast<char>(second));
    return {};
  }
  if (first < 0xA1 || first > 0xFE || second < 0xA1 || second > 0xFE) return {};
  const int row = first - 0xA0, cell = second - 0xA0;  // 1..94 each
  // Two rows share one lead byte, and leads jump from 0x9F to 0xE0 after row 62. For 0xB0 0xA1,
  // row 16 and cell 1 give lead 8 + 0x80 = 0x88 and trail 1 + 0x9E = 0x9F.
  int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
  int trail;
  // Odd rows take the lower trails and skip 0x7F: cell 63 gives 0x7E, cell 64 gives 0x80.
  if (row % 2 == 1) trail = cell + (cell <= 63 ? 0x3F : 0x40);
  else trail = cell + 0x9E;
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

std::string euc_from_sjis(uint8_t lead, uint8_t trail) {
  if (!is_lead_byte(lead) || !is_trail_byte(trail) || lead > 0xEF) return {};
  // Lead 0xEF ends at row 94, which is why higher leads were refused above. For 0x83 0x41 the even
  // row is 6; the low trail makes it row 5, cell 2, so the result is 0xA5 0xA2.
  int row = (lead <= 0x9F ? lead - 0x80 : lead - 0xC0) * 2;  // the even row of the pair
  int cell;
  if (trail >= 0x9F) {
    cell = trail - 0x9E;
  } else {
    --row;
    cell = trail - (trail <= 0x7E ? 0x3F : 0x40);
  }
  if (row < 1 || row > 94 || cell < 1 || cell > 94) return {};
  return {static_cast<char>(row + 0xA0), static_cast<char>(cell + 0xA0)};
}

std::string sjis_to_encoding(std::string_view sjis, TextEncoding e, std::string_view stand_in) {
  if (e == TextEncoding::shift_jis) return std::string(sjis);
  if (e == TextEncoding::utf8) return utf8_from_sjis(sjis);
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (is_half_width_kana(b)) {
      out += '\x8E';
      out += static_cast<char>(b);
    } else if (is_lead_byte(b) && i + 1 < sjis.size()) {
      const std::string euc = euc_from_sjis(b, static_cast<uint8_t>(sjis[i + 1]));
      // Both bytes are consumed even when the pair has no EUC-JP form, so its trail is never read
      // as a character of its own.
      out += euc.empty() ? std::string(stand_in) : euc;
      ++i;
    } else {
      out += stand_in;
    }
  }
  return out;
}

}  // namespace kit
