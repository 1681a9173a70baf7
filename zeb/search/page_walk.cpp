#include "zeb/search/page_walk.hpp"

#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdint.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/process/ahead_work.hpp"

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

namespace {

constexpr uint64_t kCopyAlign = 4096;

// The first page from `from` of a block read (got bytes at data, of a block
// of `block` bytes) on which an occurrence starts, or the block's page count.
int first_match_page(const uint8_t* data, int got, int block, int from, const uint8_t* pattern, int length) {
  const int pages = block / kPageBytes;
  if (length == 0) return pages;
  // Occurrences must end within what was read and start within the block:
  // one that starts on the next block's first page is that block's.
  const int start = from * kPageBytes;
  const int limit = std::min(got, block + length - 1);
  if (start + length > limit) return pages;
  const uint8_t* hit = find_pattern(data + start, static_cast<size_t>(limit - start), pattern,
                                    static_cast<size_t>(length));
  return hit ? static_cast<int>(hit - data) / kPageBytes : pages;
}

}  // namespace

// One block read: the buffer it lands in and what its search found from its
// first page on.
struct PageWalk::Block {
  // The buffer is left as it comes: the reads fill what is looked at.
  explicit Block(int block_bytes)
      : buffer(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(block_bytes + kLookAhead - 1) +
                                                          2 * kCopyAlign)) {}

  // Reads the block at offset.
  void read(const ReadAt& read_at, uint64_t offset, int block) {
    const int wanted = block + kLookAhead - 1;
    // The block lands at the same place within a kCopyAlign span as it has
    // in the file: the kernel's copy out of the page cache then runs at full
    // speed. With the destination a few bytes past the source's place (16
    // bytes, as a plain heap buffer gives it for a page-aligned offset) the
    // copy took four to five times as long on the development machine.
    const auto base = reinterpret_cast<uintptr_t>(buffer.get());
    const uintptr_t aligned = (base + kCopyAlign - 1) / kCopyAlign * kCopyAlign;
    data = buffer.get() + (aligned - base) + static_cast<size_t>(offset % kCopyAlign);
    facts.got = std::max(0, read_at(offset, data, wanted));
    // A short read is the end of the file (a failed read counts as one): the
    // page on which it falls, and every page after it, reads fewer than 256
    // bytes. A full read reaches past every page of the block by the
    // look-ahead.
    facts.last_page = facts.got < wanted ? facts.got / kPageBytes : block / kPageBytes;
  }

  // Reads the block at offset and searches it; a block that lies in a hole
  // (next_data given only for a pattern with a byte other than zero) is
  // neither: its facts are those of a read of zeros.
  void fill(const ReadAt& read_at, const NextData& next_data, uint64_t offset, int block, const uint8_t* pattern,
            int length) {
    const int wanted = block + kLookAhead - 1;
    if (next_data) {
      const uint64_t data_at = next_data(offset);
      if (data_at > offset) {
        // Zeros from offset to data_at. Short of the block and its
        // look-ahead, data_at is where data starts (the block is read) or
        // the end of the file (a read there gives nothing).
        const uint64_t zeros = data_at - offset;
        uint8_t one;
        if (zeros >= static_cast<uint64_t>(wanted) || read_at(data_at, &one, 1) == 0) {
          facts.got = static_cast<int>(std::min<uint64_t>(zeros, static_cast<uint64_t>(wanted)));
          facts.last_page = facts.got < wanted ? facts.got / kPageBytes : block / kPageBytes;
          facts.match_page = block / kPageBytes;
          data = nullptr;
          return;
        }
      }
    }
    read(read_at, offset, block);
    facts.match_page = first_match_page(data, facts.got, block, 0, pattern, length);
  }

  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* data = nullptr;  // where the read lies in buffer
  Facts facts;
};

