// The compare walk's block reader and its key poll.
#include "tav/compare_walk.hpp"

#include <pthread.h>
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

// The blocks of both files and the thread that fills them: while the walk
// goes through one block, the thread reads the next ones into the others.
// Several blocks in hand let the thread run ahead, so the walk does not wait
// for the thread to wake up each time it lets a block go. Only the blocks
// pass between the threads, handed over under the mutex; the thread never
// touches the console or the journal.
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
    uint64_t offset = 0;
    size_t len = 0, ahead = 0;  // master bytes in the block and past it
    size_t kept = 0;            // transaction bytes the file gave
    size_t first_difference = 0;
    bool end = false;    // the master read gave no bytes: the walk is over
    bool ready = false;  // filled, the walk's until it lets it go
  };

  static constexpr int kBlocks = 4;

  Reader(const DataFile& master, const DataFile& transaction, ReadAtFn read_at, uint64_t first)
      : master(master), transaction(transaction), read_at(read_at), first(first) {
    // The thread takes no signals: they stay with the program's own thread,
    // whose handlers and waits expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the walk reads each block itself.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  ~Reader() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  // Reads the block at offset `at`: the master's bytes decide its length,
  // the transaction's missing bytes take the fixed value.
  void fill(Block& b, uint64_t at) {
    b.master = data_in(b.master_store, at);
    b.transaction = data_in(b.transaction_store, at);
    ssize_t got = read_at(master, b.master, kBlockBytes + kRowBytes, at);
    b.end = got <= 0;
    if (b.end) return;
    b.offset = at;
    b.len = std::min(static_cast<size_t>(got), kBlockBytes);
    b.ahead = static_cast<size_t>(got) - b.len;
    uint8_t* t = b.transaction;
    ssize_t have = read_at(transaction, t, b.len, at);
    b.kept = have > 0 ? static_cast<size_t>(have) : 0;
    const size_t rounded = (b.len + kRowBytes - 1) / kRowBytes * kRowBytes;
    std::memset(t + b.kept, kMissingTransactionByte, rounded - b.kept);
    b.first_difference = first_difference(b.master, t, 0, b.len);
  }

  // The thread: fills the blocks in turn, each as soon as the walk has let
  // it go, until the master has no more bytes or the walk is dropped. A
  // block handed over is the walk's: nothing of it is read afterwards.
  void run() {
    uint64_t at = first;
    for (int i = 0;; i = (i + 1) % kBlocks) {
      Block& b = blocks[i];
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || !b.ready; });
        if (stop) return;
      }
      fill(b, at);
      at += b.len;
      const bool end = b.end;
      {
        std::lock_guard<std::mutex> lock(mutex);
        b.ready = true;
      }
      changed.notify_all();
      if (end) return;
    }
  }

  // Lets the current block go and waits for the next one.
  Block& take_next() {
    const int next = current < 0 ? 0 : (current + 1) % kBlocks;
    if (!thread.joinable()) {
      const uint64_t at = current < 0 ? first : blocks[current].offset + blocks[current].len;
      fill(blocks[next], at);
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      if (current >= 0) {
        blocks[current].ready = false;
        changed.notify_all();
      }
      changed.wait(lock, [&] { return blocks[next].ready; });
    }
    current = next;
    return blocks[next];
  }

  const DataFile& master;
  const DataFile& transaction;
  const ReadAtFn read_at;
  const uint64_t first;  // the offset of the first block
  Block blocks[kBlocks];
  int current = -1;  // the block the walk is in
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  std::thread thread;
};

CompareWalk::CompareWalk(const DataFile& master, const DataFile& transaction, ReadAtFn read_at)
    : master_file_(master), transaction_file_(transaction), read_at_(read_at) {
  start_reading(0);
}

// Drops the blocks in hand (the thread that reads them ends first) and
// starts reading both files anew at offset at.
void CompareWalk::start_reading(uint64_t at) {
  reader_.reset();
  reader_ = std::make_unique<Reader>(master_file_, transaction_file_, read_at_, at);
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
  clean_end_ = after < block_len_ ? first_difference(master_base_, transaction_base_, after, block_len_) : block_len_;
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
  if (reader_->take_next().end) {
    ended_ = true;  // offset, length and count still describe the last row
    return false;
  }
  enter_block(has_row_ ? held_master_ + kRowBytes : nullptr);
  return true;
}

// The block just taken becomes the current one, its first row the current
// row; row_before holds the 16 bytes before the block (none at offset 0).
void CompareWalk::enter_block(const uint8_t* row_before) {
  Reader::Block& b = reader_->blocks[reader_->current];
  if (row_before) std::memcpy(b.master - kRowBytes, row_before, kRowBytes);
  else std::memset(b.master - kRowBytes, 0, kRowBytes);  // there is no row before the first

  master_base_ = b.master;
  transaction_base_ = b.transaction;
  block_offset_ = b.offset;
  block_len_ = b.len;
  ahead_ = b.ahead;
  transaction_kept_ = b.kept;
  clean_end_ = b.first_difference;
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
  const uint64_t at = offset();
  uint8_t before[kRowBytes] = {};
  if (at >= kRowBytes && read_at_(master_file_, before, kRowBytes, at - kRowBytes) != kRowBytes) {
    ended_ = true;  // the master has shrunk below the current row
    return false;
  }
  start_reading(at);
  if (reader_->take_next().end) {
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
  constexpr size_t kChunk = 512;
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
