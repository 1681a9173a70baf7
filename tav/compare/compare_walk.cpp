// The compare walk's block reader and its key poll.
#include "tav/compare/compare_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/console/keyboard.hpp"
#include "common/process/ahead_work.hpp"
#include "tav/shell/tav.hpp"

namespace tav {

// The walk tells the system how it reads (CompareWalk's constructor).
bool open_data_file(DataFile& file, const std::string& host_path, std::string* error) {
  std::string reason;
  if (!file.open(host_path, DataFile::Access::read_only, reason)) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

// Holes are given as zeros without being read.
ssize_t read_fully_at(const DataFile& file, uint8_t* buf, size_t len, uint64_t offset) {
  return file.read_block_holes(offset, buf, len);
}

namespace {
// Whether a walk reads through the files themselves (read_fully_at), so
// that where their holes lie tells what their reads give.
bool reads_the_files(const ReadAtFn& read_at) {
  using Fn = ssize_t (*)(const DataFile&, uint8_t*, size_t, uint64_t);
  const Fn* fn = read_at.target<Fn>();
  return fn && *fn == &read_fully_at;
}
}  // namespace

int CompareWalk::default_readers() {
  const int cores = kit::usable_cpus();
  return cores <= 1 ? 0 : std::min(cores, kMaxReaders);
}

namespace {

// A block's buffer is page-aligned, and the block's first byte lies at the
// same place within a page as its offset in the file: the system copies out
// of the page cache several times faster so than into a buffer a few bytes
// off that place. The page before the data leaves room for the rows before
// it, the pages after it for the row after.
constexpr size_t kPage = 4096;
// A reader reads a block in pieces into its own buffer, which so stays in
// its core's cache; a sequential source's block is read whole into the
// block's own buffer.
constexpr size_t kPieceBytes = CompareWalk::kPieceBytes;
static_assert(CompareWalk::kBlockBytes % kPieceBytes == 0 && kPieceBytes % CompareWalk::kRowBytes == 0);
struct FreeStore {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Store = std::unique_ptr<uint8_t, FreeStore>;
Store new_store(size_t data_bytes) {
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kPage, kPage + data_bytes + 2 * kPage));
  if (!p) throw std::bad_alloc();
  return Store(p);
}
// Where the data of a read at file offset `at` starts in its store.
uint8_t* data_in(const Store& store, uint64_t at) { return store.get() + kPage + at % kPage; }

// The stores are taken on the walk's own thread, before the readers start,
// and cost memory only where touched.
struct BlockBytes {
  Store master_store, transaction_store;
  uint8_t* master = nullptr;  // the block's first byte in each
  uint8_t* transaction = nullptr;
  void take_stores(size_t data_bytes) {
    master_store = new_store(data_bytes);
    transaction_store = new_store(data_bytes);
  }
  void place(uint64_t at) {
    master = data_in(master_store, at);
    transaction = data_in(transaction_store, at);
  }
};

}  // namespace

// What the walk gets of one block. Blocks at fixed offsets keep copies of
// only the rows the walk's advance can stop at (the first row, every
// differing row and the row before it, the last whole row and a short row
// after it), each with the master rows around it; a sequential source's
// block keeps all its bytes, since the source cannot be read again, and so
// does a block with differences in too many rows.
struct CompareWalk::Block {
  struct Kept {
    uint32_t row;  // the row's first byte's place in the block
    uint8_t master[3 * kRowBytes];  // the row before, the row, 16 bytes after
    uint8_t transaction[kRowBytes];
  };
  uint64_t offset = 0;
  size_t len = 0, ahead = 0;  // master bytes in the block and past it
  size_t kept = 0;            // transaction bytes the file gave
  // The rows of the block that hold a difference (their first bytes'
  // places in the block), in order; found by the thread that read it.
  std::vector<uint32_t> differing;
  std::vector<Kept> rows;  // in order of place
  BlockBytes all;          // every byte, when the block was read whole
  bool whole = false;      // read whole into all, not kept row by row
  bool end = false;        // the master read gave no bytes: the walk is over
  ReadFailure master_failure, transaction_failure;  // the reads of this block
  // The texts made for the first text_ends.size() differing rows, one after
  // the other; text_ends[k] is where the text of row k ends.
  std::string text;
  std::vector<size_t> text_ends;

