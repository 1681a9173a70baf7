// The walk of the compare modes: a master file and a transaction file read
// side by side in rows of 16 bytes from offset 0 to the end of the master,
// and the key poll that runs between its steps.
//
// Both files are read in blocks of 1 MiB at 64-bit offsets by reader
// threads (as many as the cores the process may use, up to eight), each
// block by one thread in one read of each file into a buffer of its own,
// which stays in its core's cache while the thread lists the block's rows
// that hold a difference (memcmp) and copies out the few rows the walk can
// stop at; the walk takes the blocks in offset order, so what it gives is
// what one reader in order would give. The walk passes a run of rows
// without a difference in one step (advance) and looks byte by byte only at
// rows that hold a difference. Screens, keys and the journal stay in the
// calling thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/files/host_file.hpp"
#include "tav/journal/journal.hpp"

namespace tav {

// The value of every transaction byte that lies past the end of a shorter
// transaction file (or past a failed read of it): compared, shown and
// journalled like any other byte.
inline constexpr uint8_t kMissingTransactionByte = 0x00;

// One compared file: a regular file, opened read-only (bytes as stored).
using kit::DataFile;

// Opens a compared file for reading; false for a path that cannot be opened
// or is no regular file (a directory, a FIFO, a device); error, if given,
// gets the reason in words for stderr.
bool open_data_file(DataFile& file, const std::string& host_path, std::string* error = nullptr);

// Reads up to len bytes at offset into buf, as many as there are; -1 on an
// error. The walk reads through the file; tests put a failing or a made-up
// source in its place. It is called from the reader threads, several at a
// time, so it must keep no state that is not safe to share.
using ReadAtFn = std::function<ssize_t(const DataFile& file, uint8_t* buf, size_t len, uint64_t offset)>;
ssize_t read_fully_at(const DataFile& file, uint8_t* buf, size_t len, uint64_t offset);

class CompareWalk {
 public:
  // A row as the walk gives it, with the master's rows around it.
  struct RowView {
    uint64_t offset = 0;
    int length = 0;
    const uint8_t* master = nullptr;
    const uint8_t* transaction = nullptr;
    const uint8_t* previous = nullptr;
    int previous_length = 0;
    const uint8_t* following = nullptr;
    int following_length = 0;
  };
  // Text made for each differing row on the reader threads, appended to
  // out (the scripted compare's journal records, so that the walk's own
  // thread only writes them). It runs on several threads at a time, so it
  // must keep no state that is not safe to share.
  using RowTextFn = std::function<void(std::string& out, const RowView& row)>;

  // Where a read of a file failed: the first byte it did not give, and the
  // reason (errno); error 0 for none.
  struct ReadFailure {
    uint64_t offset = UINT64_MAX;
    int error = 0;
  };

  static constexpr size_t kRowBytes = 16;
  static constexpr size_t kBlockBytes = size_t{1} << 20;  // a multiple of kRowBytes
  // A reader thread reads a block in pieces of this size into a buffer of
  // its own (a block's rows at a piece's edge are carried over).
  static constexpr size_t kPieceBytes = size_t{256} << 10;  // divides the block
  static constexpr int kMaxReaders = 8;
  static constexpr int kDefaultReaders = 0, kNoReaderThread = -1;
  // The reader threads a walk of a long file uses: the cores the process may
  // run on (sched_getaffinity), at most kMaxReaders; 0 on a single core,
  // where the walk reads each block itself.
  static int default_readers();

  // readers: the number of reader threads (at most kMaxReaders): 1 for one
  // thread that reads ahead, kDefaultReaders for default_readers(),
  // kNoReaderThread for none (the walk reads each block when it needs it).
  // in_order: both files are read as a sequential source (a stream) is,
  // which either file's sequential() also asks for: by one reader, from
  // start to end, each byte once.
  // row_text: made for every differing row (see row_text()), or none.
  CompareWalk(const DataFile& master, const DataFile& transaction, ReadAtFn read_at = read_fully_at,
              int readers = kDefaultReaders, bool in_order = false, RowTextFn row_text = nullptr);
  ~CompareWalk();
  CompareWalk(const CompareWalk&) = delete;
  CompareWalk& operator=(const CompareWalk&) = delete;

  // Moves to the next row. False when the master has no more bytes (or its
  // read failed): the walk is over, and the last row stays the current one.
  bool next_row() {
    const size_t next = pos_ + kRowBytes;
    // A whole row before the next difference: only the position moves.
    if (next + kRowBytes <= clean_end_) {
      pos_ = next;
      return true;
    }
    return next_row_slow();
  }

