// The journal writer, byte for byte: row lines and their text column, the
// record, the neighbours, the closing lines, and the open that refuses to
// truncate a compared file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tav/journal/journal.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

// stat follows symbolic links, so a link yields the device and inode of its target. A failed stat
// is only recorded as a test failure, and the identity returned is then all zeros.
FileIdentity identity_of(const std::string& path) {
  struct stat sb {};
  EXPECT_EQ(::stat(path.c_str(), &sb), 0) << path;
  return FileIdentity{sb.st_dev, sb.st_ino};
}

// What a few writer calls put into a fresh journal.
template <typename Fn>
std::string written(Fn fn) {
  TempDir dir;
  Journal j;
  // ASSERT_TRUE returns without a value and cannot stand in a function that returns a string, so
  // after a failed open fn still runs.
  EXPECT_TRUE(journal_open(j, dir.file("J"), {}));
  fn(j);
  // The journal is closed before the read, because bytes still in its buffer would otherwise be
  // absent from the file.
  journal_close(j);
  return dir.read("J");
}

// The view carries its own length, so a zero byte inside a row is copied like the others.
std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct RowCase {
  std::string name;
  std::string row;  // its size is n
  std::string line;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class JournalRowLine : public ::testing::TestWithParam<RowCase> {};

TEST_P(JournalRowLine, FormatsCellsAndTextColumn) {
  const RowCase& c = GetParam();
  std::vector<uint8_t> row = bytes(c.row);
  row.resize(16, 0xEE);  // stale bytes past n must not show
  // The count is taken from c.row, since row itself is now 16 bytes long. The prefix fills 15
  // bytes and the 16 cells 48, so text starts at index 63, and 16 text bytes end the longest line
  // at 79.
  EXPECT_EQ(format_row_line("MST-", 0x10, row.data(), static_cast<int>(c.row.size())), c.line);
  EXPECT_LE(c.line.size(), 79u);
}

// Rows holding raw bytes give their length explicitly, which keeps the embedded zero of the
// control byte case. A lead byte is kept only with a valid trail in the same row: 82 A0 at 14 and
// 15 stays, while 82 before a blank, at 15 or at the end of a short row becomes a dot. In the row
// starting with A0 the literal is split so that the hex escape does not swallow the letters after
// it.
INSTANTIATE_TEST_SUITE_P(
    Rows, JournalRowLine,
    ::testing::Values(
        RowCase{"SixteenLetters", "ABCDEFGHIJKLMNOP",
                "MST-00000010 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP"},
        RowCase{"ShortRowNotFilledUp", "ABCD", "MST-00000010 : 41 42 43 44 " + blank_cells(12) + "ABCD"},
        RowCase{"EmptyRow", "", "MST-00000010 : " + blank_cells(16)},
        RowCase{"LeadWithoutTrailIsDotThenSpace", std::string("abc\x82 xyz", 8),
                "MST-00000010 : 61 62 63 82 20 78 79 7A " + blank_cells(8) + "abc. xyz"},
        RowCase{"PairAtFourteenKept", std::string("ABCDEFGHIJKLMN\x82\xA0", 16),
                "MST-00000010 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 82 A0 ABCDEFGHIJKLMN\x82\xA0"},
        RowCase{"LeadAtFifteenIsDot", std::string("ABCDEFGHIJKLMNO\x82", 16),
                "MST-00000010 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 82 ABCDEFGHIJKLMNO."},
        RowCase{"TrailStartingARowIsDot", std::string("\xA0" "BCDEFGHIJKLMNOP", 16),
                "MST-00000010 : A0 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 .BCDEFGHIJKLMNOP"},
        RowCase{"LeadAtTheEndOfAShortRowIsDot", std::string("AB\x82", 3), "MST-00000010 : 41 42 82 " + blank_cells(13) + "AB."},
        RowCase{"ControlBytesAndKanaAreDots", std::string("\r\n\x1A\x7F\xB1\x00 ~", 8),
                "MST-00000010 : 0D 0A 1A 7F B1 00 20 7E " + blank_cells(8) + "...... ~"}),
    [](const auto& info) { return info.param.name; });

// Eight digits below 4 GiB; past it every digit the offset has, in the
// places of the separator's blank and colon while they last, so the cells
// stay in bytes 16-63; then the line grows.
TEST(JournalRowLine, OffsetIsTheTrueOne) {
  const uint8_t row[16] = {0x41};
  const std::string cells = "41 " + blank_cells(15) + "A";
  const struct {
    uint64_t offset;
    std::string label;
  } cases[] = {
      {0xFFFF'FFF0ULL, "FFFFFFF0 : "},
      {0x1'2345'6780ULL, "123456780: "},
      {0xFF'FFFF'FFF0ULL, "FFFFFFFFF0 "},
      {0x123'4567'89A0ULL, "123456789A0 "},
      {0xFFFF'FFFF'FFFF'FFF0ULL, "FFFFFFFFFFFFFFF0 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_row_line("TRN-", c.offset, row, 1), "TRN-" + c.label + cells) << c.label;
  }
}

// Master and transaction differ in byte 0x13 only (0x41 and 0x43).
TEST(JournalRecord, OneDifferingByteAtOffsetThirteen) {
  std::vector<uint8_t> m(16, 'A'), t(16, 'A');
  t[3] = 'C';
  std::string j = written([&](Journal& j) {
    journal_write_record(j, 0x10, m.data(), t.data(), 16);
    // The 2 asks for two empty lines, the two bare line ends that close the expected text.
    journal_end_record(j, 2);
  });
  const std::string rowm = "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA";
  const std::string rowt = "41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA";
  // 0x43 - 0x41 = 02 goes to the increase line under the marker, and the decrease line keeps 16
  // blank cells.
  EXPECT_EQ(j, kColumnHeaderLine + "MST-00000010 : " + rowm + kCrLf + "TRN-00000010 : " + rowt + kCrLf +
                   marker_line(blank_cells(3) + kMark + blank_cells(12)) +
                   increase_line(blank_cells(3) + "02 " + blank_cells(12)) + decrease_line(blank_cells(16)) + kCrLf +
                   kCrLf);
  // The marker sits in bytes 25-27 of its line.
  std::vector<std::string> lines = split_lines(j);
  // The 15 byte prefix and three cells of 3 bytes put the marker at index 24.
  EXPECT_EQ(lines[3].substr(24, 3), kMark);
}

TEST(JournalRecord, ColumnHeaderHasItsFixedBytes) {
  const std::string& h = kColumnHeaderLine;
  ASSERT_EQ(h.size(), 73u + 2);
  EXPECT_EQ(h.substr(14, 3), "+00");  // "00" in bytes 16-17
  EXPECT_EQ(h.substr(10, 2), "\x81\x40");
  EXPECT_EQ(h.substr(68, 5), "KANJI");
  // Two equal rows still produce the header, so this check needs no difference.
  EXPECT_EQ(written([](Journal& j) {
              uint8_t row[16] = {};
              journal_write_record(j, 0, row, row, 16);
            }).substr(0, h.size()),
            h);
}

// Increase and decrease: unsigned differences, never both in one cell, and
// cells past n blank in every line.
TEST(JournalRecord, IncreaseAndDecreaseOfAShortRow) {
  const uint8_t m[16] = {0x10, 0x00, 0xFF, 0x7F, 0x55};
  // Cell by cell: 10 to 0F is a decrease of 01, 00 to FF an increase of FF, FF to 00 a decrease of
  // FF, 7F to 80 an increase of 01, and 55 is equal and unmarked.
  const uint8_t t[16] = {0x0F, 0xFF, 0x00, 0x80, 0x55};
  std::string j = written([&](Journal& j) { journal_write_record(j, 0x20, m, t, 5); });
  std::vector<std::string> lines = split_lines(j);
  // Without journal_end_record there are no empty lines: header, two rows, marker, increase and
  // decrease make six.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "MST-00000020 : 10 00 FF 7F 55 " + blank_cells(11) + "....U\r");
  // split_lines cuts at the line feed and leaves the carriage return, so the line feed is put back
  // before comparing.
  EXPECT_EQ(lines[3] + "\n", marker_line(kMark + kMark + kMark + kMark + blank_cells(12)));
  EXPECT_EQ(lines[4] + "\n", increase_line(blank_cells(1) + "FF " + blank_cells(1) + "01 " + blank_cells(12)));
  EXPECT_EQ(lines[5] + "\n", decrease_line("01 " + blank_cells(1) + "FF " + blank_cells(13)));
}

TEST(JournalNeighbours, PreviousLeftOutAtOffsetZeroEmptyNextHasBlankCells) {
  const uint8_t prev[16] = {'p'}, next[16] = {'n', 'x'};
  // prev holds a byte but has no line at offset 0, while next gets its line even with a count of
  // 0.
  EXPECT_EQ(written([&](Journal& j) { journal_write_neighbours(j, 0, prev, 0, next, 0); }),
            "MST-00000010 : " + blank_cells(16) + kCrLf);
  // The neighbours of 0x30 are labelled 0x20 and 0x40, one row of 16 bytes either way.
  EXPECT_EQ(written([&](Journal& j) { journal_write_neighbours(j, 0x30, prev, 16, next, 2); }),
            "MST-00000020 : 70 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 p..............." + kCrLf +
                "MST-00000040 : 6E 78 " + blank_cells(14) + "nx" + kCrLf);
}

TEST(JournalSummary, AllMatchCountAndNoLineEndAfterTheCount) {
  EXPECT_EQ(written([](Journal& j) { journal_write_summary(j, 0); }), kAllMatchLine);
  EXPECT_EQ(written([](Journal& j) { journal_write_summary(j, 5); }), count_line(5));
  // Past the 32-bit range the count stays exact and positive.
  EXPECT_EQ(written([](Journal& j) { journal_write_summary(j, 3'000'000'000L); }), count_line(3'000'000'000L));
}

TEST(JournalHeader, PathsAsGivenWithTheSpaceBeforeTheLineEnd) {
  EXPECT_EQ(written([](Journal& j) { journal_write_header(j, "A:\\M.BIN", "C:\\T\\X.BIN"); }),
            header_lines("A:\\M.BIN", "C:\\T\\X.BIN"));
}

// Many records: the buffer is written out in pieces and nothing is lost.
TEST(JournalWriter, ManyRecordsArriveWhole) {
  uint8_t m[16] = {}, t[16] = {1};
  std::string j = written([&](Journal& j) {
    for (int i = 0; i < 1000; ++i) {
      journal_write_record(j, static_cast<uint64_t>(i) * 16, m, t, 16);
      journal_end_record(j, 2);
    }
  });
  std::vector<std::string> lines = split_lines(j);
  // Six lines per record and two empty ones make 8, times 1000. The last record starts at line
  // index 999 * 8 = 7992 with its header, so its master row is at 7993, with offset 999 * 16 =
  // 0x3E70.
  ASSERT_EQ(lines.size(), 8000u);
  EXPECT_EQ(lines[7993].substr(0, 12), "MST-00003E70");
}

TEST(JournalOpen, TruncatesAnExistingJournal) {
  TempDir dir;
  dir.write("J", "old journal contents");
  Journal j;
  ASSERT_TRUE(journal_open(j, dir.file("J"), {}));
  journal_write_summary(j, 0);
  journal_close(j);
  // Comparing the whole file also catches old bytes left behind the new line.
  EXPECT_EQ(dir.read("J"), kAllMatchLine);
}

// A journal path that names a compared file, by its own name, a hard link
// or a symbolic link, is refused and the file keeps every byte.
TEST(JournalOpen, RefusesAComparedFileUnderAnyName) {
  TempDir dir;
  dir.write("M", "master bytes");
  dir.write("T", "transaction bytes");
  ASSERT_EQ(::link(dir.file("M").c_str(), dir.file("HARD").c_str()), 0);
  std::filesystem::create_symlink(dir.file("T"), dir.file("SOFT"));
  // The identities are device and inode pairs, so HARD matches M and SOFT, once followed, matches
  // T, though neither path is in the list.
  const FileIdentity keep[] = {identity_of(dir.file("M")), identity_of(dir.file("T"))};
  for (std::string name : {"M", "T", "HARD", "SOFT"}) {
    SCOPED_TRACE(name);
    Journal j;
    EXPECT_FALSE(journal_open(j, dir.file(name), keep));
    EXPECT_FALSE(j.is_open());
  }
  // A false result alone would not show this: an open that truncated first and compared afterwards
  // would also refuse, but leave the files empty.
  EXPECT_EQ(dir.read("M"), "master bytes");
  EXPECT_EQ(dir.read("T"), "transaction bytes");
}

TEST(JournalOpen, FailsOnPathsThatCannotBeCreated) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("D"));
  // The three paths are an empty one, an existing directory, and one whose parent directories do
  // not exist and are not created by the open.
  for (std::string path : {std::string(), dir.file("D"), dir.file("NO/SUCH/J")}) {
    SCOPED_TRACE(path);
    Journal j;
    EXPECT_FALSE(journal_open(j, path, {}));
  }
}

}  // namespace
}  // namespace tav::test
