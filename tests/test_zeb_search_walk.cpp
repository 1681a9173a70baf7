// The block walk of F4 and F5 against the page-by-page search it stands for:
// for files, patterns, start offsets and block sizes of many shapes, every
// page must have the same facts (an occurrence starts on it; it is the last)
// as a 276-byte read of that page and a scan of its 256 candidates give.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "tests/test_zeb_support.hpp"
#include "zeb/editor/edit_file.hpp"
#include "zeb/search/page_walk.hpp"

namespace zeb::test {
namespace {

// The facts of the page at offset, the way the searches define them.
unsigned page_by_page(const PageWalk::ReadAt& read_at, uint64_t offset, const std::string& pattern) {
  uint8_t page[kPageBytes + kLookAhead];
  const int count = read_at(offset, page, sizeof page);
  bool match = false;
  const auto* pat = reinterpret_cast<const uint8_t*>(pattern.data());
  for (int i = 0; i < std::min(count, kPageBytes) && !match; ++i)
    match = page_match(page, count, i, pat, static_cast<int>(pattern.size()));
  return (match ? PageWalk::kMatch : 0u) | (count < kPageBytes ? PageWalk::kLast : 0u);
}

std::string facts(const std::vector<unsigned>& pages) {
  std::string s;
  for (unsigned p : pages) {
    EXPECT_EQ(p & ~(PageWalk::kMatch | PageWalk::kLast), 0u);
    s += (p & PageWalk::kMatch) ? ((p & PageWalk::kLast) ? 'M' : 'm') : ((p & PageWalk::kLast) ? 'L' : '.');
  }
  return s;
}

struct WalkCase {
  std::string name;
  std::string file;
  std::string pattern;
  std::vector<uint64_t> firsts;  // offsets of the first page, multiples of 16
  std::vector<int> blocks;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ZebPageWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ZebPageWalk, GivesEachPageTheFactsOfAPageByPageSearch) {
  const WalkCase& c = GetParam();
  TempDir dir;
  dir.write("d.bin", c.file);
  EditFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file("d.bin"), EditFile::Access::read_only, error)) << error;
  const PageWalk::ReadAt read_file = [&](uint64_t offset, uint8_t* bytes, int n) {
    return file.read_at(offset, bytes, n);
  };

  // The walk reading its blocks itself, with one helper thread, and with
  // three (blocks taken out of order by the helpers, the ring of blocks
  // going round many times).
  for (uint64_t first : c.firsts) {
    for (int block : c.blocks) {
      for (int helpers : {0, 1, 3}) {
        SCOPED_TRACE("first page at " + std::to_string(first) + ", blocks of " + std::to_string(block) + ", " +
                     std::to_string(helpers) + " helpers");
        PageWalk walk(file, first, reinterpret_cast<const uint8_t*>(c.pattern.data()),
                      static_cast<int>(c.pattern.size()), block, helpers);
        std::vector<unsigned> got, want;
        // Every page up to the end of the file and two beyond it.
        const uint64_t pages = (c.file.size() > first ? (c.file.size() - first) / kPageBytes : 0) + 3;
        for (uint64_t j = 0; j < pages; ++j) {
          got.push_back(walk.next());
          want.push_back(page_by_page(read_file, first + j * kPageBytes, c.pattern));
        }
        EXPECT_EQ(facts(got), facts(want));
      }
    }
  }
}

// Files of the two letters A and B, so that short patterns occur often and
// long ones now and then.
std::string letters(size_t n, unsigned seed, int b_in = 2) {
  std::mt19937 gen(seed);
  std::string s(n, 'A');
  for (auto& ch : s)
    if (gen() % static_cast<unsigned>(b_in) == 0) ch = 'B';
  return s;
}