  // Moves to the next row, as next_row does, unless the rows after the
  // current one hold no difference: then it moves over all of them, up to
  // the last whole row before the next difference or the block's end, and
  // that row becomes the current one. So every row that differs, the last
  // row of the master and the last row of every block are stopped at, and
  // a run of equal rows costs one step. rows_advanced tells how many rows
  // the step passed (the row it ends on included).
  bool advance() {
    const size_t next = pos_ + kRowBytes;
    if (next + kRowBytes <= clean_end_) {
      const size_t last = pos_ + (clean_end_ - pos_) / kRowBytes * kRowBytes - kRowBytes;
      advanced_ = (last - pos_) / kRowBytes;
      pos_ = last;
      return true;
    }
    advanced_ = 1;
    return next_row_slow();
  }
  uint64_t rows_advanced() const { return advanced_; }

  // Reads the current row, and everything after it, from the files anew:
  // after a wait for a key, the files may have changed, and a row is shown
  // and journalled only as the files hold it now. False when the master no
  // longer holds the row: the walk is then over (next_row is false), and the
  // row must be neither shown nor journalled again. A sequential source is
  // never read twice: the walk keeps what it has read (true while it has a
  // row).
  bool reread();

  // The current row: its offset, its length n (1 to 16, from the master),
  // the master's bytes and the transaction's bytes at that offset.
  bool has_row() const { return has_row_; }
  uint64_t offset() const { return block_offset_ + pos_; }
  int length() const { return static_cast<int>(block_len_ - pos_ < kRowBytes ? block_len_ - pos_ : kRowBytes); }
  const uint8_t* master() const { return ended_ ? held_master_ + kRowBytes : row().master; }
  const uint8_t* transaction() const { return ended_ ? held_transaction_ + kRowBytes : row().transaction; }
  // The number of positions k < n at which the two rows differ.
  int mismatches() const { return pos_ == counted_pos_ ? counted_ : 0; }
  // How many of the row's n transaction bytes the transaction file has (the
  // rest take kMissingTransactionByte): 0 to n.
  int transaction_length() const {
    const size_t have = transaction_kept_ > pos_ ? transaction_kept_ - pos_ : 0;
    return static_cast<int>(have < static_cast<size_t>(length()) ? have : static_cast<size_t>(length()));
  }

  // The master's row before the current one (16 bytes; length 0 at offset 0)
  // and after it (0 to 16 bytes), for the before/after mode.
  const uint8_t* previous_row() const { return master() - kRowBytes; }
  int previous_length() const { return offset() == 0 ? 0 : static_cast<int>(kRowBytes); }
  const uint8_t* following_row() const { return master() + kRowBytes; }
  int following_length() const;
  // All of the current row at once.
  RowView view() const;

  // The first failed read of each file in the blocks the walk has come to
  // since it began reading (at its start, or at the last reread); a read
  // that stops short is asked once more where it stopped, which tells a
  // file's end from a failure. The walk itself goes on as
  // designed: a failed master read ends it, a failed transaction read gives
  // kMissingTransactionByte from there to the end of the block.
  ReadFailure master_failure() const;
  ReadFailure transaction_failure() const;

  // Where the walk ended: the end of its last row (0 without one).
  uint64_t end() const { return has_row_ ? offset() + static_cast<uint64_t>(length()) : 0; }
  // The files' sizes when the walk began (DataFile::size, -1 unknown).
  int64_t master_size_at_start() const { return master_size_at_start_; }
  int64_t transaction_size_at_start() const { return transaction_size_at_start_; }
  // Whether the master gives a byte at the walk's end now: it grew, or was
  // cut and grown again, while it was walked, and was not read to its end.
  // A file whose reads end before the size it reports (sysfs gives 4096)
  // gives none there. Asked once the walk is over; false for a stream (it
  // is read to its end or not at all).
  bool master_goes_on() const;

  // The text row_text made for the current row, when it differs and the
  // readers made one (a block's texts are bounded: past the bound, and for
  // a row read anew, the caller makes its own).
  bool row_text(std::string_view& text) const;

 private:
  struct Reader;  // the blocks and the threads that read them ahead
  struct Block;   // what a reader gives of one block

  // Where the current row's bytes are: its master row (with the row before
  // it and 16 bytes after it around it) and its transaction row.
  struct RowBytes {
    const uint8_t* master = nullptr;
    const uint8_t* transaction = nullptr;
  };
  const RowBytes& row() const {
    if (located_pos_ != pos_) locate();
    return located_;
  }
  void locate() const;

  void start_reading(uint64_t at);
  void enter_block(const uint8_t* row_before);
  bool next_row_slow();
  bool next_block();
  void enter_row();

