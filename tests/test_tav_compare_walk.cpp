// The compare walk's rows against a plain reading of both files: lengths,
// differing bytes, the neighbour rows, block edges, a transaction file that
// is shorter or longer, read errors, and offsets past 4 GiB.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "tav/compare/compare_walk.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

constexpr size_t kBlock = CompareWalk::kBlockBytes;

// A compared file opened as the modes open it.
struct Fd {
  DataFile fd;
  explicit Fd(const std::string& path) { EXPECT_TRUE(open_data_file(fd, path)) << path; }
};

// How a walk goes on: row by row, or a run of equal rows at a time.
enum class Step { row, advance };

// Whether the walk's advance stops at row r of master m (transaction t): the
// first and the last row, every differing row and the row before it, the
// first and the last row of every block (blocks from offset 0), and the row
// before a short last row. Every other row lies inside a run of equal rows.
bool advance_stops_at(const std::string& m, const std::string& t, size_t r) {
  const size_t rows = (m.size() + 15) / 16;
  auto tbyte = [&](size_t i) { return i < t.size() ? t[i] : static_cast<char>(kMissingTransactionByte); };
  auto differs = [&](size_t row) {
    for (size_t i = row * 16; i < std::min(m.size(), row * 16 + 16); ++i)
      if (m[i] != tbyte(i)) return true;
    return false;
  };
  const size_t per_block = kBlock / 16;
  return r == 0 || r + 1 == rows || differs(r) || differs(r + 1) || r % per_block == 0 ||
         (r + 1) % per_block == 0 || (r + 2 == rows && m.size() % 16 != 0);
}

// Walks the two byte strings and checks every row the walk stops at against
// the files' bytes (with Step::advance also that it stops exactly where it
// must, and passes all other rows). Returns the number of rows walked.
size_t check_walk(const std::string& m, const std::string& t, int readers = CompareWalk::kDefaultReaders,
                  Step step = Step::row) {
  TempDir dir;
  dir.write("M", m);
  dir.write("T", t);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  CompareWalk walk(mf.fd, tf.fd, read_fully_at, readers);
  size_t rows = 0;
  uint64_t offset = 0;
  auto tbyte = [&](size_t i) { return i < t.size() ? static_cast<uint8_t>(t[i]) : kMissingTransactionByte; };
  std::vector<size_t> stops, expected_stops;
  for (size_t r = 0; step == Step::advance && r < (m.size() + 15) / 16; ++r)
    if (advance_stops_at(m, t, r)) expected_stops.push_back(r);
  while (step == Step::row ? walk.next_row() : walk.advance()) {
    if (step == Step::advance) {
      EXPECT_GE(walk.rows_advanced(), 1u);
      offset += (walk.rows_advanced() - 1) * 16;
      rows += walk.rows_advanced() - 1;
      stops.push_back(offset / 16);
    }
    SCOPED_TRACE("offset " + std::to_string(offset));
    const int n = static_cast<int>(std::min<size_t>(16, m.size() - offset));
    EXPECT_EQ(walk.offset(), offset);
    EXPECT_EQ(walk.length(), n);
    int differing = 0;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(walk.master()[k], static_cast<uint8_t>(m[offset + k]));
      EXPECT_EQ(walk.transaction()[k], tbyte(offset + k));
      differing += static_cast<uint8_t>(m[offset + k]) != tbyte(offset + k);
    }
    EXPECT_EQ(walk.mismatches(), differing);
    const size_t t_have = t.size() > offset ? std::min<size_t>(static_cast<size_t>(n), t.size() - offset) : 0;
    EXPECT_EQ(walk.transaction_length(), static_cast<int>(t_have));
    EXPECT_EQ(walk.previous_length(), offset == 0 ? 0 : 16);
    if (offset != 0) {
      EXPECT_EQ(std::memcmp(walk.previous_row(), m.data() + offset - 16, 16), 0);
    }
    const size_t next_at = offset + 16;
    const int q = next_at < m.size() ? static_cast<int>(std::min<size_t>(16, m.size() - next_at)) : 0;
    EXPECT_EQ(walk.following_length(), q);
    if (q > 0) {
      EXPECT_EQ(std::memcmp(walk.following_row(), m.data() + next_at, static_cast<size_t>(q)), 0);
    }
    if (::testing::Test::HasFailure()) return rows;
    ++rows;
    offset += 16;
  }
  EXPECT_EQ(rows, (m.size() + 15) / 16);
  EXPECT_EQ(stops, expected_stops);
  EXPECT_FALSE(walk.next_row());  // the end stays the end
  EXPECT_FALSE(walk.advance());
  // After the end the last row is still the current one, and has no next row.
  if (rows > 0) {
    EXPECT_EQ(walk.offset(), (rows - 1) * 16);
    EXPECT_EQ(std::memcmp(walk.master(), m.data() + (rows - 1) * 16, static_cast<size_t>(walk.length())), 0);
    EXPECT_EQ(walk.following_length(), 0);
  } else {
    EXPECT_FALSE(walk.has_row());
  }
  return rows;
}

