// Dump rows: the 64-byte row string (cells and text column), and what the
// three formatters leave on the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/widgets/dump_row.hpp"
#include "common/text/sjis.hpp"
#include "tests/rig.hpp"

namespace {

std::string cells_of_blanks(int k) { return std::string(3 * k, ' '); }
std::string cells_of_dots(int k) {
  std::string s;
  for (int i = 0; i < k; ++i) s += "\xA5\xA5 ";
  return s;
}

// A 16-byte row buffer: the given bytes, the rest filled with stale bytes.
std::vector<uint8_t> row_of(std::string bytes, char stale = '\xA0') {
  bytes.resize(16, stale);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(DumpRow, Format) {
  struct {
    const char* name;
    std::string bytes;  // the row buffer (padded with stale 0xA0 to 16)
    int n;
    bool dotted;
    std::string cells;  // expected 48 bytes
    std::string text;   // expected 16 bytes
  } cases[] = {
      {"16 letters", "ABCDEFGHIJKLMNOP", 16, false,
       "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ", "ABCDEFGHIJKLMNOP"},
      {"empty row", "", 0, false, cells_of_blanks(16), std::string(16, ' ')},
      {"empty row, dotted", "", 0, true, cells_of_dots(16), std::string(16, ' ')},
      {"controls, DEL and space", std::string("\x00\x41\x7F\x0D\x20", 5), 5, false,
       "00 41 7F 0D 20 " + cells_of_blanks(11), ".A.. " + std::string(11, ' ')},
      {"short row dotted, stale bytes beyond n", "ab", 2, true, "61 62 " + cells_of_dots(14),
       "ab" + std::string(14, ' ')},
      {"upper-case hex digits", "\xAB\x0F\xF0\xFF", 4, false, "AB 0F F0 FF " + cells_of_blanks(12),
       "...." + std::string(12, ' ')},
      {"pair at 14 and 15 is whole", "aaaaaaaaaaaaaa\x82\xA0", 16, false,
       "61 61 61 61 61 61 61 61 61 61 61 61 61 61 82 A0 ", "aaaaaaaaaaaaaa\x82\xA0"},
      {"lone lead at 15", "aaaaaaaaaaaaaaa\x82", 16, false,
       "61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 82 ", "aaaaaaaaaaaaaaa."},
      // The buffer holds a trail byte at 3, but the row ends at 2.
      {"pair cut by the row's end", "ab\x82\xA0", 3, false, "61 62 82 " + cells_of_blanks(13),
       "ab." + std::string(13, ' ')},
      {"lead before a space", "\x82\x20", 2, false, "82 20 " + cells_of_blanks(14), ". " + std::string(14, ' ')},
      {"lead before DEL and before 0xFD", "\x82\x7F\x82\xFD", 4, false, "82 7F 82 FD " + cells_of_blanks(12),
       "...." + std::string(12, ' ')},
      {"trail range edges 0x40 and 0xFC, lead edges 0x81 0x9F 0xE0 0xFC", "\x81\x40\x9F\x7E\xE0\x80\xFC\xFC", 8,
       false, "81 40 9F 7E E0 80 FC FC " + cells_of_blanks(8), "\x81\x40\x9F\x7E\xE0\x80\xFC\xFC" + std::string(8, ' ')},
      {"0x80, 0xA0, 0xDF and 0xFD are no lead bytes", "\x80\x40\xA0\x40\xDF\x40\xFD\x40", 8, false,
       "80 40 A0 40 DF 40 FD 40 " + cells_of_blanks(8), ".@.@.@.@" + std::string(8, ' ')},
      {"half-width katakana as dots", "\xB1\xB2\xA5", 3, false, "B1 B2 A5 " + cells_of_blanks(13),
       "..." + std::string(13, ' ')},
      // A pair consumes its trail, even one in the lead range; the walk goes on after it.
      {"second byte in the lead range", "\x83\x81\x41\x81\x81\x81", 6, false,
       "83 81 41 81 81 81 " + cells_of_blanks(10), "\x83\x81" "A\x81\x81." + std::string(10, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = row_of(c.bytes);
    ASSERT_EQ(c.cells.size(), 48u);
    ASSERT_EQ(c.text.size(), 16u);
    EXPECT_EQ(kit::format_dump_row(row.data(), c.n, c.dotted), c.cells + c.text);
    EXPECT_EQ(kit::dump_text_column(row.data(), c.n), c.text);
    kit::DumpRowBuffer out;
    out.fill('!');
    kit::format_dump_row(row.data(), c.n, c.dotted, out);
    EXPECT_EQ(std::string(out.data(), out.size()), c.cells + c.text);
  }
}

// Dump rows are direct output: normal white whatever the stream colour, one
// call for the whole row; the increase and decrease lines are stream output.
TEST(DumpRow, Screen) {
  kit::test::Rig rig;
  auto& con = rig.con;
  auto attrs_line = [&](int y) { return rig.attrs().substr(static_cast<size_t>(y - 1) * 81, 80); };

  con.set_colour(4, 7);
  con.cursor_to(3, 5);
  con.write_text("00000000 : ");
  auto row = row_of("AB\x8A\xBFz");
  kit::draw_dump_row(con, row.data(), 5);
  con.cursor_to(14, 6);
  kit::draw_dump_row_dotted(con, row.data(), 2);

  EXPECT_EQ(rig.line(5), "  00000000 : 41 42 8A BF 7A " + cells_of_blanks(11) + "AB漢z" + std::string(11 + 3, ' '));
  std::string dots;
  for (int k = 0; k < 14; ++k) dots += "･･ ";
  EXPECT_EQ(rig.line(6), std::string(13, ' ') + "41 42 " + dots + "AB" + std::string(14 + 3, ' '));
  EXPECT_EQ(attrs_line(5), "..###########" + std::string(67, '.'));
  EXPECT_EQ(attrs_line(6), std::string(80, '.'));
  EXPECT_EQ(con.stream_attr(), kit::kReverseWhite);
  EXPECT_EQ(con.cursor_screen(), (kit::Pos{78, 6}));

  // The difference line, increase and decrease lines over a screen of 'x'.
  for (int y = 15; y <= 17; ++y) {
    con.cursor_to(1, y);
    con.write_text(std::string(80, 'x'));
  }
  const uint8_t master[16] = {0x10, 0x20, 0x30, 0x00, 0x55};
  const uint8_t transaction[16] = {0x0F, 0x20, 0x31, 0xFF, 0x66};
  con.set_colour(3, 1);
  con.cursor_to(14 + 3 * 4, 15);
  kit::draw_increase_decrease(con, master, transaction, 4);

  EXPECT_EQ(rig.line(15), std::string(25, 'x') + std::string(36, ' ') + std::string(19, 'x'));
  EXPECT_EQ(rig.line(16), "xx     増数        01 FF " + std::string(36, ' ') + std::string(19, 'x'));
  EXPECT_EQ(rig.line(17), "xx     減数  01          " + std::string(36, ' ') + std::string(19, 'x'));
  for (int y : {16, 17}) EXPECT_EQ(attrs_line(y), "##" + std::string(59, '1') + std::string(19, '#')) << y;
  EXPECT_EQ(attrs_line(15), std::string(25, '#') + std::string(36, '1') + std::string(19, '#'));
}

// ---- offsets ----------------------------------------------------------------

// Eight digits below 4 GiB, then as many as the offset has; in a label the
// further digits take the separator's places while more than its last byte
// is left, then the label grows; max_digits is the most a screen has room
// for (the low digits of a longer offset).
TEST(OffsetLabel, TakesTheSeparatorsPlacesPastEightDigits) {
  const struct {
    uint64_t offset;
    std::string_view separator;
    int max_digits;
    std::string label;
  } cases[] = {
      {0, " : ", kit::kScreenOffsetDigits, "00000000 : "},
      {0xFFFFFFF0ull, " : ", kit::kScreenOffsetDigits, "FFFFFFF0 : "},
      {0x100000000ull, " : ", kit::kScreenOffsetDigits, "100000000: "},
      {0x13FFFFFF0ull, "   ", kit::kScreenOffsetDigits, "13FFFFFF0  "},
      {0xFFFFFFFFF0ull, " : ", kit::kScreenOffsetDigits, "FFFFFFFFF0 "},
      {0x10000000000ull, " : ", kit::kScreenOffsetDigits, "0000000000 "},  // past 1 TiB: the low ten
      {0x10000000000ull, " : ", kit::kMaxOffsetDigits, "10000000000 "},
      {0xFFFFFFFFFFFFFFF0ull, " : ", kit::kMaxOffsetDigits, "FFFFFFFFFFFFFFF0 "},
      {0x123456789ull, "", kit::kMaxOffsetDigits, "123456789"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::offset_label(c.offset, c.separator, c.max_digits), c.label) << c.label;
    // Below 1 TiB a screen's label keeps the design's width.
    if (c.max_digits == kit::kScreenOffsetDigits) {
      EXPECT_EQ(c.label.size(), 8 + c.separator.size());
    }
  }
  EXPECT_EQ(kit::offset_digits(0xFFFFFFFFull), 8);
  EXPECT_EQ(kit::offset_digits(0x100000000ull), 9);
  EXPECT_EQ(kit::offset_digits(UINT64_MAX), 16);
}

// A typed row number: seven digits up to 4 GiB, the digits of the last
// row's number past it.
TEST(OffsetLabel, RowNumberDigitsFollowTheLastRow) {
  const struct {
    uint64_t size;
    int digits;
  } cases[] = {
      {0, 7}, {1, 7}, {uint64_t{1} << 32, 7}, {(uint64_t{1} << 32) + 1, 8}, {5ull << 30, 8},
      {uint64_t{1} << 36, 8}, {(uint64_t{1} << 36) + 1, 9}, {UINT64_MAX, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::row_number_digits(c.size), c.digits) << c.size;
}

}  // namespace