  const DataFile& master_file_;
  const DataFile& transaction_file_;
  const ReadAtFn read_at_;
  const int readers_;
  const bool in_order_;  // read once, in order, by one reader
  const RowTextFn row_text_;
  const int64_t master_size_at_start_, transaction_size_at_start_;
  std::unique_ptr<Reader> reader_;
  Block* block_ = nullptr;  // the block the walk is in
  uint64_t block_offset_ = 0;  // file offset of the block's first byte
  size_t block_len_ = 0;       // master bytes in the block
  size_t ahead_ = 0;           // master bytes read past the block (0 to 16)
  size_t transaction_kept_ = 0;  // transaction bytes the file gave for the block
  size_t pos_ = 0;             // position of the current row in the block
  size_t clean_end_ = 0;       // no difference in [pos_, clean_end_) (a row's start or the block's end)
  size_t next_differing_ = 0;  // the first of the block's differing rows not before the current row
  size_t differing_index_ = SIZE_MAX;  // the current row's place among them, if it differs
  uint64_t advanced_ = 0;      // rows the last advance passed
  size_t counted_pos_ = SIZE_MAX;  // the row whose differing bytes were counted
  int counted_ = 0;
  // The current row's bytes, found when first asked for (row()); a row the
  // block kept no copy of is read into fallback_.
  mutable size_t located_pos_ = SIZE_MAX;
  mutable RowBytes located_;
  mutable size_t kept_hint_ = 0;  // the block's kept row found last
  mutable uint8_t fallback_[4 * kRowBytes] = {};
  bool has_row_ = false;       // a row has been read
  bool ended_ = false;         // the master has no more bytes; the held row is current
  // The row before the last row and the last row, kept when a block ends,
  // so that they stay the current rows when the master has no more bytes.
  uint8_t held_master_[2 * kRowBytes] = {};
  uint8_t held_transaction_[2 * kRowBytes] = {};
};

// When a walk that passes rows undrawn looks at the renderer's frame clock
// (Console::frame_due): once at least 1024 rows have passed since the last
// look, and at its first step. A look costs a clock read on some terminals,
// and 1024 rows go by in some microseconds, nothing against a frame's 16 ms.
class FrameCheck {
 public:
  // Whether a frame is due after a step that passed `rows` rows.
  bool due(kit::Console& con, uint64_t rows) {
    unchecked_ += rows;
    if (unchecked_ < kRows) return false;
    unchecked_ = 0;
    return con.frame_due();
  }

 private:
  static constexpr uint64_t kRows = 1024;
  uint64_t unchecked_ = kRows - 1;  // rows since the last look
};

// The journal record of the walk's current row: the record, the previous
// and next master rows when with_neighbours (the context journal), then
// empty_lines empty lines. The interactive modes and the scripted compare
// write their journals with it, so both give the same bytes. The biases are
// added to the walk's offsets in the record's lines: the scripted compare
// walks windows of its files (-i SKIP1:SKIP2) and journals the files' own
// offsets.
struct RecordBias {
  uint64_t master = 0;
  uint64_t transaction = 0;
};
// charset: the rows' text columns of a journal converted for reading (a
// journal file keeps the Shift-JIS ones).
void journal_write_walk_record(Journal& journal, const CompareWalk& walk, bool with_neighbours, int empty_lines,
                               RecordBias bias = {}, kit::FileCharset charset = kit::FileCharset::shift_jis);
// The same record's bytes appended to out, as the journal is given them.
void append_walk_record(std::string& out, const CompareWalk::RowView& row, bool with_neighbours, int empty_lines,
                        RecordBias bias = {}, kit::FileCharset charset = kit::FileCharset::shift_jis);
// The same records made on the reader threads (a walk's RowTextFn), already
// in the journal's form; none (null) where the form needs the writer itself
// (kit::TextWriter::converts_alone) or no journal is open.
CompareWalk::RowTextFn walk_records(const Journal& journal, bool with_neighbours, int empty_lines,
                                    RecordBias bias = {}, kit::FileCharset charset = kit::FileCharset::shift_jis);
// The current row's record: the one the readers made (walk_records), or
// made here when they made none (journal_write_walk_record).
void journal_write_walk_row(Journal& journal, const CompareWalk& walk, bool with_neighbours, int empty_lines,
                            RecordBias bias = {}, kit::FileCharset charset = kit::FileCharset::shift_jis);

// Offset of the first position in [from, to) where a and b differ; to if none.
size_t first_difference(const uint8_t* a, const uint8_t* b, size_t from, size_t to);

// The key poll after a row, when a key is pending: the key pauses the walk
// until the next key. ESC ends the walk (false); HELP shows the walk's help
// box and the pause goes on; any other key resumes, unless another key is
// pending by then (the second byte of a special key), which pauses again.
bool walk_key_poll(kit::Console& con);

}  // namespace tav
