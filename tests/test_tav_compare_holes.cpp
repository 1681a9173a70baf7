// The compare walk over sparse files: holes are never read, yet every row
// the walk stops at, its journal record and the made-ahead texts are those
// of the same files written out in full. Also the host file's hole map and
// its reads that skip holes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tav/compare/compare_walk.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

constexpr uint64_t kKiB = 1024, kMiB = 1024 * kKiB;

// A file as its size and the bytes written into it; everything else is
// hole in the sparse form and zeros in the full form.
struct Layout {
  uint64_t size = 0;
  struct Piece {
    uint64_t at;
    std::string bytes;
  };
  std::vector<Piece> pieces;
};

std::string noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() % 7 == 0 ? 0 : gen());  // some zero bytes in the data too
  return s;
}

// ftruncate for the holes, pwrite for the data.
bool write_sparse(const std::string& path, const Layout& l) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(l.size)) == 0;
  for (const auto& p : l.pieces)
    ok = ok && ::pwrite(fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.at)) ==
                   static_cast<ssize_t>(p.bytes.size());
  return ::close(fd) == 0 && ok;
}
std::string written_out(const Layout& l) {
  std::string s(l.size, '\0');
  for (const auto& p : l.pieces) s.replace(p.at, p.bytes.size(), p.bytes);
  return s;
}

// Whether the directory's file system reports holes (SEEK_HOLE); a test
// without them would show nothing.
bool reports_holes(const TempDir& dir) {
  const std::string path = dir.file("probe");
  if (!write_sparse(path, Layout{4 * kMiB, {{3 * kMiB, "x"}}})) return false;
  DataFile f;
  const bool holes = open_data_file(f, path) && f.extent_at(0).hole;
  ::unlink(path.c_str());
  return holes;
}

// Everything the walk gives at each row its advance stops at, as one text.
struct Walked {
  std::vector<std::string> stops;
  uint64_t end = 0;
};
Walked walk_files(const DataFile& m, const DataFile& t, const ReadAtFn& read_at, int readers, bool reread_at_stops) {
  auto record = [](std::string& out, const CompareWalk::RowView& row) { append_walk_record(out, row, true, 1); };
  CompareWalk walk(m, t, read_at, readers, false, record);
  Walked w;
  int differing = 0;
  while (walk.advance()) {
    // The normal mode reads a differing row anew after its key wait (here
    // at some of them: each starts the readers again).
    if (reread_at_stops && walk.mismatches() > 0 && differing++ % 97 == 0 && !walk.reread()) break;
    std::string s = std::to_string(walk.offset()) + " +" + std::to_string(walk.rows_advanced()) + " n" +
                    std::to_string(walk.length()) + " d" + std::to_string(walk.mismatches()) + " t" +
                    std::to_string(walk.transaction_length()) + "\n";
    append_walk_record(s, walk.view(), true, 1);
    std::string_view text;
    if (walk.row_text(text)) s += "ahead:" + std::string(text);
    w.stops.push_back(std::move(s));
  }
  w.end = walk.end();
  return w;
}

struct HoleCase {
  const char* name;
  Layout master, transaction;
  uint64_t skip_master = 0, skip_transaction = 0;  // the scripted compare's -i window
};
void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