std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Flips the bytes at the given offsets (those inside s).
std::string with_flips(std::string s, std::initializer_list<size_t> at) {
  for (size_t i : at)
    if (i < s.size()) s[i] = static_cast<char>(s[i] ^ 0x5A);
  return s;
}

struct SizeCase {
  std::string name;
  size_t master, transaction;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class CompareWalkSizes : public ::testing::TestWithParam<SizeCase> {};

// Differences at a block's first and last bytes, at row edges and inside rows.
TEST_P(CompareWalkSizes, RowsMatchThePlainReading) {
  const SizeCase& c = GetParam();
  std::string m = random_bytes(c.master, 7);
  std::string t = m.substr(0, std::min(c.master, c.transaction));
  if (c.transaction > t.size()) t += random_bytes(c.transaction - t.size(), 9);
  t = with_flips(t, {0, 15, 16, 0x13, 1000, kBlock - 17, kBlock - 1, kBlock, kBlock + 15, kBlock + 16, 2 * kBlock - 1});
  // Row by row with one reader thread, as many as there are blocks, and
  // none (the walk reads itself); a run of equal rows at a time with three.
  for (int readers : {1, CompareWalk::kMaxReaders, CompareWalk::kNoReaderThread}) {
    SCOPED_TRACE(readers);
    check_walk(m, t, readers);
  }
  check_walk(m, t, 3, Step::advance);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CompareWalkSizes,
    ::testing::Values(SizeCase{"Empty", 0, 0}, SizeCase{"EmptyMasterLongTransaction", 0, 100},
                      SizeCase{"OneByte", 1, 1}, SizeCase{"FifteenBytes", 15, 15}, SizeCase{"OneRow", 16, 16},
                      SizeCase{"SeventeenBytes", 17, 17}, SizeCase{"FortyBytes", 40, 40},
                      SizeCase{"TransactionShorter", 40, 21}, SizeCase{"TransactionEmpty", 40, 0},
                      SizeCase{"TransactionLonger", 40, 4000}, SizeCase{"OneBlockLessOne", kBlock - 1, kBlock - 1},
                      SizeCase{"OneBlock", kBlock, kBlock}, SizeCase{"OneBlockAndOne", kBlock + 1, kBlock + 1},
                      SizeCase{"OneBlockAndARow", kBlock + 16, kBlock + 16},
                      SizeCase{"TwoBlocksAndSome", 2 * kBlock + 20, 2 * kBlock + 20},
                      SizeCase{"TransactionEndsInTheFirstBlock", 2 * kBlock + 20, kBlock - 5}),
    [](const auto& info) { return info.param.name; });

// Twenty blocks and a short row read by eight threads, differences spread
// over them (whole blocks without one between): the walk gives the rows in
// offset order, stops at each differing row, passes the equal runs.
TEST(CompareWalk, EightReadersGiveTheRowsInOrder) {
  const std::string m = random_bytes(20 * kBlock + 7, 11);
  std::string t = m;
  t.resize(20 * kBlock - 3);
  t = with_flips(t, {5, kBlock + 16, 3 * kBlock - 1, 3 * kBlock, 7 * kBlock + 99, 7 * kBlock + 100, 15 * kBlock + 8});
  check_walk(m, t, CompareWalk::kMaxReaders, Step::advance);
}

// The readers read a block in pieces: flips at a piece's first and last
// bytes, in its first and second rows, in the first block and a later one.
// The row before a differing row that starts a piece lies in the piece
// before, which is gone from the buffer: its master and transaction bytes
// are carried over, and the walk stops at that row with the files' bytes.
TEST(CompareWalk, FlipsAtThePieceEdgesGiveTheRowsOfAPlainReading) {
  constexpr size_t kPiece = CompareWalk::kPieceBytes;
  const std::string m = random_bytes(2 * kBlock + 3 * kPiece + 40, 23);
  const std::string t = with_flips(m, {kPiece, 2 * kPiece - 1, 2 * kPiece + 15, 3 * kPiece + 16, kBlock + kPiece,
                                       kBlock + 2 * kPiece - 1, 2 * kBlock + kPiece, 2 * kBlock + 3 * kPiece});
  for (int readers : {1, CompareWalk::kMaxReaders}) {
    SCOPED_TRACE(readers);
    check_walk(m, t, readers, Step::advance);
  }
}

// A block whose rows nearly all differ is read whole rather than kept row
// by row; the rows it gives, and those of the sparse blocks around it, are
// still the files' own.
TEST(CompareWalk, ABlockOfDifferencesGivesTheRowsOfAPlainReading) {
  const std::string m = random_bytes(3 * kBlock + 24, 17);
  std::string t = m;
  const std::string noise = random_bytes(kBlock - 100, 18);
  t.replace(kBlock + 50, noise.size(), noise);
  t = with_flips(t, {kBlock - 1, 2 * kBlock + 7, 3 * kBlock + 20});
  for (int readers : {CompareWalk::kNoReaderThread, CompareWalk::kMaxReaders}) {
    SCOPED_TRACE(readers);
    check_walk(m, t, readers, Step::advance);
  }
}

// A master on a real pipe (a stream: sequential()), written in pieces of
// odd sizes while the walk reads it: the walk gives the rows a plain reading
// gives, and the rows it stops at are read from the stream once.
TEST(CompareWalk, MasterOnAPipeGivesTheRowsOfAPlainReading) {
  const std::string m = random_bytes(3 * kBlock + 40, 13);
  const std::string t = with_flips(m, {7, kBlock - 1, kBlock + 16, 3 * kBlock + 39});
  TempDir dir;
  dir.write("T", t);
  Fd tf(dir.file("T"));
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::thread writer([&] {
    for (size_t at = 0; at < m.size();) {
      const ssize_t n = ::write(p[1], m.data() + at, std::min<size_t>(70001, m.size() - at));
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(p[1]);
  });
  DataFile master;
  std::string error;
  ASSERT_TRUE(master.open_input_descriptor(p[0], error)) << error;
  ::close(p[0]);
  ASSERT_TRUE(master.sequential());
  std::vector<uint64_t> differing;
  uint64_t rows = 0;
  {
    CompareWalk walk(master, tf.fd);
    while (walk.advance()) {
      rows += walk.rows_advanced();
      if (walk.mismatches() == 0) continue;
      differing.push_back(walk.offset());
      EXPECT_EQ(std::memcmp(walk.master(), m.data() + walk.offset(), static_cast<size_t>(walk.length())), 0);
      EXPECT_TRUE(walk.reread());  // keeps the row
      EXPECT_EQ(std::memcmp(walk.transaction(), t.data() + walk.offset(), static_cast<size_t>(walk.length())), 0);
    }
  }
  writer.join();
  EXPECT_EQ(rows, (m.size() + 15) / 16);
  EXPECT_EQ(differing, (std::vector<uint64_t>{0, kBlock - 16, kBlock + 16, 3 * kBlock + 32}));
}

// The reader threads follow the cores the process may run on: none on one
// core (the walk reads each block itself), one per core on a few, at most
// kMaxReaders.
TEST(CompareWalk, ReadersFollowTheCoresAllowed) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &old)) cpus.push_back(c);
  for (size_t n : {size_t{1}, size_t{2}, cpus.size()}) {
    if (n > cpus.size()) continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(CompareWalk::default_readers(), n == 1 ? 0 : std::min<int>(static_cast<int>(n), CompareWalk::kMaxReaders))
        << n << " cores";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
}

