#include "common/text/file_charset.hpp"

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/text/display.hpp"
#include "common/text/encoding.hpp"
#include "common/text/sjis.hpp"

namespace kit {
namespace {

constexpr int kTextBytes = 16;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// One iconv conversion descriptor, closed at the end.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != kNoIconv) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole of in converted, or false (nothing kept) where any of it
  // does not convert.
  bool convert(std::string_view in, std::string& out) {
    out.clear();
    if (cd_ == kNoIconv) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string src(in);
    char* s = src.data();
    size_t left = src.size();
    char buffer[256];
    while (left > 0) {
      char* d = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &s, &left, &d, &room);
      out.append(buffer, static_cast<size_t>(d - buffer));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    char* d = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd_, nullptr, nullptr, &d, &room) == static_cast<size_t>(-1)) return false;
    out.append(buffer, static_cast<size_t>(d - buffer));
    return true;
  }

  // The one code point of in, or 0.
  char32_t code_point(std::string_view in) {
    std::string out;
    if (!convert(in, out) || out.size() != 4) return 0;
    const auto* u = reinterpret_cast<const uint8_t*>(out.data());
    return static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24);
  }

 private:
  iconv_t cd_;
};

// The Shift-JIS pair of every code point of the Basic Multilingual Plane
// that has one (lead << 8 | trail, 0 for none) and the code point of every
// pair, built once from iconv's CP932 by walking the pairs. Where several
// pairs stand for one code point (NEC's and IBM's rows of the same
// symbols) the lowest is kept: the JIS X 0208 one where there is one.
struct PairTables {
  std::vector<uint16_t> pair_of;     // per code point below 0x10000
  std::vector<char32_t> point_of;    // per pair code
  PairTables() : pair_of(0x10000, 0), point_of(0x10000, 0) {
    Converter cd("UTF-32LE", "CP932");
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!is_lead_byte(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!is_trail_byte(static_cast<uint8_t>(trail))) continue;
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const char32_t u = cd.code_point(std::string_view(in, 2));
        if (u == 0 || u >= 0x10000) continue;
        const auto code = static_cast<uint16_t>(lead << 8 | trail);
        point_of[code] = u;
        if (pair_of[u] == 0) pair_of[u] = code;
      }
    }
  }
};

const PairTables& pair_tables() {
  static const PairTables tables;
  return tables;
}

// The Shift-JIS pair of every JIS X 0212 code (EUC-JP's three-byte codes
// after 0x8F), through its code point: IBM's extension rows of CP932 hold
// some of them. 0 for none.
struct SupplementTable {
  std::vector<uint16_t> pair_of = std::vector<uint16_t>(94 * 94, 0);
  SupplementTable() {
    Converter cd("UTF-32LE", "EUC-JP");
    const PairTables& pairs = pair_tables();
    for (int row = 0; row < 94; ++row) {
      for (int cell = 0; cell < 94; ++cell) {
        const char in[3] = {'\x8F', static_cast<char>(0xA1 + row), static_cast<char>(0xA1 + cell)};
        const char32_t u = cd.code_point(std::string_view(in, 3));
        if (u != 0 && u < 0x10000) pair_of[static_cast<size_t>(row * 94 + cell)] = pairs.pair_of[u];
      }
    }
  }
};

const SupplementTable& supplement_table() {
  static const SupplementTable table;
  return table;
}

constexpr bool is_printable_ascii(uint8_t b) { return b >= 0x20 && b <= 0x7E; }
constexpr bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }
constexpr bool is_euc_byte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// The cells of one character of `len` bytes at out: its Shift-JIS pair
// (code, 0 for none: "〓"), then the continuation mark.
inline void put_pair(uint16_t code, int len, char* out) {
  if (code != 0) {
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
  } else {
    out[0] = kNoFormMark[0];
    out[1] = kNoFormMark[1];
  }
  for (int k = 2; k < len; ++k) out[k] = kContinuationMark;
}

// A character of `len` bytes shown in its first cell alone (a half-width
// katakana, a control character), the continuation mark after it.
inline void put_single(char first, int len, char* out) {
  out[0] = first;
  for (int k = 1; k < len; ++k) out[k] = kContinuationMark;
}