  // A block keeps copies of at most kMostKept rows, and texts of about
  // kTextBytes; its lists have their room from the start, so that a slot's
  // memory stays what it is whatever its blocks hold (a list grown on a
  // reader thread would leave the smaller rooms behind in that thread's heap).
  // Without reader threads the lists grow as needed: a short file's walk
  // then takes no rooms it never fills.
  static constexpr size_t kMostKept = 2048;
  static constexpr size_t kTextBytes = size_t{256} << 10;
  explicit Block(bool full_rooms) {
    if (!full_rooms) return;
    differing.reserve(kBlockBytes / kRowBytes);
    rows.reserve(kMostKept + 4);
    text.reserve(kTextBytes + 4096);
    text_ends.reserve(kTextBytes / 256);
  }
};

namespace {
// The last hole of a file that a reader thread was told of (DataFile::
// extent_at), so that the pieces in one long hole cost one question of the
// file system, not one each. Dropped with the reader: a walk that reads anew
// (after a key wait) asks again, and a hole written since reads as data.
struct HoleMap {
  uint64_t from = 0, end = 0;  // [from, end) is a hole
  // Whether [at, to) lies in one hole.
  bool in_hole(const DataFile& file, uint64_t at, uint64_t to) {
    if (at < from || at >= end) {
      const DataFile::Extent e = file.extent_at(at);
      from = at;
      end = e.hole && e.end != UINT64_MAX ? e.end : at;
    }
    return to <= end;
  }
};
// The files as one reader thread reads them: descriptors of its own where
// the walk reads through the files (the system keeps its read-ahead per
// descriptor, and threads reading one file at different places on one
// descriptor confuse it), the walk's own otherwise; and their holes.
struct ThreadFiles {
  DataFile own_master, own_transaction;
  const DataFile* master = nullptr;
  const DataFile* transaction = nullptr;
  HoleMap master_holes, transaction_holes;
  void take(const DataFile& m, const DataFile& t, bool own) {
    master = &m;
    transaction = &t;
    if (own && m.open_again(own_master) && t.open_again(own_transaction)) {
      master = &own_master;
      transaction = &own_transaction;
    }
  }
};
}  // namespace

// The blocks of both files and the threads that fill them: while the walk
// goes through one block, the threads read the next ones. Block n of the
// walk (from the offset it started at) is job n of the work ahead: each
// thread takes the next block nobody has taken yet, so every block is one
// contiguous read of each file and the threads together go through the
// files from start to end; the walk takes the blocks in order. A sequential
// source is read in order by one thread. Only the blocks' facts and kept
// rows pass between the threads; the threads never touch the console or
// the journal.
struct CompareWalk::Reader {
  // Two slots per thread: one being filled, one filled and waiting. Four at
  // least, so that a single thread still runs ahead of the walk; two without
  // a thread (the walk fills each block as it takes it).
  static size_t slots_for(int threads) { return threads == 0 ? 2 : static_cast<size_t>(std::max(4, 2 * threads)); }
  static std::vector<Block> make_blocks(int threads) {
    std::vector<Block> blocks;
    blocks.reserve(slots_for(threads));
    for (size_t k = 0; k < slots_for(threads); ++k) blocks.emplace_back(threads > 0);
    return blocks;
  }

  Reader(const DataFile& master, const DataFile& transaction, const ReadAtFn& read_at, const RowTextFn& row_text,
         uint64_t first, int threads, bool sequential)
      : master(master),
        transaction(transaction),
        read_at(read_at),
        holes_known(!sequential && reads_the_files(read_at)),
        row_text(row_text),
        first(first),
        sequential(sequential),
        next_at(first),
        blocks(make_blocks(threads)),
        buffers(sequential ? 0 : static_cast<size_t>(threads) + 1),
        files(std::max<size_t>(buffers.size(), 1)) {
    // The stores are taken before the threads start. A block's own costs
    // memory only once a block is read whole into it.
    for (Block& b : blocks) b.all.take_stores(kBlockBytes);
    for (BlockBytes& bytes : buffers) bytes.take_stores(kPieceBytes);
    // Descriptors of their own only for threads that share the files.
    for (ThreadFiles& f : files) f.take(master, transaction, holes_known && threads > 0);
    work.emplace(
        blocks.size(),
        [this](size_t slot, uint64_t n, int helper) {
          Block& b = blocks[slot];
          const size_t h = static_cast<size_t>(helper);
          if (this->sequential) fill_whole(b, next_at, files[0]);
          else fill_in_pieces(b, buffers[h], files[h], this->first + n * kBlockBytes);
        },
        threads, sequential ? kit::AheadWork::Order::one_by_one : kit::AheadWork::Order::any);
  }

