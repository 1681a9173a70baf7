/*
 * Converts text between UTF-8 and CP932 through iconv, either leniently or strictly. sj and
 * utf8_from_sjis open a Converter for the call and put "?" where a sequence will not convert.
 * SjisCodec keeps one handle per direction open for its lifetime and gives up at the first such
 * sequence. sjis_from_codepoint uses the lenient Converter but treats a replacement as failure.
 */
#include "common/sjis.hpp"

#include <iconv.h>

#include <cerrno>

namespace kit {
namespace {

// One iconv conversion, owned for the length of a call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; an unconvertible sequence of in_step bytes
  // becomes the replacement and the conversion goes on after it.
  std::string run(std::string_view in, size_t in_step, std::string_view replacement) {
    std::string out;
    // Without a converter the input comes back unchanged, so a caller that must tell the
    // difference asks ok() first.
    if (!ok()) return std::string(in);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      // Output made before an error is kept; E2BIG only means another round with an empty buffer.
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        // A step of 0 takes the length from the UTF-8 lead byte. Cut-off input such as E3 81 asks
        // for 3 bytes, so the step is clipped to the 2 left.
        size_t step = in_step == 0 ? utf8_length(static_cast<unsigned char>(*src)) : in_step;
        if (step > left) step = left;
        src += step;
        left -= step;
        out += replacement;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  static size_t utf8_length(unsigned char b) {
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
  }
  iconv_t cd_;
};

}  // namespace

std::string sj(std::string_view utf8) {
  Converter c("CP932", "UTF-8");
  return c.run(utf8, 0, "?");
}

std::string utf8_from_sjis(std::string_view sjis) {
  std::string out;
  Converter c("UTF-8", "CP932");
  // Convert character by character so that a bad byte costs only itself.
  size_t i = 0;
  while (i < sjis.size()) {
    auto b = static_cast<uint8_t>(sjis[i]);
    size_t len = (is_lead_byte(b) && i + 1 < sjis.size()) ? 2 : 1;
    std::string part = c.run(sjis.substr(i, len), len, "?");
    out += part;
    i += len;
  }
  return out;
}

bool sjis_from_codepoint(char32_t c, std::string& out) {
  std::string utf8;
  if (c < 0x80) {
    out.assign(1, static_cast<char>(c));
    return true;
  }
  auto push = [&](uint32_t v) { utf8 += static_cast<char>(v); };
  if (c < 0x800) {
    push(0xC0 | (c >> 6));
    push(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+3042 becomes E3 81 82, carrying 3, 1 and 2 from its top, middle and low bits.
    push(0xE0 | (c >> 12));
    push(0x80 | ((c >> 6) & 0x3F));
    push(0x80 | (c & 0x3F));
  } else {
    push(0xF0 | (c >> 18));
    push(0x80 | ((c >> 12) & 0x3F));
    push(0x80 | ((c >> 6) & 0x3F));
    push(0x80 | (c & 0x3F));
  }
  Converter conv("CP932", "UTF-8");
  if (!conv.ok()) return false;
  // NUL marks failure: c is at least 0x80 here, so a real result holds none. The explicit length
  // matters, as a plain "\0" would give an empty view.
  std::string r = conv.run(utf8, utf8.size(), std::string_view("\0", 1));
  if (r.empty() || r.find('\0') != std::string::npos) return false;
  out = r;
  return true;
}

namespace {
// The handle is reused, so it is reset first in case an earlier call stopped midway. After a
// failure out may hold the part converted so far; empty input succeeds with an empty out.
bool convert_strict(void* handle, std::string_view in, std::string& out) {
  auto cd = static_cast<iconv_t>(handle);
  out.clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[512];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}
}  // namespace

SjisCodec::SjisCodec()
    : to_sjis_(reinterpret_cast<void*>(iconv_open("CP932", "UTF-8"))),
      to_utf8_(reinterpret_cast<void*>(iconv_open("UTF-8", "CP932"))) {}

SjisCodec::~SjisCodec() {
  for (void* h : {to_sjis_, to_utf8_})
    if (static_cast<iconv_t>(h) != reinterpret_cast<iconv_t>(-1)) iconv_close(static_cast<iconv_t>(h));
}

bool SjisCodec::to_sjis(std::string_view utf8, std::string& out) { return convert_strict(to_sjis_, utf8, out); }
bool SjisCodec::to_utf8(std::string_view sjis, std::string& out) { return convert_strict(to_utf8_, sjis, out); }

std::string repeat(std::string_view piece, int n) {
  std::string out;
  // A negative n would turn into a huge size_t, so it reserves 0 and the loop adds nothing.
  out.reserve(piece.size() * static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace kit