// Per UTF-8 lead byte: the character's length (0: no lead) and the range
// of its second byte, which rules out the overlong forms (after 0xE0 and
// 0xF0), the surrogates (after 0xED) and the codes past U+10FFFF (after
// 0xF4).
struct Utf8Lead {
  uint8_t length, low, high;
};
struct Utf8LeadTable {
  Utf8Lead lead[256];
  constexpr Utf8LeadTable() : lead{} {
    for (int b = 0xC2; b <= 0xF4; ++b) {
      Utf8Lead& l = lead[b];
      l.length = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
      l.low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
      l.high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    }
  }
};
constexpr Utf8LeadTable kUtf8Leads;

// The length of the valid UTF-8 character at row[k] that ends inside the
// row, or 0: a byte that cannot lead, an overlong form, a surrogate, a code
// past U+10FFFF, a missing continuation, or the row's end first.
inline int utf8_length(const uint8_t* row, int k, int n) {
  const Utf8Lead& l = kUtf8Leads.lead[row[k]];
  const int len = l.length;
  if (len == 0 || k + len > n) return 0;
  const uint8_t second = row[k + 1];
  if (second < l.low || second > l.high) return 0;
  if (len >= 3 && !is_continuation(row[k + 2])) return 0;
  if (len == 4 && !is_continuation(row[k + 3])) return 0;
  return len;
}

inline char32_t utf8_point(const uint8_t* p, int len) {
  switch (len) {
    case 2: return static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    case 3: return static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    default:
      return static_cast<char32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
  }
}

// What a byte shows alone in UTF-8, EUC-JP and ASCII: printable ASCII as it
// is, '.' for everything else.
struct LoneTable {
  char shown[256];
  constexpr LoneTable() : shown{} {
    for (int b = 0; b < 256; ++b) shown[b] = b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
  }
};
constexpr LoneTable kLone;

// The bytes that can start a character of several bytes: UTF-8's leads
// 0xC2 to 0xF4, EUC-JP's 0x8E, 0x8F and 0xA1 to 0xFE.
struct StartTable {
  bool utf8[256], euc[256];
  constexpr StartTable() : utf8{}, euc{} {
    for (int b = 0; b < 256; ++b) {
      utf8[b] = b >= 0xC2 && b <= 0xF4;
      euc[b] = b == 0x8E || b == 0x8F || (b >= 0xA1 && b <= 0xFE);
    }
  }
};
constexpr StartTable kStarts;

// Every byte's lone form first; then the bytes that may start a character
// of several bytes (starts: one bit per position), in order, each read as
// the start of one unless a character before it took it. Every byte of
// such a character is itself such a byte or lies past its start, so the
// bytes between the starts keep their lone forms: the row is walked by
// its few starts, not byte by byte (rows of binary data hold many bytes
// that no character starts with).
// The lone forms of a whole row of 16 bytes and its starts: the bytes from
// first to first + span (a range of byte values that can start a
// character), sixteen bytes at a time.
#if defined(__SSE2__)
inline unsigned lone_forms_16(const uint8_t* row, char* out, uint8_t first, uint8_t span) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  // 0x20 to 0x7E: above 0x1F and below 0x7F as signed bytes.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
  const __m128i shown = _mm_or_si128(_mm_and_si128(printable, v), _mm_andnot_si128(printable, _mm_set1_epi8('.')));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shown);
  const __m128i from_first = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(first)));
  const __m128i in_span = _mm_cmpeq_epi8(_mm_min_epu8(from_first, _mm_set1_epi8(static_cast<char>(span))), from_first);
  return static_cast<unsigned>(_mm_movemask_epi8(in_span));
}
#endif