  // Reads the whole block at offset `at` into the block's own buffer: a
  // sequential source's block (blocks filled one by one, in order, each
  // where the one before ended), or a block with too many differing rows to
  // keep copies of them (read anew whole, since the reader's pieces are
  // gone). The master's bytes decide its length, the transaction's missing
  // bytes take the fixed value. Each block is read with the 16 master bytes
  // after it (the row after its last row); from a sequential source those
  // bytes are not read again but carried into the next block, which is then
  // read from 16 bytes further on.
  void fill_whole(Block& b, uint64_t at, const ThreadFiles& f) {
    start_block(b, at);
    b.whole = true;
    BlockBytes& bytes = b.all;
    bytes.place(at);
    uint8_t* m = bytes.master;
    uint8_t* t = bytes.transaction;
    size_t have = 0;
    if (sequential) {
      std::memcpy(m, carry, carried);
      have = carried;
      carried = 0;
    }
    const size_t asked = kBlockBytes + kRowBytes - have;
    const ssize_t got = read_at(*f.master, m + have, asked, at + have);
    note_stop(*f.master, got, got < 0 ? errno : 0, asked, at + have, b.master_failure);
    if (got > 0) have += static_cast<size_t>(got);
    b.end = have == 0;
    if (b.end) return;
    b.len = std::min(have, kBlockBytes);
    b.ahead = have - b.len;
    if (sequential) {
      std::memcpy(carry, m + b.len, b.ahead);
      carried = b.ahead;
      next_at = at + b.len;
    }
    const ssize_t kept = read_at(*f.transaction, t, b.len, at);
    note_stop(*f.transaction, kept, kept < 0 ? errno : 0, b.len, at, b.transaction_failure);
    b.kept = kept > 0 ? static_cast<size_t>(kept) : 0;
    const size_t rounded = (b.len + kRowBytes - 1) / kRowBytes * kRowBytes;
    std::memset(t + b.kept, kMissingTransactionByte, rounded - b.kept);
    list_differing(b, m, t, 0, b.len);
    finish_block(b);
    if (sequential && b.len >= kRowBytes) std::memcpy(last_row, m + b.len - kRowBytes, kRowBytes);
  }

  // Reads the block at offset `at` piece by piece into a reader's buffer:
  // each piece of the master with the 16 bytes after it, the transaction's
  // piece, its differing rows listed and the rows the walk can stop at kept.
  // The last two master rows and the last transaction row of a piece are
  // moved in front of the next one, for the rows kept around its start. A
  // transaction that gives fewer bytes than asked has ended: its bytes from
  // there on take the fixed value. A block with more rows to keep than
  // Block::kMostKept is read again whole instead: copies of its rows would
  // take several times its size.
  void fill_in_pieces(Block& b, BlockBytes& bytes, ThreadFiles& f, uint64_t at) {
    start_block(b, at);
    bytes.place(at);
    uint8_t* m = bytes.master;
    uint8_t* t = bytes.transaction;
    bool transaction_ended = false;
    size_t p = 0;  // the piece's place in the block
    for (;; p += kPieceBytes) {
      const size_t want = std::min(kPieceBytes, kBlockBytes - p);
      if (p > 0) {
        std::memcpy(m - 2 * kRowBytes, m + kPieceBytes - 2 * kRowBytes, 2 * kRowBytes);
        std::memcpy(t - kRowBytes, t + kPieceBytes - kRowBytes, kRowBytes);
      }
      if (holes_known && zeros_in_both(m, t, at + p, want, transaction_ended, f)) {
        // Nothing differs and nothing was read; the rows kept and carried
        // over are zeros.
        if (!transaction_ended) b.kept = p + want;
        b.len = p + want;
        if (p == 0) keep_row(b, m, t, p, 0);
        if (p + want == kBlockBytes) {
          b.ahead = kRowBytes;
          break;
        }
        continue;
      }
      const ssize_t got = read_at(*f.master, m, want + kRowBytes, at + p);
      note_stop(*f.master, got, got < 0 ? errno : 0, want + kRowBytes, at + p, b.master_failure);
      const size_t have = got > 0 ? static_cast<size_t>(got) : 0;
      const size_t n = std::min(have, want);
      if (n == 0) break;
      size_t kept = 0;
      if (!transaction_ended) {
        const ssize_t t_got = read_at(*f.transaction, t, n, at + p);
        note_stop(*f.transaction, t_got, t_got < 0 ? errno : 0, n, at + p, b.transaction_failure);
        kept = t_got > 0 ? static_cast<size_t>(t_got) : 0;
        transaction_ended = kept < n;
        b.kept = p + kept;
      }
      std::memset(t + kept, kMissingTransactionByte, (n + kRowBytes - 1) / kRowBytes * kRowBytes - kept);
      const size_t listed = b.differing.size();
      list_differing(b, m - p, t - p, p, p + n);
      b.len = p + n;
      if (p == 0) keep_row(b, m, t, p, 0);
      for (size_t k = listed; k < b.differing.size(); ++k) {
        const size_t d = b.differing[k];
        if (d >= kRowBytes) keep_row(b, m, t, p, d - kRowBytes);
        keep_row(b, m, t, p, d);
        if (b.rows.size() > Block::kMostKept) {
          fill_whole(b, at, f);
          return;
        }
      }
      if (n < want) break;  // the master ends in this piece
      if (p + want == kBlockBytes) {
        b.ahead = have - n;
        break;
      }
    }
    b.end = b.len == 0;
    if (b.end) return;
    // The last whole row and a short row after it, in the piece read last
    // or (the master ended where a piece would start) just before it.
    const size_t whole = b.len / kRowBytes * kRowBytes;
    if (whole >= kRowBytes) keep_row(b, m, t, p, whole - kRowBytes);
    if (whole < b.len) keep_row(b, m, t, p, whole);
    finish_block(b);
  }

