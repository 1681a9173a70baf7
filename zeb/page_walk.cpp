#include "zeb/page_walk.hpp"

#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdint.h>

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

// Where the search stands: the pattern, its filter, the false starts so far.
struct Search {
  const uint8_t* hay;
  size_t n;
  const uint8_t* pattern;
  size_t length;
  Filter f;
  size_t misses = 0;

  // Looks at the candidate start `at`: true when the search is over there,
  // with *found the occurrence (or nullptr). Past more than one false start
  // per 32 bytes looked at, the rest is left to memmem, whose time never
  // depends on the data.
  bool settle(size_t at, const uint8_t** found) {
    if (memcmp(hay + at, pattern, length) == 0) {
      *found = hay + at;
      return true;
    }
    if (++misses > 16 && misses * 32 > at) {
      *found = static_cast<const uint8_t*>(memmem(hay + at + 1, n - at - 1, pattern, length));
      return true;
    }
    return false;
  }
  // Settles the candidates of a bit mask over the starts from `base` on.
  template <typename Mask>
  bool settle_mask(size_t base, Mask mask, const uint8_t** found) {
    while (mask != 0) {
      if (settle(base + static_cast<size_t>(__builtin_ctzll(mask)), found)) return true;
      mask &= mask - 1;
    }
    return false;
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
// 64 starts per step with AVX2. Each load stays within the haystack: the
// last start tested is below `starts`, and its filter bytes lie before its end.
__attribute__((target("avx2"))) size_t scan_avx2(Search& s, size_t starts, const uint8_t** found) {
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(s.pattern[s.f.first]));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(s.pattern[s.f.second]));
  const uint8_t* const a = s.hay + s.f.first;
  const uint8_t* const b = s.hay + s.f.second;
  size_t i = 0;
  for (; i + 64 <= starts; i += 64) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 32));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32));
    const __m256i f0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, v1), _mm256_cmpeq_epi8(y0, v2));
    const __m256i f1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, v1), _mm256_cmpeq_epi8(y1, v2));
    if (_mm256_testz_si256(_mm256_or_si256(f0, f1), _mm256_or_si256(f0, f1))) continue;
    const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(f0)) |
                          static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(f1))) << 32;
    if (s.settle_mask(i, mask, found)) return SIZE_MAX;
  }
  return i;
}
#endif

// The first occurrence of the pattern (length 2 or more) in [hay, hay + n),
// or nullptr. A start is a candidate only where the bytes at both filter
// positions fit (16 or 64 starts tested at once where the processor can);
// only a candidate is compared whole. On most data that leaves one
// candidate in tens of thousands of bytes.
const uint8_t* find_pattern(const uint8_t* hay, size_t n, const uint8_t* pattern, size_t length) {
  if (length > n) return nullptr;
  if (length == 1) return static_cast<const uint8_t*>(memchr(hay, pattern[0], n));
  Search s{hay, n, pattern, length, choose_filter(pattern, length)};
  const uint8_t p1 = pattern[s.f.first], p2 = pattern[s.f.second];
  const size_t starts = n - length + 1;  // the candidate starts are [0, starts)
  const uint8_t* found = nullptr;
  size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && (i = scan_avx2(s, starts, &found)) == SIZE_MAX) return found;
#endif
#if defined(__SSE2__)
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(p1));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(p2));
  for (; i + 16 <= starts; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + s.f.first));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + s.f.second));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2))));
    if (mask != 0 && s.settle_mask(i, mask, &found)) return found;
  }
#endif
  for (; i < starts; ++i)
    if (hay[i + s.f.first] == p1 && hay[i + s.f.second] == p2 && s.settle(i, &found)) return found;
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
      buffer_(static_cast<size_t>(block_ + kLookAhead - 1) + 2 * kCopyAlign),
      pages_(block_ / kPageBytes) {
  load(first_offset);
}

void PageWalk::load(uint64_t offset) {
  base_ = offset;
  index_ = 0;
  const int wanted = block_ + kLookAhead - 1;
  // The block lands at the same place within a kCopyAlign span as it has in
  // the file: the kernel's copy out of the page cache then runs at full
  // speed. With the destination a few bytes past the source's place (16
  // bytes, as a plain heap buffer gives it for a page-aligned offset) the
  // copy took four to five times as long on the development machine.
  const auto base = reinterpret_cast<uintptr_t>(buffer_.data());
  const uintptr_t aligned = (base + kCopyAlign - 1) / kCopyAlign * kCopyAlign;
  data_ = buffer_.data() + (aligned - base) + static_cast<size_t>(offset % kCopyAlign);
  got_ = std::max(0, file_.read_at(offset, data_, wanted));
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
  const uint8_t* hit = find_pattern(data_ + start, static_cast<size_t>(limit - start), pattern_,
                                    static_cast<size_t>(length_));
  if (hit) match_page_ = static_cast<int>(hit - data_) / kPageBytes;
}

}  // namespace zeb