template <typename Start>
inline void column_by_starts(const bool* can_start, const uint8_t* row, int n, char* out, Start start_at) {
  unsigned starts = 0;
#if defined(__SSE2__)
  // UTF-8's leads are one range; EUC-JP's 0x8E and 0x8F lie beside its
  // 0xA1 to 0xFE, so a whole row takes the range 0x8E to 0xFE and the
  // walk skips the few bytes between (they start nothing).
  if (n == kTextBytes) {
    const bool utf8 = can_start == kStarts.utf8;
    starts = lone_forms_16(row, out, utf8 ? 0xC2 : 0x8E, utf8 ? 0xF4 - 0xC2 : 0xFE - 0x8E);
  } else
#endif
    for (int k = 0; k < n; ++k) {
      out[k] = kLone.shown[row[k]];
      starts |= static_cast<unsigned>(can_start[row[k]]) << k;
    }
  for (int next = 0; starts != 0; starts &= starts - 1) {
    const int k = __builtin_ctz(starts);
    if (k >= next) next = k + start_at(k);
  }
}

void utf8_column(bool kana, const uint8_t* row, int n, char* out) {
  const PairTables* pairs = nullptr;
  column_by_starts(kStarts.utf8, row, n, out, [&](int k) {
    const int len = utf8_length(row, k, n);
    if (len == 0) return 0;
    const char32_t c = utf8_point(row + k, len);
    if (c < 0xA0) {
      put_single('.', len, out + k);  // the controls of U+0080 to U+009F
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      put_single(kana ? static_cast<char>(0xA1 + (c - 0xFF61)) : '.', len, out + k);
    } else {
      if (!pairs) pairs = &pair_tables();
      put_pair(c < 0x10000 ? pairs->pair_of[c] : 0, len, out + k);
    }
    return len;
  });
}

void euc_column(bool kana, const uint8_t* row, int n, char* out) {
  column_by_starts(kStarts.euc, row, n, out, [&](int k) {
    const uint8_t b = row[k];
    if (!kStarts.euc[b]) return 0;
    if (b == 0x8E && k + 1 < n && is_half_width_kana(row[k + 1])) {
      put_single(kana ? static_cast<char>(row[k + 1]) : '.', 2, out + k);
      return 2;
    }
    if (b == 0x8F && k + 2 < n && is_euc_byte(row[k + 1]) && is_euc_byte(row[k + 2])) {
      put_pair(supplement_table().pair_of[static_cast<size_t>((row[k + 1] - 0xA1) * 94 + (row[k + 2] - 0xA1))], 3,
               out + k);
      return 3;
    }
    if (is_euc_byte(b) && k + 1 < n && is_euc_byte(row[k + 1])) {
      // JIS X 0208's rows and cells, the same in Shift-JIS by arithmetic.
      const int r = b - 0xA0, cell = row[k + 1] - 0xA0;
      const int lead = (r + 1) / 2 + (r <= 62 ? 0x80 : 0xC0);
      const int trail = r % 2 == 1 ? cell + (cell <= 63 ? 0x3F : 0x40) : cell + 0x9E;
      put_pair(static_cast<uint16_t>(lead << 8 | trail), 2, out + k);
      return 2;
    }
    return 0;
  });
}

void sjis_column(bool kana, const uint8_t* row, int n, char* out) {
  for (int k = 0; k < n;) {
    const uint8_t b = row[k];
    // A pair is shown whole only when both bytes lie inside the row.
    if (is_lead_byte(b) && k + 1 < n && is_trail_byte(row[k + 1])) {
      out[k] = static_cast<char>(b);
      out[k + 1] = static_cast<char>(row[k + 1]);
      k += 2;
      continue;
    }
    out[k++] = is_printable_ascii(b) || (kana && is_half_width_kana(b)) ? static_cast<char>(b) : '.';
  }
}

// The name without case, '-' and '_'.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

std::optional<FileCharset> charset_from_name(std::string_view name) {
  struct Name {
    std::string_view folded;
    FileCharset charset;
  };
  static constexpr Name kNames[] = {
      {"shiftjis", FileCharset::shift_jis}, {"sjis", FileCharset::shift_jis}, {"cp932", FileCharset::shift_jis},
      {"eucjp", FileCharset::euc_jp},       {"utf8", FileCharset::utf8},      {"ascii", FileCharset::ascii},
      {"usascii", FileCharset::ascii},
  };
  const std::string key = folded(name);
  for (const Name& n : kNames)
    if (n.folded == key) return n.charset;
  return std::nullopt;
}