// A transaction shorter than the master: its missing bytes take the fixed
// value, so master bytes of that value past its end compare equal.
TEST(CompareWalk, MissingTransactionBytesTakeTheFixedValue) {
  std::string m = "ABCD" + std::string(12, static_cast<char>(kMissingTransactionByte)) + "XY";
  TempDir dir;
  dir.write("M", m);
  dir.write("T", "ABCD");
  Fd mf(dir.file("M")), tf(dir.file("T"));
  CompareWalk walk(mf.fd, tf.fd);
  ASSERT_TRUE(walk.next_row());
  EXPECT_EQ(walk.mismatches(), 0);
  ASSERT_TRUE(walk.next_row());
  EXPECT_EQ(walk.length(), 2);
  EXPECT_EQ(walk.mismatches(), 2);
  EXPECT_FALSE(walk.next_row());
}

// A reader that fails at a given offset of one file, to stand in for a
// device error in the middle of a walk.
const DataFile* g_failing_file = nullptr;
uint64_t g_fail_from = 0;
ssize_t failing_reader(const DataFile& file, uint8_t* buf, size_t len, uint64_t offset) {
  if (&file == g_failing_file && offset + len > g_fail_from) {
    if (offset >= g_fail_from) {
      errno = EIO;
      return -1;
    }
    len = static_cast<size_t>(g_fail_from - offset);  // the bytes before the fault arrive
  }
  return read_fully_at(file, buf, len, offset);
}

