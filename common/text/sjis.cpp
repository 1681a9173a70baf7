#include "common/text/sjis.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace kit {

// One iconv conversion descriptor and the loop that drives it.
class SjisCodec::Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in into out. Strict: stops with false at the first sequence that
  // does not convert. Otherwise that sequence (one character) becomes '?' and
  // the conversion goes on after it.
  bool run(std::string_view in, bool strict, std::string& out) {
    out.clear();
    if (!ok()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[512];
    bool clean = true;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      if (strict) return false;
      clean = false;
      size_t step = std::min(left, char_length(src, left));
      src += step;
      left -= step;
      out += '?';
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return clean;
  }

 private:
  // Bytes of the character that failed. Shift-JIS: a lead byte and the byte
  // after it, whatever that is, as every reader of pairs here takes them (a
  // DOS path is split outside its pairs only, so a converted path must never
  // show a separator that a pair hid). UTF-8: a well-formed sequence that has
  // no Shift-JIS form is one character; a byte that begins no such sequence
  // is one on its own, so that an invalid byte never takes the valid ones
  // after it along.
  size_t char_length(const char* p, size_t left) const {
    auto at = [&](size_t k) { return static_cast<uint8_t>(p[k]); };
    const uint8_t b = at(0);
    if (sjis_source_) return is_lead_byte(b) ? 2 : 1;
    const size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    if (n == 1 || left < n) return 1;
    for (size_t k = 1; k < n; ++k)
      if ((at(k) & 0xC0) != 0x80) return 1;
    return n;
  }
  iconv_t cd_;

 public:
  bool sjis_source_ = false;
};

SjisCodec::SjisCodec()
    : to_sjis_(std::make_unique<Converter>("CP932", "UTF-8")), to_utf8_(std::make_unique<Converter>("UTF-8", "CP932")) {
  to_utf8_->sjis_source_ = true;
}

SjisCodec::~SjisCodec() = default;

bool SjisCodec::to_sjis(std::string_view utf8, std::string& out) { return to_sjis_->run(utf8, true, out); }
bool SjisCodec::to_utf8(std::string_view sjis, std::string& out) { return to_utf8_->run(sjis, true, out); }

std::string SjisCodec::sjis_or_standin(std::string_view utf8) {
  std::string out;
  to_sjis_->run(utf8, false, out);
  return out;
}

std::string SjisCodec::utf8_or_standin(std::string_view sjis) {
  std::string out;
  to_utf8_->run(sjis, false, out);
  return out;
}

std::string sj(std::string_view utf8) { return SjisCodec().sjis_or_standin(utf8); }

std::string utf8_from_sjis(std::string_view sjis) { return SjisCodec().utf8_or_standin(sjis); }

bool sjis_from_codepoint(char32_t c, std::string& out) {
  std::string utf8;
  auto push = [&](uint32_t v) { utf8 += static_cast<char>(v); };
  if (c < 0x80) {
    push(c);
  } else if (c < 0x800) {
    push(0xC0 | (c >> 6));
    push(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    push(0xE0 | (c >> 12));
    push(0x80 | ((c >> 6) & 0x3F));
    push(0x80 | (c & 0x3F));
  } else {
    push(0xF0 | (c >> 18));
    push(0x80 | ((c >> 12) & 0x3F));
    push(0x80 | ((c >> 6) & 0x3F));
    push(0x80 | (c & 0x3F));
  }
  if (c < 0x80) {
    out = utf8;
    return true;
  }
  std::string r;
  if (!SjisCodec().to_sjis(utf8, r) || r.empty()) return false;
  out = r;
  return true;
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace kit
