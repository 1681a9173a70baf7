// The forward walk of the move and launcher searches: what each search page
// from a given offset holds, learnt from large block reads and one substring
// search per block instead of a 276-byte read and 256 candidate tests per page.
#pragma once

#include <cstdint>
#include <vector>

#include "zeb/edit_file.hpp"

namespace zeb {

// A search page is 256 bytes; an occurrence that starts on it may run up to
// 19 bytes into the look-ahead (20 bytes at most take part in a comparison).
inline constexpr int kPageBytes = 256;
inline constexpr int kLookAhead = 20;
inline constexpr int kMaxSearchLength = 20;

// Whether the pattern occurs at candidate i of a page buffer that holds count
// bytes: every one of the length bytes must lie in what was read. A length of
// 0 matches nowhere.
bool page_match(const uint8_t* page, int count, int i, const uint8_t* pattern, int length);

// Steps through the pages from first_offset, one page per next(). Each page's
// facts are exactly those that a 276-byte read of that page and a scan of its
// candidates would give, provided the file does not change meanwhile:
//   match: an occurrence starts on the page and ends within the file;
//   last:  the page read would return fewer than 256 bytes (the page holds
//          the end of the file, or lies beyond it; also after a failed read).
class PageWalk {
 public:
  struct Page {
    bool match = false;
    bool last = false;
  };

  // 128 KiB: a read of that size lands in the processor's cache, where the
  // search then finds it.
  static constexpr int kDefaultBlockBytes = 1 << 17;

  // block_bytes: how much one read takes (a multiple of 256); the read also
  // takes the look-ahead behind it, so that occurrences across the end of a
  // block are found in the block on which they start.
  PageWalk(const EditFile& file, uint64_t first_offset, const uint8_t* pattern, int length,
           int block_bytes = kDefaultBlockBytes);

  // The facts of the next page.
  Page next() {
    if (index_ == pages_) load(base_ + static_cast<uint64_t>(block_));
    Page p{index_ == match_page_, index_ >= last_page_};
    if (p.match) find_match(index_ + 1);
    ++index_;
    return p;
  }

 private:
  void load(uint64_t offset);
  // The first page from `from` on which an occurrence starts (pages_ if none).
  void find_match(int from);

  const EditFile& file_;
  const uint8_t* pattern_;
  int length_;
  int block_;
  static constexpr uint64_t kCopyAlign = 4096;
  std::vector<uint8_t> buffer_;
  uint8_t* data_ = nullptr;  // where the block read lies in buffer_
  uint64_t base_ = 0;   // file offset of the block in the buffer
  int got_ = 0;         // bytes the block read returned
  int pages_ = 0;       // pages per block
  int index_ = 0;       // the next page, within the block
  int match_page_ = 0;  // first page at or after index_ with an occurrence, or pages_
  int last_page_ = 0;   // the page in the block that holds the end, or pages_
};

}  // namespace zeb