std::vector<WalkCase> walk_cases() {
  std::vector<WalkCase> cases;
  const std::vector<uint64_t> firsts = {0, 0x10, 0x1F0, 0x1230};
  const std::vector<int> blocks = {256, 512, 1280, 4096, PageWalk::kDefaultBlockBytes};
  const std::string sparse = letters(9000, 7, 40);
  const std::string dense = letters(5000, 3);
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"One", "B"},          {"Two", "BB"},     {"Four", "ABBA"}, {"Run", "BBBBB"}, {"Mixed", "AABAB"},
      {"Twenty", std::string(20, 'A')}, {"TwentyEndingB", "AAAAAAAAAAAAAAAAAAAB"}, {"Empty", ""}};
  for (const auto& [pname, pattern] : patterns) {
    cases.push_back(WalkCase{"Sparse" + pname, sparse, pattern, firsts, blocks});
    cases.push_back(WalkCase{"Dense" + pname, dense, pattern, firsts, blocks});
  }
  // Bytes of every value with an 8-byte pattern planted at the start, across
  // a block's end, in the last bytes; then copies of it with one byte changed
  // (the pattern's rarest-looking bytes still in place) now and then, and so
  // often that they make up most of the file, before one true occurrence.
  const std::string pattern8 = "\xC0\xFF\xEE\x15\xDE\xAD\xBE\xEF";
  std::string near = pattern8;
  near[5] = 'x';
  std::string random(20000, '\0');
  std::mt19937 gen(11);
  for (auto& ch : random) ch = static_cast<char>(gen() & 0xFF);
  std::string planted = random;
  for (size_t at : {size_t{5}, size_t{4096 - 3}, planted.size() - 8}) planted.replace(at, 8, pattern8);
  cases.push_back(WalkCase{"RandomPlanted", planted, pattern8, {0, 0x10, 0x1230}, {256, 4096, PageWalk::kDefaultBlockBytes}});
  for (auto [name, every] : {std::pair{"NearMissesNowAndThen", size_t{300}}, std::pair{"NearMissesEverywhere", size_t{12}}}) {
    std::string f = random;
    for (size_t at = 0; at + 8 <= f.size(); at += every) f.replace(at, 8, near);
    f.replace(f.size() - 1000, 8, pattern8);
    cases.push_back(WalkCase{name, f, pattern8, {0, 0x10}, {256, 4096, PageWalk::kDefaultBlockBytes}});
  }
  // Occurrences placed across the end of a block, right at it, and cut by
  // the end of the file; files that end on and just off a page end.
  std::string across(4096, 'A');
  across.replace(1024 - 3, 6, "XYZXYZ");
  cases.push_back(WalkCase{"AcrossABlockEnd", across, "XYZXYZ", {0, 0x10}, {1024}});
  std::string at_block(4096, 'A');
  at_block.replace(1024, 3, "XYZ");
  cases.push_back(WalkCase{"AtABlockStart", at_block, "XYZ", {0}, {1024}});
  std::string cut(1024 + 2, 'A');
  cut.replace(1024, 2, "XY");
  cases.push_back(WalkCase{"CutByTheEnd", cut, "XYZ", {0}, {512}});
  cases.push_back(WalkCase{"EndingAtTheEnd", cut, "XY", {0}, {512}});
  cases.push_back(WalkCase{"EndOnAPageEnd", std::string(1024, 'A'), "B", {0, 0x10}, {512}});
  cases.push_back(WalkCase{"EndOnABlockEndAndLookAhead", std::string(512 + 19, 'A'), "B", {0}, {512}});
  cases.push_back(WalkCase{"EndOneIntoTheLookAhead", std::string(512 + 1, 'A'), "B", {0}, {512}});
  cases.push_back(WalkCase{"EmptyFile", "", "A", {0}, {256}});
  cases.push_back(WalkCase{"StartBeyondTheEnd", std::string(100, 'A'), "A", {0x1000}, {256}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ZebPageWalk, ::testing::ValuesIn(walk_cases()),
                         [](const auto& info) { return info.param.name; });

// Past 4 GiB, through a synthetic file (what a sparse file on the disk
// would add is only the kernel's zero pages): 4 GiB + 2 MiB + 100 bytes of
// 'A' and 'B' with the pattern across the 4 GiB line, across a block end
// and cut by the end of the file. The walk starts 1 MiB before 4 GiB.
TEST(ZebPageWalk, PastFourGiBGivesEachPageTheFactsOfAPageByPageSearch) {
  constexpr uint64_t kFourGiB = uint64_t{1} << 32;
  constexpr uint64_t kSize = kFourGiB + (2 << 20) + 100;
  const std::string pattern = "XYZXYZ";
  const std::vector<uint64_t> planted = {kFourGiB - 3, kFourGiB + 4096 * 7 - 2, kFourGiB + 0x12345, kSize - 4};
  const PageWalk::ReadAt read_at = [&](uint64_t offset, uint8_t* bytes, int n) {
    if (offset >= kSize) return 0;
    const int got = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), kSize - offset));
    for (int i = 0; i < got; ++i) {
      const uint64_t at = offset + static_cast<uint64_t>(i);
      bytes[i] = (at * 2654435761u >> 7) % 5 == 0 ? 'B' : 'A';
      for (uint64_t p : planted)
        if (at >= p && at < p + pattern.size()) bytes[i] = static_cast<uint8_t>(pattern[at - p]);
    }
    return got;
  };
  const uint64_t first = kFourGiB - (1 << 20);
  for (int helpers : {0, 3}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    PageWalk walk(read_at, first, reinterpret_cast<const uint8_t*>(pattern.data()), static_cast<int>(pattern.size()),
                  4096, helpers);
    std::vector<unsigned> got, want;
    for (uint64_t at = first; at < kSize + 2 * kPageBytes; at += kPageBytes) {
      got.push_back(walk.next());
      want.push_back(page_by_page(read_at, at, pattern));
    }
    EXPECT_EQ(facts(got), facts(want));
    EXPECT_EQ(std::count(want.begin(), want.end(), PageWalk::kMatch), 3);  // the one cut by the end is no match
  }
}