std::vector<HoleCase> hole_cases() {
  const std::string a = noise(5000, 1), b = noise(5000, 2);
  std::string a2 = a;
  a2[17] = static_cast<char>(a2[17] ^ 1);
  a2[4999] = static_cast<char>(a2[4999] ^ 0x80);
  return {
      // The same data between holes, one byte apart in two places.
      {"HoleAgainstHole", {9 * kMiB, {{3 * kMiB + 100, a}, {8 * kMiB, b}}}, {9 * kMiB, {{3 * kMiB + 100, a2}, {8 * kMiB, b}}}},
      // The master's holes against the transaction's data (zeros and not).
      {"HoleAgainstData", {5 * kMiB, {{4 * kMiB, a}}}, {5 * kMiB, {{0, noise(40000, 3)}, {kMiB, std::string(kMiB + 8192, '\0')}, {4 * kMiB, a}}}},
      {"DataAgainstHole", {5 * kMiB + 3, {{kMiB - 10, b}, {5 * kMiB, "abc"}}}, {5 * kMiB + 3, {}}},
      // Data at the very end of the master after a hole, a shorter
      // transaction that ends inside a hole.
      {"DataAtTheVeryEnd", {3 * kMiB + 5, {{3 * kMiB, "\x01\x02\x03\x04\x05"}}}, {3 * kMiB - 7, {{kMiB, a}}}},
      // Both end in a hole (cut longer after their data).
      {"HoleToTheEnd", {6 * kMiB + 9, {{10, a}}}, {7 * kMiB, {{10, a2}}}},
      // A window 8 bytes in: every hole's edge falls in the middle of a row.
      {"HoleCutMidRow", {4 * kMiB, {{kMiB, a}, {2 * kMiB + 4096, b}}}, {4 * kMiB, {{kMiB, a2}, {3 * kMiB, b}}}, 8, 8},
      {"HolesShiftedAgainstEachOther", {4 * kMiB, {{kMiB, a}}}, {4 * kMiB + 24, {{kMiB + 24, a}}}, 0, 24},
  };
}

class CompareWalkHoles : public ::testing::TestWithParam<HoleCase> {};