std::string_view charset_name(FileCharset c) {
  switch (c) {
    case FileCharset::euc_jp: return "EUC-JP";
    case FileCharset::utf8: return "UTF-8";
    case FileCharset::ascii: return "ASCII";
    case FileCharset::shift_jis: break;
  }
  return "Shift-JIS";
}

bool charset_from_environment(FileCharset& out, std::string& error) {
  const char* value = std::getenv(kCharsetVariable);
  out = FileCharset::shift_jis;
  if (!value || !*value) return true;
  if (const auto c = charset_from_name(value)) {
    out = *c;
    return true;
  }
  error = std::string(kCharsetVariable) + ": " + unknown_charset_message(value);
  return false;
}

std::string unknown_charset_message(std::string_view name) {
  return "not a character set: " + std::string(name) + " (shift-jis, sjis, cp932, euc-jp, utf-8, ascii)";
}

void charset_text_column(FileCharset charset, bool kana, const uint8_t* row, int n, char* out) {
  n = n < 0 ? 0 : n > kTextBytes ? kTextBytes : n;
  switch (charset) {
    case FileCharset::shift_jis: sjis_column(kana, row, n, out); break;
    case FileCharset::utf8: utf8_column(kana, row, n, out); break;
    case FileCharset::euc_jp: euc_column(kana, row, n, out); break;
    case FileCharset::ascii:
      for (int k = 0; k < n; ++k) out[k] = kLone.shown[row[k]];
      break;
  }
  std::memset(out + n, ' ', static_cast<size_t>(kTextBytes - n));
}

std::string charset_from_sjis(FileCharset charset, std::string_view sjis) {
  if (sjis.empty()) return {};
  const auto b = static_cast<uint8_t>(sjis[0]);
  switch (charset) {
    case FileCharset::shift_jis: return std::string(sjis);
    case FileCharset::ascii: return b < 0x80 && sjis.size() == 1 ? std::string(sjis) : std::string();
    case FileCharset::euc_jp:
      if (sjis.size() == 1) {
        if (b < 0x80) return std::string(sjis);
        if (is_half_width_kana(b)) return std::string{'\x8E', static_cast<char>(b)};
        return {};
      }
      return euc_from_sjis(b, static_cast<uint8_t>(sjis[1]));
    case FileCharset::utf8: {
      char32_t c = 0;
      if (sjis.size() == 1) {
        if (b < 0x80) return std::string(sjis);
        if (is_half_width_kana(b)) c = 0xFF61 + (b - 0xA1);
      } else if (sjis.size() == 2) {
        c = pair_tables().point_of[static_cast<size_t>(b << 8 | static_cast<uint8_t>(sjis[1]))];
      }
      if (c == 0) return {};
      std::string out;
      append_utf8(out, c);
      return out;
    }
  }
  return {};
}

bool text_in_charset(FileCharset charset, std::string_view sjis, std::string& out) {
  out.clear();
  for (size_t i = 0; i < sjis.size();) {
    const size_t len = is_lead_byte(static_cast<uint8_t>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    const std::string bytes = charset_from_sjis(charset, sjis.substr(i, len));
    if (bytes.empty()) return false;
    out += bytes;
    i += len;
  }
  return true;
}

bool text_from_utf8(FileCharset charset, std::string_view utf8, std::string& out) {
  out.clear();
  switch (charset) {
    case FileCharset::shift_jis: {
      SjisCodec codec;
      return codec.to_sjis(utf8, out);
    }
    case FileCharset::euc_jp: {
      Converter cd("EUC-JP", "UTF-8");
      return cd.convert(utf8, out);
    }
    case FileCharset::utf8:
    case FileCharset::ascii: {
      const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
      const int n = static_cast<int>(utf8.size());
      for (int k = 0; k < n;) {
        if (p[k] < 0x80) {
          ++k;
          continue;
        }
        const int len = charset == FileCharset::utf8 ? utf8_length(p, k, n) : 0;
        if (len == 0) return false;
        k += len;
      }
      out = std::string(utf8);
      return true;
    }
  }
  return false;
}

}  // namespace kit