  // Whether the piece of want bytes at offset at (and the master's 16 bytes
  // after it) lies in holes of both files, or past the transaction's end:
  // then both read as zeros throughout, and neither is read. The bytes of
  // the piece that are kept or carried over (its first 48 master bytes and
  // 16 transaction bytes, the last 32 and 16 after it, the last 16) are set
  // to zero. A piece at the master's end is read as any other.
  static bool zeros_in_both(uint8_t* m, uint8_t* t, uint64_t at, size_t want, bool transaction_ended,
                            ThreadFiles& f) {
    static_assert(kMissingTransactionByte == 0, "a transaction past its end reads as zeros");
    if (!f.master_holes.in_hole(*f.master, at, at + want + kRowBytes)) return false;
    if (!transaction_ended && !f.transaction_holes.in_hole(*f.transaction, at, at + want)) return false;
    std::memset(m, 0, 3 * kRowBytes);
    std::memset(m + want - 2 * kRowBytes, 0, 3 * kRowBytes);
    std::memset(t, 0, kRowBytes);
    std::memset(t + want - kRowBytes, 0, kRowBytes);
    return true;
  }

  // Notes a read at offset at that gave got of the asked bytes and, if it
  // failed, error: a read that stopped short is asked for one byte where it
  // stopped, which a file's end gives none of and a failure fails again.
  // The first failure of the block stays.
  void note_stop(const DataFile& file, ssize_t got, int error, size_t asked, uint64_t at, ReadFailure& failure) {
    if (got >= 0 && static_cast<size_t>(got) >= asked) return;
    const uint64_t stop = at + static_cast<uint64_t>(got > 0 ? got : 0);
    if (got >= 0) {
      uint8_t byte = 0;
      if (read_at(file, &byte, 1, stop) >= 0) return;
      error = errno;
    }
    if (failure.error == 0) failure = ReadFailure{stop, error != 0 ? error : EIO};
  }

  static void start_block(Block& b, uint64_t at) {
    b.offset = at;
    b.len = b.ahead = b.kept = 0;
    b.whole = b.end = false;
    b.master_failure = b.transaction_failure = ReadFailure{};
    b.differing.clear();
    b.rows.clear();
    b.text.clear();
    b.text_ends.clear();
  }