// Files with holes, as data extents over zeros: the walk given where the
// data stands must give every page the facts of the file read in full, and
// never read a range that lies wholly in a hole, unless the pattern is all
// zeros (then zeros can hold it and holes are read).
struct Extent {
  uint64_t at;
  std::string bytes;
};
struct HoleCase {
  std::string name;
  uint64_t size;
  std::vector<Extent> data;
  std::string pattern;
  uint64_t first;
};
void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class ZebPageWalkHoles : public ::testing::TestWithParam<HoleCase> {};

TEST_P(ZebPageWalkHoles, SkipsHolesWithTheFactsOfTheFileReadInFull) {
  const HoleCase& c = GetParam();
  const PageWalk::ReadAt full = [&](uint64_t offset, uint8_t* bytes, int n) {
    if (offset >= c.size) return 0;
    const int got = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), c.size - offset));
    std::fill_n(bytes, got, uint8_t{0});
    for (const Extent& e : c.data)
      for (size_t k = 0; k < e.bytes.size(); ++k)
        if (e.at + k >= offset && e.at + k < offset + static_cast<uint64_t>(got))
          bytes[e.at + k - offset] = static_cast<uint8_t>(e.bytes[k]);
    return got;
  };
  const PageWalk::NextData next_data = [&](uint64_t offset) {
    if (offset >= c.size) return offset;
    uint64_t next = c.size;
    for (const Extent& e : c.data) {
      if (offset >= e.at && offset < e.at + e.bytes.size()) return offset;
      if (e.at > offset) next = std::min(next, e.at);
    }
    return next;
  };
  const bool zeros_only = std::all_of(c.pattern.begin(), c.pattern.end(), [](char ch) { return ch == 0; });
  for (int block : {256, 4096, PageWalk::kDefaultBlockBytes}) {
    for (int helpers : {0, 3}) {
      SCOPED_TRACE("blocks of " + std::to_string(block) + ", " + std::to_string(helpers) + " helpers");
      std::mutex m;
      bool read_a_hole = false;
      const PageWalk::ReadAt counted = [&](uint64_t offset, uint8_t* bytes, int n) {
        if (n > 1 && offset < c.size && next_data(offset) >= std::min(c.size, offset + static_cast<uint64_t>(n))) {
          std::lock_guard<std::mutex> lock(m);
          read_a_hole = true;
        }
        return full(offset, bytes, n);
      };
      PageWalk walk(counted, c.first, reinterpret_cast<const uint8_t*>(c.pattern.data()),
                    static_cast<int>(c.pattern.size()), block, helpers, next_data);
      std::vector<unsigned> got, want;
      for (uint64_t at = c.first; at < c.size + 2 * kPageBytes; at += kPageBytes) {
        got.push_back(walk.next());
        want.push_back(page_by_page(full, at, c.pattern));
      }
      EXPECT_EQ(facts(got), facts(want));
      if (!zeros_only) {
        EXPECT_FALSE(read_a_hole) << "a range wholly in a hole was read";
      }
    }
  }
}

std::vector<HoleCase> hole_cases() {
  constexpr uint64_t kMiB = 1 << 20;
  constexpr uint64_t kFourGiB = uint64_t{1} << 32;
  const std::string x = "XYZ";
  return {
      {"HoleAgainstDataBetweenHoles", 3 * kMiB + 100, {{kMiB + 4096, "..XYZ.." + std::string(5000, 'a') + "XYZ"}}, x, 0},
      {"DataAtTheVeryEnd", 2 * kMiB + 37, {{2 * kMiB, std::string(34, 'b') + "XYZ"}}, x, 0},
      {"HoleToTheEnd", 2 * kMiB + 300, {{0, "XYZ"}, {700000, "XYZ"}}, x, 0x10},
      {"HoleCutMidRow", kMiB, {{0x10008, "XYZ" + std::string(9, 'c')}, {0x90004, std::string(3, 'd') + "XY"}},
       x, 0},
      {"AcrossAHoleEdge", kMiB, {{0x40000 - 1, "X"}, {0x40000 + 4096, "Z"}}, std::string("X\0\0", 3), 0},
      {"ZerosOnlyPattern", kMiB, {{0, std::string(0x30000, 'e')}, {0x80000, "XYZ"}}, std::string(4, '\0'), 0x10},
      {"HolesPastFourGiB", kFourGiB + 3 * kMiB + 5,
       {{kFourGiB - 2, "XYZ"}, {kFourGiB + kMiB + 0x123, "XYZ"}, {kFourGiB + 3 * kMiB + 2, "XYZ"}}, x,
       kFourGiB - kMiB},
  };
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZebPageWalkHoles, ::testing::ValuesIn(hole_cases()),
                         [](const auto& info) { return info.param.name; });