// Whatever the number of readers, a failed read of the master ends the walk
// after the last row read before it, and a failed read of the transaction
// gives the fixed value; the walk tells where each failed and why, and a
// file that merely ends is no failure.
class CompareWalkReaders : public ::testing::TestWithParam<int> {};

TEST_P(CompareWalkReaders, MasterReadErrorEndsTheWalkAfterTheRowsRead) {
  std::string m = random_bytes(6 * kBlock, 3);
  TempDir dir;
  dir.write("M", m);
  dir.write("T", m);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  g_failing_file = &mf.fd;
  g_fail_from = 2 * kBlock;  // two blocks arrive whole, the third fails
  CompareWalk walk(mf.fd, tf.fd, failing_reader, GetParam());
  size_t rows = 0;
  while (walk.next_row()) ++rows;
  EXPECT_EQ(rows, 2 * kBlock / 16);
  EXPECT_EQ(walk.offset(), 2 * kBlock - 16);
  EXPECT_EQ(walk.master_failure().offset, 2 * kBlock);
  EXPECT_EQ(walk.master_failure().error, EIO);
  EXPECT_EQ(walk.transaction_failure().error, 0);
}

TEST_P(CompareWalkReaders, TransactionReadErrorComparesTheFixedValue) {
  std::string m = random_bytes(4 * kBlock, 4);
  TempDir dir;
  dir.write("M", m);
  dir.write("T", m);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  g_failing_file = &tf.fd;
  g_fail_from = kBlock + 100;
  CompareWalk walk(mf.fd, tf.fd, failing_reader, GetParam());
  long differing = 0, expected = 0;
  while (walk.advance()) differing += walk.mismatches();
  for (size_t i = kBlock + 100; i < m.size(); ++i) expected += static_cast<uint8_t>(m[i]) != kMissingTransactionByte;
  EXPECT_EQ(differing, expected);
  EXPECT_EQ(walk.transaction_failure().offset, kBlock + 100);
  EXPECT_EQ(walk.transaction_failure().error, EIO);
  EXPECT_EQ(walk.master_failure().error, 0);
}

