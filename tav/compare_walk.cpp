// The compare walk's block reader and its key poll.
#include "tav/compare_walk.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/console/keyboard.hpp"
#include "tav/tav.hpp"

namespace tav {

// The walk reads each file from start to end, so the system may read ahead.
bool open_data_file(DataFile& file, const std::string& host_path, std::string* error) {
  std::string reason;
  if (!file.open(host_path, DataFile::Access::read_only, reason)) {
    if (error) *error = reason;
    return false;
  }
  file.advise_sequential();
  return true;
}

ssize_t read_fully_at(const DataFile& file, uint8_t* buf, size_t len, uint64_t offset) {
  return file.read_block(offset, buf, len);
}

int CompareWalk::default_readers() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  if (cores <= 1) return 0;
  return std::min(cores, kMaxReaders);
}

// The blocks of both files and the threads that fill them: while the walk
// goes through one block, the threads read the next ones into the others.
// Block n of the walk (from the offset it started at) goes into slot
// n % slots, and each thread takes the next block nobody has taken yet, so
// every block is one contiguous read of each file and the threads together
// go through the files from start to end. The walk takes the blocks in
// order. Only the blocks pass between the threads, handed over under the
// mutex; the threads never touch the console or the journal.
struct CompareWalk::Reader {
  // A block's buffer is page-aligned, and the block's first byte lies at the
  // same place within a page as its offset in the file: the system copies
  // out of the page cache several times faster so than into a buffer a few
  // bytes off that place. The page before it leaves room for the row before
  // the block (written by the walk), the page after it for the row after.
  static constexpr size_t kPage = 4096;
  static constexpr size_t kStoreBytes = kPage + kBlockBytes + kPage + kPage;
  struct FreeStore {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using Store = std::unique_ptr<uint8_t, FreeStore>;
  static Store new_store() {
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kPage, kStoreBytes));
    if (!p) throw std::bad_alloc();
    return Store(p);
  }
  // Where the data of a block at file offset `at` starts in its store.
  static uint8_t* data_in(const Store& store, uint64_t at) { return store.get() + kPage + at % kPage; }

  struct Block {
    Store master_store = new_store(), transaction_store = new_store();
    uint8_t* master = nullptr;       // the block's first master byte
    uint8_t* transaction = nullptr;  // and transaction byte
    uint64_t number = 0;             // which block of the walk it holds
    uint64_t offset = 0;
    size_t len = 0, ahead = 0;  // master bytes in the block and past it
    size_t kept = 0;            // transaction bytes the file gave
    // The rows of the block that hold a difference (their first bytes'
    // places in the block), in order; found by the thread that read it.
    std::vector<uint32_t> differing;
    bool end = false;    // the master read gave no bytes: the walk is over
    bool ready = false;  // filled, the walk's until it lets it go
  };

  // Two slots per thread: one being filled, one filled and waiting. Four
  // at least, so that a single thread still runs ahead of the walk. The
  // stores of eight threads come to 32 MiB, and a slot costs memory only
  // once it is filled.
  static int slots_for(int threads) { return std::max(4, 2 * threads); }

  Reader(const DataFile& master, const DataFile& transaction, const ReadAtFn& read_at, uint64_t first,
         int threads, bool sequential)
      : master(master),
        transaction(transaction),
        read_at(read_at),
        first(first),
        in_order(threads <= 1),
        sequential(sequential),
        blocks(static_cast<size_t>(slots_for(threads))),
        next_at(first) {
    // The threads take no signals: they stay with the program's own thread,
    // whose handlers and waits expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      for (int i = 0; i < threads; ++i) workers.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // No (more) threads to be had: those there are do the work; with none
      // the walk reads each block itself.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  ~Reader() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    work.notify_all();
    for (auto& t : workers) t.join();
  }

  Block& slot(uint64_t n) { return blocks[n % blocks.size()]; }

  // Reads the block at offset `at`: the master's bytes decide its length,
  // the transaction's missing bytes take the fixed value. Each block is read
  // with the 16 master bytes after it (the row after its last row); from a
  // sequential master those bytes are not read again but carried into the
  // next block, which is then read from 16 bytes further on.
  void fill(Block& b, uint64_t at) {
    b.master = data_in(b.master_store, at);
    b.transaction = data_in(b.transaction_store, at);
    b.offset = at;
    size_t have = 0;
    if (sequential) {
      std::memcpy(b.master, carry, carried);
      have = carried;
      carried = 0;
    }
    const ssize_t got = read_at(master, b.master + have, kBlockBytes + kRowBytes - have, at + have);
    if (got > 0) have += static_cast<size_t>(got);
    b.end = have == 0;
    if (b.end) {
      b.len = b.ahead = b.kept = 0;
      return;
    }
    b.len = std::min(have, kBlockBytes);
    b.ahead = have - b.len;
    if (sequential) {
      std::memcpy(carry, b.master + b.len, b.ahead);
      carried = b.ahead;
    }
    uint8_t* t = b.transaction;
    const ssize_t kept = read_at(transaction, t, b.len, at);
    b.kept = kept > 0 ? static_cast<size_t>(kept) : 0;
    const size_t rounded = (b.len + kRowBytes - 1) / kRowBytes * kRowBytes;
    std::memset(t + b.kept, kMissingTransactionByte, rounded - b.kept);
    b.differing.clear();
    for (size_t d = first_difference(b.master, t, 0, b.len); d < b.len;) {
      const size_t row = d / kRowBytes * kRowBytes;
      b.differing.push_back(static_cast<uint32_t>(row));
      d = row + kRowBytes < b.len ? first_difference(b.master, t, row + kRowBytes, b.len) : b.len;
    }
  }

  // Whether block n is past the master's end as the blocks read so far
  // show it: a block after a short one or after the end is never walked.
  bool past_end(uint64_t n) const { return n > last; }

  // A thread: takes the next block nobody has taken, waits until its slot
  // is free (the walk has let the block n - slots go), reads it and hands it
  // over, until the master has no more bytes or the walk is dropped. A
  // block handed over is the walk's: nothing of it is read afterwards. Only
  // one thread reading in order goes on after a short block (a stream may
  // give fewer bytes than asked before its end); several threads have read
  // ahead at fixed offsets, so for them a short block is the last.
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stop || past_end(next_fill) || next_fill < released + blocks.size(); });
      if (stop || past_end(next_fill)) return;
      const uint64_t n = next_fill++;
      const uint64_t at = next_at;
      if (!in_order) next_at += kBlockBytes;
      Block& b = slot(n);
      lock.unlock();
      fill(b, at);
      lock.lock();
      b.number = n;
      b.ready = true;
      if (in_order) next_at = at + b.len;
      if (b.end || (!in_order && b.len < kBlockBytes)) last = std::min(last, n);
      done.notify_one();
    }
  }

  // Lets the current block go and waits for the next one; null when the
  // master has no more bytes.
  Block* take_next() {
    const uint64_t n = current;
    if (workers.empty()) {
      if (n > 0) {
        const Block& before = slot(n - 1);
        if (before.end) return nullptr;
        next_at = before.offset + before.len;
      }
      Block& b = slot(n);
      fill(b, next_at);
      b.number = n;
      ++current;
      return b.end ? nullptr : &b;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (n > 0) {
      slot(n - 1).ready = false;
      released = n;
      work.notify_one();
    }
    done.wait(lock, [&] { return past_end(n) || (slot(n).ready && slot(n).number == n); });
    if (past_end(n)) return nullptr;
    ++current;
    Block& b = slot(n);
    return b.end ? nullptr : &b;
  }

  // The block the walk is in (after a take_next that gave one).
  Block& in_hand() { return slot(current - 1); }

  const DataFile& master;
  const DataFile& transaction;
  const ReadAtFn& read_at;
  const uint64_t first;  // the offset of the first block
  const bool in_order;   // one thread (or none): each block follows the one before
  const bool sequential;  // a stream: each byte is read once, in order
  std::vector<Block> blocks;
  std::vector<std::thread> workers;
  uint64_t current = 0;   // the walk's next block (the one it is in is current - 1)
  // Under the mutex:
  uint64_t next_fill = 0;   // the next block a thread takes
  uint64_t next_at;         // and its offset
  uint64_t released = 0;    // the walk has let blocks 0 to released - 1 go
  uint64_t last = UINT64_MAX;  // the last block that can hold bytes of the walk
  bool stop = false;
  std::mutex mutex;
  std::condition_variable work, done;
  // The master bytes a sequential source gave past the last block read.
  uint8_t carry[kRowBytes] = {};
  size_t carried = 0;
};