  // Makes the texts of the block's differing rows (row_text), as many as
  // fit in kTextBytes: a block of rows that all differ would otherwise hold
  // some tens of MiB of text. The row before the block is the block before's
  // (another thread's): a sequential source's reader keeps it, other blocks
  // read it anew when their first row differs.
  void finish_block(Block& b) {
    if (!row_text || b.differing.empty()) return;
    uint8_t before[kRowBytes] = {};
    if (sequential) {
      std::memcpy(before, last_row, kRowBytes);
    } else if (b.differing.front() == 0 && b.offset >= kRowBytes &&
               read_at(master, before, kRowBytes, b.offset - kRowBytes) != static_cast<ssize_t>(kRowBytes)) {
      return;  // no texts: the walk's own thread makes them
    }
    size_t kept = 0;  // the kept row of the differing row, found going forward
    for (const uint32_t d : b.differing) {
      if (b.text.size() >= Block::kTextBytes) break;
      RowView r;
      r.offset = b.offset + d;
      r.length = static_cast<int>(std::min(kRowBytes, b.len - d));
      if (b.whole) {
        r.master = b.all.master + d;
        r.transaction = b.all.transaction + d;
      } else {
        while (b.rows[kept].row < d) ++kept;
        r.master = b.rows[kept].master + kRowBytes;
        r.transaction = b.rows[kept].transaction;
      }
      r.previous = d == 0 ? before : r.master - kRowBytes;
      r.previous_length = r.offset == 0 ? 0 : static_cast<int>(kRowBytes);
      r.following = r.master + kRowBytes;
      const size_t start = d + kRowBytes, available = b.len + b.ahead;
      r.following_length = start >= available ? 0 : static_cast<int>(std::min(kRowBytes, available - start));
      row_text(b.text, r);
      b.text_ends.push_back(b.text.size());
    }
  }

  // Keeps a copy of the row at place `row` of the block, which lies in the
  // piece at place p (or is the row just before it), with the master rows
  // around it; rows come in order, and a row kept already is not kept again.
  static void keep_row(Block& b, const uint8_t* m, const uint8_t* t, size_t p, size_t row) {
    if (!b.rows.empty() && b.rows.back().row >= row) return;
    Block::Kept& k = b.rows.emplace_back();
    k.row = static_cast<uint32_t>(row);
    const uint8_t* at_m = m + row - p;  // row - p is -16 for the row before the piece
    std::memcpy(k.master, at_m - kRowBytes, sizeof k.master);
    std::memcpy(k.transaction, t + row - p, sizeof k.transaction);
  }

  // Lists the rows in [from, to) of the block (m and t its first bytes)
  // that hold a difference.
  static void list_differing(Block& b, const uint8_t* m, const uint8_t* t, size_t from, size_t to) {
    for (size_t d = first_difference(m, t, from, to); d < to;) {
      const size_t row = d / kRowBytes * kRowBytes;
      b.differing.push_back(static_cast<uint32_t>(row));
      d = row + kRowBytes < to ? first_difference(m, t, row + kRowBytes, to) : to;
    }
  }

  // Lets the current block go and waits for the next one; null when the
  // master has no more bytes. A sequential source may give fewer bytes than
  // asked before its end, and its next block starts where the short one
  // ended; blocks at fixed offsets leave no room for that, so for them a
  // short block is the last.
  Block* take_next() {
    if (over) return nullptr;
    Block& b = blocks[work->take_next()];
    if (master_failure.error == 0) master_failure = b.master_failure;
    if (transaction_failure.error == 0) transaction_failure = b.transaction_failure;
    over = b.end || (!sequential && b.len < kBlockBytes);
    return b.end ? nullptr : &b;
  }

