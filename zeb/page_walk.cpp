#include "zeb/page_walk.hpp"

#include <string.h>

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

// The first occurrence of the pattern in [hay, hay + n), or nullptr. It runs
// memchr over the pattern's least common-looking byte and compares the whole
// pattern where that byte turns up, which on most data skips most of the
// bytes at memory speed. When that byte turns out to be common here (more
// than one false start per 32 bytes looked at), the rest is left to memmem,
// whose time never depends on the data.
const uint8_t* find_pattern(const uint8_t* hay, size_t n, const uint8_t* pattern, size_t length) {
  if (length > n) return nullptr;
  size_t anchor = 0;
  for (size_t k = 1; k < length; ++k)
    if (kCommonness[pattern[k]] > kCommonness[pattern[anchor]]) anchor = k;
  const uint8_t* const end = hay + n;
  const uint8_t* from = hay + anchor;  // where the anchor byte is looked for
  const uint8_t* const last = end - (length - anchor);  // the last place the anchor byte can start a match
  size_t misses = 0;
  while (from <= last) {
    const auto* at = static_cast<const uint8_t*>(memchr(from, pattern[anchor], static_cast<size_t>(last - from) + 1));
    if (!at) return nullptr;
    const uint8_t* start = at - anchor;
    if (memcmp(start, pattern, length) == 0) return start;
    from = at + 1;
    if (++misses > 16 && misses * 32 > static_cast<size_t>(from - hay)) {
      const uint8_t* rest = start + 1;
      return static_cast<const uint8_t*>(memmem(rest, static_cast<size_t>(end - rest), pattern, length));
    }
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