CompareWalk::CompareWalk(const DataFile& master, const DataFile& transaction, ReadAtFn read_at, int readers,
                         bool in_order)
    : master_file_(master),
      transaction_file_(transaction),
      read_at_(std::move(read_at)),
      readers_(readers == kDefaultReaders ? default_readers() : std::clamp(readers, 0, kMaxReaders)),
      in_order_(in_order || master.sequential() || transaction.sequential()) {
  start_reading(0);
}

// Drops the blocks in hand (the threads that read them end first) and
// starts reading both files anew at offset at. A short file gets no more
// threads than it has blocks, a stream one.
void CompareWalk::start_reading(uint64_t at) {
  reader_.reset();
  int threads = readers_;
  if (in_order_) {
    threads = std::min(threads, 1);
  } else if (const int64_t size = master_file_.size(); threads > 1 && size >= 0) {
    const uint64_t left = static_cast<uint64_t>(size) > at ? static_cast<uint64_t>(size) - at : 0;
    threads = static_cast<int>(std::clamp<uint64_t>(left / kBlockBytes + 1, 1, static_cast<uint64_t>(threads)));
  }
  reader_ = std::make_unique<Reader>(master_file_, transaction_file_, read_at_, at, threads, in_order_);
}

CompareWalk::~CompareWalk() = default;

