// The compare walk's rows against a plain reading of both files: lengths,
// differing bytes, the neighbour rows, block edges, a transaction file that
// is shorter or longer, read errors, and offsets past 4 GiB.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tav/compare_walk.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

constexpr size_t kBlock = CompareWalk::kBlockBytes;

// A compared file opened as the modes open it.
struct Fd {
  DataFile fd;
  explicit Fd(const std::string& path) { EXPECT_TRUE(open_data_file(fd, path)) << path; }
};

// Walks the two byte strings and checks every row against the files' bytes.
// Returns the number of rows walked.
size_t check_walk(const std::string& m, const std::string& t) {
  TempDir dir;
  dir.write("M", m);
  dir.write("T", t);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  CompareWalk walk(mf.fd, tf.fd);
  size_t rows = 0;
  uint64_t offset = 0;
  auto tbyte = [&](size_t i) { return i < t.size() ? static_cast<uint8_t>(t[i]) : kMissingTransactionByte; };
  while (walk.next_row()) {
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
  EXPECT_FALSE(walk.next_row());  // the end stays the end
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
  check_walk(m, t);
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
    if (offset >= g_fail_from) return -1;
    len = static_cast<size_t>(g_fail_from - offset);  // the bytes before the fault arrive
  }
  return read_fully_at(file, buf, len, offset);
}

TEST(CompareWalk, MasterReadErrorEndsTheWalkAfterTheRowsRead) {
  std::string m = random_bytes(3 * kBlock, 3);
  TempDir dir;
  dir.write("M", m);
  dir.write("T", m);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  g_failing_file = &mf.fd;
  g_fail_from = kBlock;  // the first block arrives whole, the second fails
  CompareWalk walk(mf.fd, tf.fd, failing_reader);
  size_t rows = 0;
  while (walk.next_row()) ++rows;
  EXPECT_EQ(rows, kBlock / 16);
  EXPECT_EQ(walk.offset(), kBlock - 16);
}

TEST(CompareWalk, TransactionReadErrorComparesTheFixedValue) {
  std::string m = random_bytes(2 * kBlock, 4);
  TempDir dir;
  dir.write("M", m);
  dir.write("T", m);
  Fd mf(dir.file("M")), tf(dir.file("T"));
  g_failing_file = &tf.fd;
  g_fail_from = kBlock;
  CompareWalk walk(mf.fd, tf.fd, failing_reader);
  long differing = 0, expected = 0;
  while (walk.next_row()) differing += walk.mismatches();
  for (size_t i = kBlock; i < m.size(); ++i) expected += static_cast<uint8_t>(m[i]) != kMissingTransactionByte;
  EXPECT_EQ(differing, expected);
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

// Sparse files of 5 GiB that differ in one byte past 4 GiB: the walk finds
// that row at its true offset, and nothing at the offset 4 GiB lower.
TEST(CompareWalk, OffsetsPastFourGibAreTheTrueOnes) {
  constexpr uint64_t kFourGib = uint64_t{1} << 32;
  constexpr uint64_t kSize = 5 * (uint64_t{1} << 30);
  LargeFileDir dir;
  SKIP_WITHOUT_SPARSE_FILES(dir.path(), kSize);
  ASSERT_TRUE(make_sparse_file(dir.file("M"), kSize, kFourGib + 0x13, 'A'));
  ASSERT_TRUE(make_sparse_file(dir.file("T"), kSize, kFourGib + 0x13, 'C'));
  Fd mf(dir.file("M")), tf(dir.file("T"));
  CompareWalk walk(mf.fd, tf.fd);
  std::vector<uint64_t> differing;
  uint64_t rows = 0;
  while (walk.next_row()) {
    ++rows;
    if (walk.mismatches() != 0) differing.push_back(walk.offset());
  }
  EXPECT_EQ(rows, kSize / 16);
  EXPECT_EQ(differing, std::vector<uint64_t>{kFourGib + 0x10});
}

}  // namespace
}  // namespace tav::test