  const DataFile& master;
  const DataFile& transaction;
  const ReadAtFn& read_at;
  const bool holes_known;  // a piece in holes of both files is not read (zeros_in_both)
  const RowTextFn& row_text;
  const uint64_t first;   // the offset of the first block
  const bool sequential;  // a stream: each byte is read once, in order
  // The filler's own, for a sequential source (one filler, in order): the
  // next block's offset and the master bytes read past the last block.
  uint64_t next_at;
  uint8_t carry[kRowBytes] = {};
  size_t carried = 0;
  uint8_t last_row[kRowBytes] = {};  // the master's last row of the block before
  std::vector<Block> blocks;
  // Each thread's buffer (the walk's own last): read into again for every
  // block it reads, so it stays in the thread's cache.
  std::vector<BlockBytes> buffers;
  std::vector<ThreadFiles> files;  // each thread's, beside its buffer (one for a stream)
  bool over = false;    // the walk has had the master's last block
  ReadFailure master_failure, transaction_failure;  // the first of the blocks taken
  std::optional<kit::AheadWork> work;  // last: its threads end before the blocks go
};

CompareWalk::CompareWalk(const DataFile& master, const DataFile& transaction, ReadAtFn read_at, int readers,
                         bool in_order, RowTextFn row_text)
    : master_file_(master),
      transaction_file_(transaction),
      read_at_(std::move(read_at)),
      readers_(readers == kDefaultReaders ? default_readers() : std::clamp(readers, 0, kMaxReaders)),
      in_order_(in_order || master.sequential() || transaction.sequential()),
      row_text_(std::move(row_text)),
      master_size_at_start_(master.size()),
      transaction_size_at_start_(transaction.size()) {
  // One reader goes through each file in order and the system may read
  // ahead for it; several readers take blocks in turn, which the sequential
  // hint's read-ahead would fill more than once.
  if (in_order_ || readers_ <= 1) {
    master.advise_sequential();
    transaction.advise_sequential();
  }
  start_reading(0);
}

bool CompareWalk::master_goes_on() const {
  if (master_file_.sequential()) return false;
  uint8_t byte = 0;
  return read_at_(master_file_, &byte, 1, end()) > 0;
}

namespace {
// The bytes of [at, at + len) of a file that are not in holes, as far as
// 64 questions of its hole map tell; the rest counts as data, and so does
// what lies past a shorter file's end (the master's bytes are compared
// there all the same).
uint64_t data_bytes(const DataFile& file, uint64_t at, uint64_t len) {
  const uint64_t end = at + len;
  uint64_t data = 0;
  for (int k = 0; k < 64 && at < end; ++k) {
    const DataFile::Extent e = file.extent_at(at);
    const uint64_t to = std::min(e.end, end);
    if (to <= at) break;  // a hole map changed under the questions: the rest counts as data
    if (!e.hole) data += to - at;
    at = to;
  }
  return data + (end > at ? end - at : 0);
}
}  // namespace

// Drops the blocks in hand (the threads that read them end first) and
// starts reading both files anew at offset at. A short file gets no more
// threads than it has blocks, a stream one.
void CompareWalk::start_reading(uint64_t at) {
  block_ = nullptr;
  reader_.reset();
  int threads = readers_;
  if (in_order_) {
    threads = std::min(threads, 1);
  } else if (const int64_t size = master_file_.size(); threads > 0 && size >= 0) {
    // A master within one block is read by the walk itself: a thread's
    // start would cost more than the read.
    const uint64_t left = static_cast<uint64_t>(size) > at ? static_cast<uint64_t>(size) - at : 0;
    threads = left <= kBlockBytes ? 0
                                  : static_cast<int>(std::clamp<uint64_t>(left / kBlockBytes + 1, 1,
                                                                          static_cast<uint64_t>(threads)));
    // Files mostly of holes get threads in proportion to their data: blocks
    // in holes of both take no reading, and many threads handing such
    // blocks over to the walk only wait on one another (eight made a walk
    // over 4 GiB of holes twenty times slower than one).
    if (threads > 1 && reads_the_files(read_at_)) {
      const uint64_t data = data_bytes(master_file_, at, left) + data_bytes(transaction_file_, at, left);
      const uint64_t share = (data * static_cast<uint64_t>(threads) + 2 * left - 1) / (2 * left);
      threads = static_cast<int>(std::clamp<uint64_t>(share, 1, static_cast<uint64_t>(threads)));
    }
  }
  reader_ = std::make_unique<Reader>(master_file_, transaction_file_, read_at_, row_text_, at, threads, in_order_);
}

CompareWalk::~CompareWalk() = default;

CompareWalk::ReadFailure CompareWalk::master_failure() const {
  return reader_ ? reader_->master_failure : ReadFailure{};
}
CompareWalk::ReadFailure CompareWalk::transaction_failure() const {
  return reader_ ? reader_->transaction_failure : ReadFailure{};
}

int CompareWalk::following_length() const {
  if (ended_) return 0;
  const size_t start = pos_ + kRowBytes, available = block_len_ + ahead_;
  return start >= available ? 0 : static_cast<int>(std::min(kRowBytes, available - start));
}

CompareWalk::RowView CompareWalk::view() const {
  return {offset(),         length(),         master(),           transaction(),
          previous_row(),   previous_length(), following_row(),   following_length()};
}

bool CompareWalk::row_text(std::string_view& text) const {
  if (ended_ || !block_ || pos_ != counted_pos_ || differing_index_ >= block_->text_ends.size()) return false;
  const size_t from = differing_index_ == 0 ? 0 : block_->text_ends[differing_index_ - 1];
  text = std::string_view(block_->text).substr(from, block_->text_ends[differing_index_] - from);
  return true;
}

// A row that may hold a difference, may be short, or lies in the next block.
bool CompareWalk::next_row_slow() {
  if (!has_row_ || pos_ + kRowBytes >= block_len_) return next_block();
  pos_ += kRowBytes;
  enter_row();
  return true;
}

// The row at pos_ becomes the current one. If it runs into a difference,
// its differing bytes are counted and the next difference after it found.
void CompareWalk::enter_row() {
  const int n = length();
  if (pos_ + static_cast<size_t>(n) <= clean_end_) return;
  const RowBytes& r = row();
  int count = 0;
  for (int k = 0; k < n; ++k) count += r.master[k] != r.transaction[k];
  counted_pos_ = pos_;
  counted_ = count;
  const size_t after = pos_ + kRowBytes;
  differing_index_ = next_differing_;  // the row's own place among them
  const std::vector<uint32_t>& differing = block_->differing;
  while (next_differing_ < differing.size() && differing[next_differing_] < after) ++next_differing_;
  clean_end_ = next_differing_ < differing.size() ? differing[next_differing_] : block_len_;
}

// The current row's bytes: in a sequential source's block, where the row
// lies; otherwise the block's copy of the row. The walk's advance stops only
// at rows the block kept; a row stepped to one by one (next_row) inside a
// run of equal rows is read from the files here.
void CompareWalk::locate() const {
  located_pos_ = pos_;
  const Block& b = *block_;
  if (b.whole) {
    located_ = {b.all.master + pos_, b.all.transaction + pos_};
    return;
  }
  // The walk goes forward: the row is at or after the one found last.
  size_t k = kept_hint_ < b.rows.size() && b.rows[kept_hint_].row <= pos_ ? kept_hint_ : 0;
  while (k < b.rows.size() && b.rows[k].row < pos_) ++k;
  if (k < b.rows.size() && b.rows[k].row == pos_) {
    kept_hint_ = k;
    located_ = {b.rows[k].master + kRowBytes, b.rows[k].transaction};
    return;
  }
  // Rows before, the row, the row after (as much of it as the block has),
  // then the transaction's row, missing bytes as the reader gives them.
  uint8_t* m = fallback_;
  uint8_t* t = fallback_ + 3 * kRowBytes;
  std::memset(fallback_, 0, sizeof fallback_);
  const uint64_t at = offset();
  const size_t after = std::min(2 * kRowBytes, block_len_ + ahead_ - pos_);
  const size_t before = at >= kRowBytes ? kRowBytes : 0;  // none before offset 0
  if (read_at_(master_file_, m + kRowBytes - before, before + after, at - before) < 0)
    std::memset(m, 0, 3 * kRowBytes);
  const size_t have = transaction_kept_ > pos_ ? std::min(kRowBytes, transaction_kept_ - pos_) : 0;
  if (read_at_(transaction_file_, t, have, at) < 0) std::memset(t, kMissingTransactionByte, kRowBytes);
  std::memset(t + have, kMissingTransactionByte, kRowBytes - have);
  located_ = {m + kRowBytes, t};
}

// Moves to the first row of the next block. The last row of the block
// before (and the row before it) are kept first: they are the current rows
// if the master has ended, and the row before the new block otherwise.
bool CompareWalk::next_block() {
  if (ended_) return false;
  if (has_row_) {
    std::memcpy(held_master_, master() - kRowBytes, 2 * kRowBytes);
    std::memcpy(held_transaction_ + kRowBytes, transaction(), kRowBytes);
  }
  Block* next = reader_->take_next();
  if (!next) {
    ended_ = true;  // offset, length and count still describe the last row
    return false;
  }
  block_ = next;
  enter_block(has_row_ ? held_master_ + kRowBytes : nullptr);
  return true;
}

// The block just taken becomes the current one, its first row the current
// row; row_before holds the 16 bytes before the block (none at offset 0).
void CompareWalk::enter_block(const uint8_t* row_before) {
  Block& b = *block_;
  uint8_t* before = b.whole ? b.all.master - kRowBytes : b.rows.front().master;
  if (row_before) std::memcpy(before, row_before, kRowBytes);
  else std::memset(before, 0, kRowBytes);  // there is no row before the first

  block_offset_ = b.offset;
  block_len_ = b.len;
  ahead_ = b.ahead;
  transaction_kept_ = b.kept;
  next_differing_ = 0;
  clean_end_ = b.differing.empty() ? b.len : b.differing.front();
  counted_pos_ = SIZE_MAX;
  located_pos_ = SIZE_MAX;
  kept_hint_ = 0;
  pos_ = 0;
  has_row_ = true;
  enter_row();
}

// The row before the current one is read anew too, for the before/after
// mode's context; what the blocks in hand hold of the rows after it is
// dropped with them.
bool CompareWalk::reread() {
  if (!has_row_ || ended_) return false;
  if (in_order_) return true;
  const uint64_t at = offset();
  uint8_t before[kRowBytes] = {};
  if (at >= kRowBytes && read_at_(master_file_, before, kRowBytes, at - kRowBytes) != kRowBytes) {
    ended_ = true;  // the master has shrunk below the current row
    return false;
  }
  start_reading(at);
  Block* next = reader_->take_next();
  if (!next) {
    ended_ = true;
    return false;
  }
  block_ = next;
  enter_block(at >= kRowBytes ? before : nullptr);
  return true;
}

// One record, made as the readers make theirs, so that both give the same bytes.
void journal_write_walk_record(Journal& journal, const CompareWalk& w, bool with_neighbours, int empty_lines,
                               RecordBias bias, kit::FileCharset charset) {
  std::string record;
  append_walk_record(record, w.view(), with_neighbours, empty_lines, bias, charset);
  journal.write(record);
}

CompareWalk::RowTextFn walk_records(const Journal& journal, bool with_neighbours, int empty_lines, RecordBias bias,
                                    kit::FileCharset charset) {
  const kit::TextWriter::Form form = journal.form();
  if (!journal.is_open() || !kit::TextWriter::converts_alone(form)) return nullptr;
  return [form, with_neighbours, empty_lines, bias, charset](std::string& out, const CompareWalk::RowView& row) {
    const size_t from = out.size();
    append_walk_record(out, row, with_neighbours, empty_lines, bias, charset);
    kit::TextWriter::convert_tail(form, out, from);
  };
}

void journal_write_walk_row(Journal& journal, const CompareWalk& walk, bool with_neighbours, int empty_lines,
                            RecordBias bias, kit::FileCharset charset) {
  if (std::string_view record; walk.row_text(record)) journal.write_converted(record);
  else journal_write_walk_record(journal, walk, with_neighbours, empty_lines, bias, charset);
}

void append_walk_record(std::string& out, const CompareWalk::RowView& r, bool with_neighbours, int empty_lines,
                        RecordBias bias, kit::FileCharset charset) {
  const size_t from = out.size();
  append_record(out, r.offset + bias.master, r.offset + bias.transaction, r.master, r.transaction, r.length);
  if (with_neighbours)
    append_neighbours(out, r.offset + bias.master, r.previous, r.previous_length, r.following, r.following_length);
  append_record_end(out, empty_lines);
  if (charset != kit::FileCharset::shift_jis) reread_row_texts(out, from, charset);
}

size_t first_difference(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  // Most ranges are equal: one memcmp tells, at the full speed of memcmp.
  constexpr size_t kChunk = 512;
  if (to - from > 8 * kChunk && std::memcmp(a + from, b + from, to - from) == 0) return to;
  size_t i = from;
  while (i + kChunk <= to && std::memcmp(a + i, b + i, kChunk) == 0) i += kChunk;
  const size_t end = std::min(to, i + kChunk);
  for (; i + 8 <= end; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < end && a[i] == b[i]) ++i;
  return i;
}

// The first read waits for a new key: the flush has taken the key that
// paused the walk (and the second byte of a special key) away.
bool walk_key_poll(kit::Console& con) {
  do {
    con.flush_keys();
    int k = con.read_key();
    if (k == kit::kEsc) return false;
    if (k == kit::tav_key::help) {
      con.flush_keys();
      show_help_box(con, 3);
    }
  } while (con.key_pending());
  return true;
}

}  // namespace tav
