// The forward walk of the move and launcher searches: what each search page
// from a given offset holds, learnt from large block reads and one substring
// search per block instead of a 276-byte read and 256 candidate tests per page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "zeb/editor/edit_file.hpp"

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
//   kMatch: an occurrence starts on the page and ends within the file;
//   kLast:  the page read would return fewer than 256 bytes (the page holds
//           the end of the file, or lies beyond it; also after a failed read).
//
// The file is read in blocks. Where the process may use more than one
// processor, helper threads read and search the blocks ahead of the walk,
// each block on one thread, a few blocks per thread at most; the walk takes
// them in file order, so the first occurrence it reports is the first in the
// file. On one processor the walk reads each block itself when it gets there.
class PageWalk {
 public:
  // The facts of a page, as bits of one small integer.
  static constexpr unsigned kMatch = 1;
  static constexpr unsigned kLast = 2;

  // Reads n bytes at offset into bytes, returning how many it got (fewer at
  // the end, -1 on a failure); called from several threads at once.
  using ReadAt = std::function<int(uint64_t offset, uint8_t* bytes, int n)>;
  // Where data may next stand at or after offset (DataFile::next_data): the
  // file reads as zeros from offset up to it; the end of the file where only
  // holes follow. Called from several threads at once. A block whose read
  // and look-ahead lie wholly in a hole is not read when the pattern has a
  // byte other than zero: it holds no occurrence, and its read would give
  // every byte up to the end. A block only partly in a hole is read.
  using NextData = std::function<uint64_t(uint64_t offset)>;

  // 512 KiB: a block read of that size lands in the reading processor's
  // cache, where its search then finds it.
  static constexpr int kDefaultBlockBytes = 1 << 19;
  // Helper threads at most: more than this many readers of the page cache
  // gain nothing on the machines measured.
  static constexpr int kMostHelpers = 6;

  // block_bytes: how much one read takes (a multiple of 256); the read also
  // takes the look-ahead behind it, so that occurrences across the end of a
  // block are found in the block on which they start. helpers: how many
  // helper threads (-1: as many as the processors allow, at most
  // kMostHelpers; 0: none).
  PageWalk(const EditFile& file, uint64_t first_offset, const uint8_t* pattern, int length,
           int block_bytes = kDefaultBlockBytes, int helpers = -1);
  PageWalk(ReadAt read_at, uint64_t first_offset, const uint8_t* pattern, int length,
           int block_bytes = kDefaultBlockBytes, int helpers = -1, NextData next_data = {});
  ~PageWalk();
  PageWalk(const PageWalk&) = delete;
  PageWalk& operator=(const PageWalk&) = delete;

  // The facts of the next page: kMatch and kLast or-ed together.
  unsigned next() {
    if (index_ == pages_) next_block();
    const unsigned facts = (index_ == match_page_ ? kMatch : 0u) | (index_ >= last_page_ ? kLast : 0u);
    if (facts & kMatch) find_match(index_ + 1);
    ++index_;
    return facts;
  }

  // How many helper threads read ahead (0: the walk reads itself).
  int helpers() const;

 private:
  // What a block's read and search found.
  struct Facts {
    int got = 0;         // bytes the read returned
    int match_page = 0;  // the first page with an occurrence, or the page count
    int last_page = 0;   // the page that holds the end, or the page count
  };
  struct Block;
  class Readers;

  void next_block();
  // The first page from `from` on which an occurrence starts (pages_ if none).
  void find_match(int from);
  void take(const Facts& facts, const uint8_t* data);

  ReadAt read_at_;
  NextData next_data_;  // empty: no holes known, or a pattern of zeros only
  std::array<uint8_t, kMaxSearchLength> pattern_{};
  int length_;
  int block_;
  int pages_ = 0;          // pages per block
  std::unique_ptr<Block> own_;      // the walk's own reads
  std::unique_ptr<Readers> readers_;  // the helpers, where there are any
  uint64_t next_offset_ = 0;  // where the next block starts
  uint64_t base_ = 0;         // where the block in hand starts
  const uint8_t* data_ = nullptr;  // the block in hand, where the walk read it (else null)
  int got_ = 0;         // bytes its read returned
  int index_ = 0;       // the next page, within the block
  int match_page_ = 0;  // first page at or after index_ with an occurrence, or pages_
  int last_page_ = 0;   // the page in the block that holds the end, or pages_
};

}  // namespace zeb
