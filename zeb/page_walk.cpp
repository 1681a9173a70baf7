#include "zeb/page_walk.hpp"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>

namespace zeb {
namespace {

// How common a byte value tends to be in files, 0 the most common: zero,
// 0xFF, the blank and the line ends, then text, then other control bytes,
// then the bytes above 0x7F. Only a guess to start from; find_pattern mends
// a bad one.
constexpr std::array<uint8_t, 256> make_commonness() {
  std::array<uint8_t, 256> r{};
  for (int b = 0; b < 256; ++b) {
    uint8_t c = 4;                                    // bytes above 0x7F
    if (b < 0x20 || b == 0x7F) c = 3;                 // control bytes
    if ((b >= 'A' && b <= 'Z') || (b >= 0x21 && b <= 0x2F)) c = 3;
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) c = 2;
    if (b == 0x20 || b == 0x0A || b == 0x0D || b == 0x01) c = 1;
    if (b == 0x00 || b == 0xFF) c = 0;
    r[static_cast<size_t>(b)] = c;
  }
  return r;
}
constexpr std::array<uint8_t, 256> kCommonness = make_commonness();

// The two positions of the pattern whose bytes look least common, first < second.
struct Filter {
  size_t first = 0, second = 0;
};
Filter choose_filter(const uint8_t* pattern, size_t length) {
  size_t a = 0;
  for (size_t k = 1; k < length; ++k)
    if (kCommonness[pattern[k]] > kCommonness[pattern[a]]) a = k;
  size_t b = a == 0 ? 1 : 0;
  for (size_t k = 0; k < length; ++k)
    if (k != a && kCommonness[pattern[k]] > kCommonness[pattern[b]]) b = k;
  return a < b ? Filter{a, b} : Filter{b, a};
}

// The first occurrence of the pattern (length 2 or more) in [hay, hay + n),
// or nullptr. A start is a candidate only where the bytes at both filter
// positions fit (16 starts tested at once where SSE2 is there); only a
// candidate is compared whole. On most data that leaves one candidate in
// tens of thousands of bytes. When candidates turn out common here (more
// than one false start per 32 bytes looked at), the rest is left to memmem,
// whose time never depends on the data.
const uint8_t* find_pattern(const uint8_t* hay, size_t n, const uint8_t* pattern, size_t length) {
  if (length > n) return nullptr;
  if (length == 1) return static_cast<const uint8_t*>(memchr(hay, pattern[0], n));
  const Filter f = choose_filter(pattern, length);
  const uint8_t p1 = pattern[f.first], p2 = pattern[f.second];
  const size_t starts = n - length + 1;  // the candidate starts are [0, starts)
  size_t misses = 0;
  // A false start; true when candidates are so common that memmem takes over.
  auto too_many = [&](size_t at) { return ++misses > 16 && misses * 32 > at; };
  auto rest_by_memmem = [&](size_t at) {
    return static_cast<const uint8_t*>(memmem(hay + at + 1, n - at - 1, pattern, length));
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(p1));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(p2));
  // Each load stays within the haystack: the last start tested is i + 15 <
  // starts, and its filter bytes lie before its end.
  for (; i + 16 <= starts; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + f.first));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + f.second));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (memcmp(hay + at, pattern, length) == 0) return hay + at;
      if (too_many(at)) return rest_by_memmem(at);
      mask &= mask - 1;
    }
  }
#endif
  for (; i < starts; ++i) {
    if (hay[i + f.first] != p1 || hay[i + f.second] != p2) continue;
    if (memcmp(hay + i, pattern, length) == 0) return hay + i;
    if (too_many(i)) return rest_by_memmem(i);
  }
  return nullptr;
}

}  // namespace

bool page_match(const uint8_t* page, int count, int i, const uint8_t* pattern, int length) {
  if (length <= 0 || i < 0 || i + length > count) return false;
  for (int k = 0; k < length; ++k)
    if (page[i + k] != pattern[k]) return false;
  return true;
}

PageWalk::PageWalk(const EditFile& file, uint64_t first_offset, const uint8_t* pattern, int length, int block_bytes)
    : file_(file),
      pattern_(pattern),
      length_(std::clamp(length, 0, kMaxSearchLength)),
      block_(std::max(kPageBytes, block_bytes / kPageBytes * kPageBytes)),
      buffer_(static_cast<size_t>(block_ + kLookAhead - 1)),
      pages_(block_ / kPageBytes) {
  load(first_offset);
}

void PageWalk::load(uint64_t offset) {
  base_ = offset;
  index_ = 0;
  const int wanted = static_cast<int>(buffer_.size());
  got_ = std::max(0, file_.read_at(offset, buffer_.data(), wanted));
  // A short read is the end of the file (a failed read counts as one): the
  // page on which it falls, and every page after it, reads fewer than 256
  // bytes. A full read reaches past every page of the block by the look-ahead.
  last_page_ = got_ < wanted ? got_ / kPageBytes : pages_;
  find_match(0);
}

void PageWalk::find_match(int from) {
  match_page_ = pages_;
  if (length_ == 0) return;
  // Occurrences must end within what was read and start within the block:
  // one that starts on the next block's first page is that block's.
  const int start = from * kPageBytes;
  const int limit = std::min(got_, block_ + length_ - 1);
  if (start + length_ > limit) return;
  const uint8_t* hit = find_pattern(buffer_.data() + start, static_cast<size_t>(limit - start), pattern_,
                                    static_cast<size_t>(length_));
  if (hit) match_page_ = static_cast<int>(hit - buffer_.data()) / kPageBytes;
}

}  // namespace zeb