TEST_P(CompareWalkReaders, FilesThatEndAreNoFailure) {
  TempDir dir;
  dir.write("M", random_bytes(2 * kBlock + 7, 5));
  dir.write("T", random_bytes(kBlock + 3, 6));
  Fd mf(dir.file("M")), tf(dir.file("T"));
  CompareWalk walk(mf.fd, tf.fd, read_fully_at, GetParam());
  while (walk.advance()) {
  }
  EXPECT_EQ(walk.offset() + static_cast<uint64_t>(walk.length()), 2 * kBlock + 7);
  EXPECT_EQ(walk.master_failure().error, 0);
  EXPECT_EQ(walk.transaction_failure().error, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, CompareWalkReaders,
                         ::testing::Values(CompareWalk::kNoReaderThread, 1, 2, CompareWalk::kMaxReaders));

// The records the readers make (row_text) are the ones the walk's own
// thread makes from the rows it gives, at every kind of place: a block whose
// every row differs (past the bound on a block's texts the caller makes
// them), a differing first row of a block (its row before lies in the
// block before), a block's last row, a short last row, missing transaction
// bytes; with reader threads, without, and read in order as a stream is.
struct TextCase {
  const char* name;
  int readers;
  bool in_order;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
class CompareWalkRowTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(CompareWalkRowTexts, AreTheRecordsOfTheRowsGiven) {
  const TextCase& c = GetParam();
  const std::string m = random_bytes(2 * kBlock + 40, 21);
  std::string t = with_flips(m, {kBlock, kBlock + 80, 2 * kBlock - 1, 2 * kBlock + 17});
  for (size_t at = 3; at < kBlock; at += 16) t[at] = static_cast<char>(t[at] ^ 0x5A);  // every row of the first block
  t.resize(2 * kBlock + 30);  // the last two rows lack the transaction's last ten bytes
  TempDir dir;
  dir.write("M", m);
  dir.write("T", t);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  const RecordBias bias{0x100, 0x200};
  auto record = [&](std::string& out, const CompareWalk::RowView& row) {
    append_walk_record(out, row, true, 3, bias);
  };
  CompareWalk walk(mf.fd, tf.fd, read_fully_at, c.readers, c.in_order, record);
  size_t differing = 0, with_text = 0;
  std::vector<uint64_t> second_block_texts;
  while (walk.advance()) {
    std::string_view text;
    if (walk.mismatches() == 0) {
      EXPECT_FALSE(walk.row_text(text)) << walk.offset();
      continue;
    }
    ++differing;
    if (!walk.row_text(text)) continue;
    ++with_text;
    if (walk.offset() >= kBlock) second_block_texts.push_back(walk.offset());
    std::string expected;
    record(expected, walk.view());
    ASSERT_EQ(text, expected) << walk.offset();
  }
  EXPECT_EQ(differing, kBlock / 16 + 5);
  EXPECT_GT(with_text, 4u);
  EXPECT_LT(with_text, differing);  // the first block's texts ran past the bound
  EXPECT_EQ(second_block_texts, (std::vector<uint64_t>{kBlock, kBlock + 80, 2 * kBlock - 16, 2 * kBlock + 16, 2 * kBlock + 32}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareWalkRowTexts,
                         ::testing::Values(TextCase{"NoReaderThread", CompareWalk::kNoReaderThread, false},
                                           TextCase{"OneReader", 1, false},
                                           TextCase{"EightReaders", CompareWalk::kMaxReaders, false},
                                           TextCase{"InOrder", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The walk of a stream: one reader reads each file from start to end, every
// read beginning where the one before it ended (the 16 master bytes read
// past a block are not read again), and a re-read after a wait reads
// nothing and keeps the rows it has.
TEST(CompareWalk, StreamsAreReadInOrderOnceByOneThread) {
  const std::string m = random_bytes(3 * kBlock + 40, 12);
  const std::string t = with_flips(m, {kBlock + 3, 3 * kBlock + 39});
  TempDir dir;
  dir.write("M", m);
  dir.write("T", t);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  std::mutex mutex;
  std::set<std::thread::id> threads;
  uint64_t master_at = 0, transaction_at = 0;
  bool in_order = true;
  auto reader = [&](const DataFile& file, uint8_t* buf, size_t len, uint64_t offset) {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    uint64_t& at = &file == &mf.fd ? master_at : transaction_at;
    in_order = in_order && offset == at;
    const ssize_t got = read_fully_at(file, buf, len, offset);
    if (got > 0) at += static_cast<uint64_t>(got);
    return got;
  };
  CompareWalk walk(mf.fd, tf.fd, reader, CompareWalk::kMaxReaders, true);
  std::vector<uint64_t> differing;
  uint64_t rows = 0;
  while (walk.advance()) {
    rows += walk.rows_advanced();
    if (walk.mismatches() != 0) {
      differing.push_back(walk.offset());
      EXPECT_TRUE(walk.reread());
      EXPECT_EQ(walk.mismatches(), 1);
      EXPECT_EQ(walk.master()[3], static_cast<uint8_t>(m[walk.offset() + 3]));
    }
  }
  EXPECT_EQ(rows, (m.size() + 15) / 16);
  EXPECT_EQ(differing, (std::vector<uint64_t>{kBlock, 3 * kBlock + 32}));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(master_at, m.size());
  EXPECT_EQ(transaction_at, t.size());
}

TEST(CompareWalk, UnreadableFilesGiveNoRows) {
  DataFile none;  // never opened: every read fails
  CompareWalk walk(none, none);
  EXPECT_FALSE(walk.next_row());
  EXPECT_FALSE(walk.has_row());
}

// Only regular files are compared: a directory, a FIFO (whose open would
// otherwise wait for a writer) and a device are refused at once.
TEST(DataFile, OpensRegularFilesOnly) {
  TempDir dir;
  dir.write("F", "x");
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0600), 0);
  DataFile f;
  EXPECT_TRUE(open_data_file(f, dir.file("F")));
  for (const std::string& path : {dir.path(), dir.file("FIFO"), std::string("/dev/zero"), dir.file("NONE"),
                                  std::string()}) {
    EXPECT_FALSE(open_data_file(f, path)) << path;
    EXPECT_FALSE(f.is_open());
  }
}

TEST(FirstDifference, FindsTheFirstDifferingByteAnywhere) {
  std::string a = random_bytes(5000, 1);
  for (size_t at : {0ul, 7ul, 8ul, 511ul, 512ul, 513ul, 4095ul, 4999ul}) {
    std::string b = with_flips(a, {at, at + 100});
    auto pa = reinterpret_cast<const uint8_t*>(a.data()), pb = reinterpret_cast<const uint8_t*>(b.data());
    EXPECT_EQ(first_difference(pa, pb, 0, a.size()), at);
    EXPECT_EQ(first_difference(pa, pb, at + 1, a.size()), std::min(at + 100, a.size()));
    EXPECT_EQ(first_difference(pa, pa, 0, a.size()), a.size());
  }
}

// Sources of 5 GiB (made up by the reader, no file) that differ in a few
// bytes past 4 GiB, one of them in the row that wraps to offset 0x10: the
// walk finds those rows at their true offsets, and nothing 4 GiB lower.
// (The modes' tests walk real sparse files of that size.)
TEST(CompareWalk, OffsetsPastFourGibAreTheTrueOnes) {
  constexpr uint64_t kFourGib = uint64_t{1} << 32;
  constexpr uint64_t kSize = 5 * (uint64_t{1} << 30);
  const uint64_t differ[] = {kFourGib - 1, kFourGib + 0x13, kFourGib + kBlock, kSize - 1};
  DataFile master, transaction;  // stand-ins: the reader gives the bytes
  auto reader = [&](const DataFile& file, uint8_t* buf, size_t len, uint64_t offset) -> ssize_t {
    if (offset >= kSize) return 0;
    len = static_cast<size_t>(std::min<uint64_t>(len, kSize - offset));
    std::memset(buf, 0, len);
    if (&file == &transaction)
      for (uint64_t at : differ)
        if (at >= offset && at < offset + len) buf[at - offset] = 'C';
    return static_cast<ssize_t>(len);
  };
  CompareWalk walk(master, transaction, reader);
  std::vector<uint64_t> differing;
  uint64_t rows = 0;
  while (walk.advance()) {
    rows += walk.rows_advanced();
    if (walk.mismatches() != 0) differing.push_back(walk.offset());
  }
  EXPECT_EQ(rows, kSize / 16);
  EXPECT_EQ(differing, (std::vector<uint64_t>{kFourGib - 16, kFourGib + 0x10, kFourGib + kBlock, kSize - 16}));
}

}  // namespace
}  // namespace tav::test