// The helper threads: block k of the walk is job k. Each helper reads into
// a buffer of its own, which stays in its processor's cache while it
// searches it and is read into again for its next block; the ring holds only
// what the searches found, sixteen blocks per helper at most ahead of the
// walk: enough to keep the helpers reading while F4's thread draws a frame.
class PageWalk::Readers {
 public:
  Readers(const ReadAt& read_at, const NextData& next_data, uint64_t first, int block, const uint8_t* pattern,
          int length, int helpers)
      : facts_(static_cast<size_t>(helpers) * 16) {
    // One buffer per helper, one for the walk's thread when it does a block itself.
    for (int k = 0; k <= helpers; ++k) buffers_.push_back(std::make_unique<Block>(block));
    work_ = std::make_unique<kit::AheadWork>(
        facts_.size(),
        [this, &read_at, &next_data, first, block, pattern, length](size_t slot, uint64_t k, int helper) {
          Block& b = *buffers_[static_cast<size_t>(helper)];
          b.fill(read_at, next_data, first + k * static_cast<uint64_t>(block), block, pattern, length);
          facts_[slot] = b.facts;
        },
        helpers);
  }

  int helpers() const { return work_->helpers(); }
  const Facts& take_next() { return facts_[work_->take_next()]; }

 private:
  std::vector<Facts> facts_;
  std::vector<std::unique_ptr<Block>> buffers_;
  std::unique_ptr<kit::AheadWork> work_;  // last: its helpers end before the rest goes
};

PageWalk::PageWalk(const EditFile& file, uint64_t first_offset, const uint8_t* pattern, int length, int block_bytes,
                   int helpers)
    : PageWalk([&file](uint64_t offset, uint8_t* bytes, int n) { return file.read_at(offset, bytes, n); },
               first_offset, pattern, length, block_bytes, helpers,
               [&file](uint64_t offset) { return file.next_data(offset); }) {}

PageWalk::PageWalk(ReadAt read_at, uint64_t first_offset, const uint8_t* pattern, int length, int block_bytes,
                   int helpers, NextData next_data)
    : read_at_(std::move(read_at)),
      length_(std::clamp(length, 0, kMaxSearchLength)),
      block_(std::max(kPageBytes, block_bytes / kPageBytes * kPageBytes)),
      pages_(block_ / kPageBytes),
      next_offset_(first_offset) {
  std::copy_n(pattern, length_, pattern_.begin());
  // Zeros hold an occurrence of a pattern of zeros only: then holes are read.
  if (std::any_of(pattern_.begin(), pattern_.begin() + length_, [](uint8_t b) { return b != 0; }))
    next_data_ = std::move(next_data);
  if (helpers < 0) helpers = kit::helper_threads(kMostHelpers);
  if (helpers > 0) {
    readers_ = std::make_unique<Readers>(read_at_, next_data_, first_offset, block_, pattern_.data(), length_, helpers);
    if (readers_->helpers() == 0) readers_.reset();
  }
  if (!readers_) own_ = std::make_unique<Block>(block_);
  next_block();
}

PageWalk::~PageWalk() = default;

int PageWalk::helpers() const { return readers_ ? readers_->helpers() : 0; }

void PageWalk::next_block() {
  index_ = 0;
  base_ = next_offset_;
  next_offset_ += static_cast<uint64_t>(block_);
  if (readers_) {
    take(readers_->take_next(), nullptr);
  } else {
    own_->fill(read_at_, next_data_, base_, block_, pattern_.data(), length_);
    take(own_->facts, own_->data);
  }
}

void PageWalk::take(const Facts& facts, const uint8_t* data) {
  data_ = data;
  got_ = facts.got;
  match_page_ = facts.match_page;
  last_page_ = facts.last_page;
}

void PageWalk::find_match(int from) {
  if (!data_) {
    // The helpers keep no block: for the occurrences after the first (F4
    // and F5 stop at the first) the walk reads the block again itself.
    if (!own_) own_ = std::make_unique<Block>(block_);
    own_->read(read_at_, base_, block_);
    data_ = own_->data;
    got_ = own_->facts.got;
  }
  match_page_ = first_match_page(data_, got_, block_, from, pattern_.data(), length_);
}

}  // namespace zeb