// A sparse file on the disk against the same bytes written out in full: the
// same facts on every page; where the file system reports holes, next_data
// passes over the hole in front of the data and stays on data.
TEST(ZebPageWalk, ASparseFileGivesTheFactsOfTheFileWrittenOutInFull) {
  constexpr uint64_t kMiB = 1 << 20;
  TempDir dir;
  const uint64_t size = 5 * kMiB + 123;
  const std::vector<std::pair<uint64_t, std::string>> data = {{2 * kMiB, "..XYZ.."}, {5 * kMiB + 100, "XYZ"}};
  std::string whole(size, '\0');
  for (const auto& [at, bytes] : data) whole.replace(at, bytes.size(), bytes);
  dir.write("full.bin", whole);
  {
    const int fd = ::open(dir.file("sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    for (const auto& [at, bytes] : data)
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  EditFile sparse, full;
  std::string error;
  ASSERT_TRUE(sparse.open(dir.file("sparse.bin"), EditFile::Access::read_only, error)) << error;
  ASSERT_TRUE(full.open(dir.file("full.bin"), EditFile::Access::read_only, error)) << error;
  const uint64_t first_data = sparse.next_data(0);
  EXPECT_LE(first_data, 2 * kMiB);
  EXPECT_EQ(sparse.next_data(2 * kMiB + 3), 2 * kMiB + 3);
  EXPECT_EQ(full.next_data(4096), 4096u);  // no hole in a file written out in full
  EXPECT_EQ(sparse.next_data(size + 10), size + 10);
  const std::string pattern = "XYZ";
  for (int helpers : {0, 3}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    PageWalk a(sparse, 0x10, reinterpret_cast<const uint8_t*>(pattern.data()), 3, PageWalk::kDefaultBlockBytes, helpers);
    PageWalk b(full, 0x10, reinterpret_cast<const uint8_t*>(pattern.data()), 3, PageWalk::kDefaultBlockBytes, helpers);
    std::vector<unsigned> got, want;
    for (uint64_t at = 0x10; at < size + 2 * kPageBytes; at += kPageBytes) {
      got.push_back(a.next());
      want.push_back(b.next());
    }
    EXPECT_EQ(facts(got), facts(want));
    EXPECT_EQ(std::count(want.begin(), want.end(), PageWalk::kMatch), 1);
    EXPECT_EQ(std::count(want.begin(), want.end(), PageWalk::kMatch | PageWalk::kLast), 1);
  }
}

struct MatchCase {
  std::string name;
  std::string page;
  int count;
  int i;
  std::string pattern;
  bool match;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class ZebPageMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ZebPageMatch, ComparesOnlyBytesThatWereRead) {
  const MatchCase& c = GetParam();
  std::string page = c.page;
  page.resize(kPageBytes + kLookAhead, 'A');
  EXPECT_EQ(page_match(reinterpret_cast<const uint8_t*>(page.data()), c.count, c.i,
                       reinterpret_cast<const uint8_t*>(c.pattern.data()), static_cast<int>(c.pattern.size())),
            c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZebPageMatch,
    ::testing::Values(MatchCase{"AtTheStart", "ABC", 3, 0, "AB", true},
                      MatchCase{"Elsewhere", "ABC", 3, 1, "AB", false},
                      MatchCase{"EndingAtTheCount", "xxAB", 4, 2, "AB", true},
                      MatchCase{"PastTheCount", "xxxA", 4, 3, "AA", false},
                      MatchCase{"IntoTheLookAhead", std::string(255, 'x') + "AB", 276, 255, "AB", true},
                      MatchCase{"TwentyBytesFromTheLastCandidate", std::string(255, 'x'), 275, 255,
                                std::string(20, 'A'), true},
                      MatchCase{"LengthZeroMatchesNowhere", "ABC", 3, 0, "", false},
                      MatchCase{"NothingRead", "ABC", -1, 0, "A", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zeb::test