int CompareWalk::following_length() const {
  if (ended_) return 0;
  const size_t start = pos_ + kRowBytes, available = block_len_ + ahead_;
  return start >= available ? 0 : static_cast<int>(std::min(kRowBytes, available - start));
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
  const uint8_t* m = master_base_ + pos_;
  const uint8_t* t = transaction_base_ + pos_;
  int count = 0;
  for (int k = 0; k < n; ++k) count += m[k] != t[k];
  counted_pos_ = pos_;
  counted_ = count;
  const size_t after = pos_ + kRowBytes;
  while (next_differing_ < differing_->size() && (*differing_)[next_differing_] < after) ++next_differing_;
  clean_end_ = next_differing_ < differing_->size() ? (*differing_)[next_differing_] : block_len_;
  // The rows were read on another core: the walk asks for the bytes of the
  // differing row after next while this one is journalled and shown.
  if (next_differing_ + 1 < differing_->size()) {
    const size_t ahead = (*differing_)[next_differing_ + 1];
    __builtin_prefetch(master_base_ + ahead);
    __builtin_prefetch(transaction_base_ + ahead);
  }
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
  if (!reader_->take_next()) {
    ended_ = true;  // offset, length and count still describe the last row
    return false;
  }
  enter_block(has_row_ ? held_master_ + kRowBytes : nullptr);
  return true;
}

// The block just taken becomes the current one, its first row the current
// row; row_before holds the 16 bytes before the block (none at offset 0).
void CompareWalk::enter_block(const uint8_t* row_before) {
  Reader::Block& b = reader_->in_hand();
  if (row_before) std::memcpy(b.master - kRowBytes, row_before, kRowBytes);
  else std::memset(b.master - kRowBytes, 0, kRowBytes);  // there is no row before the first

  master_base_ = b.master;
  transaction_base_ = b.transaction;
  block_offset_ = b.offset;
  block_len_ = b.len;
  ahead_ = b.ahead;
  transaction_kept_ = b.kept;
  differing_ = &b.differing;
  next_differing_ = 0;
  clean_end_ = b.differing.empty() ? b.len : b.differing.front();
  counted_pos_ = SIZE_MAX;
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
  if (!reader_->take_next()) {
    ended_ = true;
    return false;
  }
  enter_block(at >= kRowBytes ? before : nullptr);
  return true;
}

void journal_write_walk_record(Journal& journal, const CompareWalk& w, bool with_neighbours, int empty_lines,
                               RecordBias bias) {
  journal_write_record(journal, w.offset() + bias.master, w.offset() + bias.transaction, w.master(), w.transaction(),
                       w.length());
  if (with_neighbours)
    journal_write_neighbours(journal, w.offset() + bias.master, w.previous_row(), w.previous_length(), w.following_row(),
                             w.following_length());
  journal_end_record(journal, empty_lines);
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