TEST_P(CompareWalkHoles, GiveWhatTheFilesWrittenOutGive) {
  const HoleCase& c = GetParam();
  TempDir dir;
  if (!reports_holes(dir)) GTEST_SKIP() << dir.path() << ": its file system reports no holes (SEEK_HOLE)";
  ASSERT_TRUE(write_sparse(dir.file("MS"), c.master));
  ASSERT_TRUE(write_sparse(dir.file("TS"), c.transaction));
  dir.write("MF", written_out(c.master));
  dir.write("TF", written_out(c.transaction));
  DataFile ms, ts, mf, tf;
  ASSERT_TRUE(open_data_file(ms, dir.file("MS")) && open_data_file(ts, dir.file("TS")));
  ASSERT_TRUE(open_data_file(mf, dir.file("MF")) && open_data_file(tf, dir.file("TF")));
  for (DataFile* f : {&ms, &mf}) f->set_window(c.skip_master);
  for (DataFile* f : {&ts, &tf}) f->set_window(c.skip_transaction);
  // Through the files (holes known and passed) and through a reader of the
  // walk's own (holes only zero-filled), in each way the walk reads.
  const ReadAtFn wrapped = [](const DataFile& f, uint8_t* buf, size_t len, uint64_t at) {
    return read_fully_at(f, buf, len, at);
  };
  for (const int readers : {CompareWalk::kMaxReaders, 1, CompareWalk::kNoReaderThread})
    for (const bool reread : {false, true}) {
      SCOPED_TRACE("readers " + std::to_string(readers) + (reread ? ", read anew at each stop" : ""));
      const Walked full = walk_files(mf, tf, read_fully_at, readers, reread);
      ASSERT_FALSE(full.stops.empty());
      const Walked sparse = walk_files(ms, ts, read_fully_at, readers, reread);
      EXPECT_EQ(sparse.stops, full.stops);
      EXPECT_EQ(sparse.end, full.end);
      EXPECT_EQ(walk_files(ms, ts, wrapped, readers, reread).stops, full.stops);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompareWalkHoles, ::testing::ValuesIn(hole_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Holes past 4 GiB: the walk over the sparse files against the same files
// read byte by byte as they were before holes were known (every zero read).
TEST(CompareWalkHolesLarge, RowsPastFourGiBAsWhenEveryByteIsRead) {
  TempDir dir;
  if (!reports_holes(dir)) GTEST_SKIP() << dir.path() << ": its file system reports no holes (SEEK_HOLE)";
  const uint64_t four = uint64_t{4} << 30;
  const std::string a = noise(9000, 5);
  std::string a2 = a;
  a2[4444] = static_cast<char>(a2[4444] ^ 0x10);
  ASSERT_TRUE(write_sparse(dir.file("M"), Layout{four + 3 * kMiB + 1, {{four - 4000, a}, {four + 3 * kMiB, "z"}}}));
  ASSERT_TRUE(write_sparse(dir.file("T"), Layout{four + 2 * kMiB, {{four - 4000, a2}, {four + kMiB + 5, a}}}));
  DataFile m, t;
  ASSERT_TRUE(open_data_file(m, dir.file("M")) && open_data_file(t, dir.file("T")));
  const ReadAtFn every_byte = [](const DataFile& f, uint8_t* buf, size_t len, uint64_t at) {
    return f.read_block(at, buf, len);
  };
  const Walked read = walk_files(m, t, every_byte, CompareWalk::kMaxReaders, false);
  const Walked sparse = walk_files(m, t, read_fully_at, CompareWalk::kMaxReaders, false);
  EXPECT_EQ(sparse.stops, read.stops);
  EXPECT_EQ(sparse.end, four + 3 * kMiB + 1);
}

// The hole map and the reads that pass holes, against plain reads, at
// ranges that start and end inside holes, data and the window's edges.
TEST(DataFileHoles, ReadsGiveThePlainReadsBytes) {
  TempDir dir;
  if (!reports_holes(dir)) GTEST_SKIP() << dir.path() << ": its file system reports no holes (SEEK_HOLE)";
  const Layout l{3 * kMiB + 77, {{kMiB, noise(10000, 7)}, {2 * kMiB + 8192, noise(100, 8)}}};
  ASSERT_TRUE(write_sparse(dir.file("S"), l));
  DataFile f;
  ASSERT_TRUE(open_data_file(f, dir.file("S")));
  EXPECT_TRUE(f.extent_at(5).hole);
  EXPECT_EQ(f.extent_at(5).end, kMiB);
  EXPECT_FALSE(f.extent_at(kMiB + 3).hole);
  EXPECT_EQ(f.extent_at(l.size - 1).end, l.size);  // a hole to the end
  EXPECT_FALSE(f.extent_at(l.size).hole);          // nothing at the end
  std::mt19937 gen(9);
  for (const uint64_t skip : {uint64_t{0}, uint64_t{8}, kMiB + 5}) {
    f.set_window(skip, skip == 0 ? UINT64_MAX : 2 * kMiB);
    for (int k = 0; k < 200; ++k) {
      const uint64_t at = gen() % (l.size + 100);
      const size_t n = gen() % (3 * 8192);
      std::vector<uint8_t> plain(n + 1, 0xEE), holes(n + 1, 0xEE);
      const ssize_t got = f.read_block(at, plain.data(), n);
      ASSERT_EQ(f.read_block_holes(at, holes.data(), n), got) << skip << " " << at << " " << n;
      ASSERT_EQ(holes, plain) << skip << " " << at << " " << n;
    }
  }
}

// A second descriptor of the same file, with its window; none of a stream.
TEST(DataFileOpenAgain, ReadsTheSameFileThroughADescriptorOfItsOwn) {
  TempDir dir;
  dir.write("F", "0123456789abcdef");
  DataFile f, again;
  ASSERT_TRUE(open_data_file(f, dir.file("F")));
  f.set_window(3, 8);
  ASSERT_TRUE(f.open_again(again));
  ::unlink(dir.file("F").c_str());  // the name has gone; the file has not
  uint8_t a[16] = {}, b[16] = {};
  EXPECT_EQ(again.read_block(0, b, 16), 8);
  EXPECT_EQ(f.read_block(0, a, 16), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), "3456789a");
  EXPECT_EQ(std::memcmp(a, b, 16), 0);
  EXPECT_EQ(again.identity(), f.identity());
  EXPECT_FALSE(again.writable());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  DataFile stream, none;
  std::string error;
  ASSERT_TRUE(stream.open_input_descriptor(fds[0], error)) << error;
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(stream.open_again(none));
  EXPECT_FALSE(none.is_open());
}

}  // namespace
}  // namespace tav::test
