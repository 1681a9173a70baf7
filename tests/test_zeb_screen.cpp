// ZEB's screen on the headless backend: the start screen, the row printer,
// the pages after HELP, the one-row scrolls.
#include <gtest/gtest.h>

#include "common/console/keyboard.hpp"
#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

// Rows of 16 equal letters: row r is 'A' + r.
std::string lettered_rows(int rows, int extra = 0) {
  // The row letter wraps after 26 rows, so row 30 is 'E' again (30 % 26 = 4). The '#' tail follows
  // the last full row: lettered_rows(16, 5) gives 16 * 16 + 5 = 261 bytes, and an extra below 16
  // makes a short last row.
  std::string s;
  for (int r = 0; r < rows; ++r) s += std::string(16, static_cast<char>('A' + r % 26));
  s += std::string(static_cast<size_t>(extra), '#');
  return s;
}

// All 25 screen lines for a 20-byte file: one full row, a second row with 4 bytes and 12
// placeholder cells, then 14 rows without data that still carry their addresses. The tests pass
// such blocks through fenced() before comparing them with the screen.
constexpr std::string_view kStartScreen20 = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│ ｢ZEB｣      ＺＥＢ　Version 4.50 　　　　　　　　　　　　　　　　　　　　　　 │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─FILE:d.bin───────────────────────────────────────────────────────────────────┐
|│ アドレス +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F  0123456789ABCDEF　 │
|│ 00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP　 │
|│ 00000010 51 52 53 54 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･  QRST            　 │
|│ 00000020 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000030 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000040 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000050 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000060 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000070 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000080 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000090 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000000A0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000000B0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000000C0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000000D0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000000E0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000000F0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|└──────────────────────────────────────────────────────────────────────────────┘
|  HOME:先頭ADDR  HELP:最終ADDR　TAB:HEX<>ASCII ESC:終了
|  F･1:１６進検索 F･2:ASCII検索　F･3:再検索　　 F･4:移動検索 　F･5:ﾗﾝﾁｬｰ検索
|  F･6:ｱﾄﾞﾚｽ移動　F･7:設定の確認 F･8:10→ 16進数 F･9:16→ 10進数 F10:シェル起動
)";

// With no keys given, the checks see the editor still on its first page, before any exit has
// cleared the screen or put the keys back.
TEST(ZebStart, DrawsFramesFirstPageLegendAndHeader) {
  ZebRun t;
  t.dir.write("d.bin", "ABCDEFGHIJKLMNOPQRST");
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(screen_lines(t.rig), fenced(kStartScreen20));
  // The column header is red, everything else normal white.
  std::vector<std::string> attrs = split_lines(t.rig.attrs());
  // One character per column, 80 in all: 2 + 8 + 1 + 65 + 4. The 8 cover the address label, the 65
  // run from column 12 to 76: 16 cells of 3 columns, a blank and 16 text columns.
  EXPECT_EQ(attrs[4], ".." + std::string(8, '1') + "." + std::string(65, '1') + "....");
  for (int y : {1, 2, 4, 6, 7, 21, 22, 25}) EXPECT_EQ(attrs[static_cast<size_t>(y - 1)], std::string(80, '.'));
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 6}));
  EXPECT_TRUE(t.rig.con.cursor_visible());
  EXPECT_FALSE(t.rig.con.guide_line_visible());
  EXPECT_EQ(t.rig.con.key_definitions(), kit::zeb_key_table());
}

// Unlike the other screen tests this one calls run(), because Esc ends the program by itself and
// its exit code can be checked. The guide line and the key definitions, both changed while the
// editor is up, must be back afterwards.
TEST(ZebStart, EscEndsWithClearScreenAndUserKeysBack) {
  ZebRun t("<Esc>");
  t.dir.write("d.bin", "x");
  EXPECT_EQ(t.run({"d.bin"}), 0);
  // 25 blank screen lines joined by 24 newlines.
  EXPECT_EQ(screen_lines(t.rig), std::string(24, '\n'));
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{1, 1}));
  EXPECT_TRUE(t.rig.con.cursor_visible());
  EXPECT_TRUE(t.rig.con.guide_line_visible());
  EXPECT_EQ(t.rig.con.key_definitions(), kit::KeyData{});
}

TEST(ZebStart, LongPathIsCutInsideTheFrame) {
  ZebRun t;
  std::string name = std::string(90, 'n') + ".bin";
  t.dir.write(name, "x");
  t.run_until_keys_end({name});
  EXPECT_EQ(rtrim(t.rig.line(4)), "┌─FILE:" + std::string(71, 'n') + "─┐");
  EXPECT_TRUE(t.rig.line(5).starts_with("│ アドレス +0")) << t.rig.line(5);
}

// ---- the row printer ---------------------------------------------------------

struct RowCase {
  std::string name;
  // Number of valid bytes in the row; -1 stands for a failed read and must print like 0.
  int count;
  // A row number, not a byte offset: the printed address is row * 16, so 0x12 prints as 00000120.
  uint64_t row;
  std::string bytes;  // the 16-byte row buffer (shorter: zero-filled)
  std::string text;   // the expected 74 bytes, Shift-JIS
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RowCase. A failing case is then reported by name instead of as a dump of its bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class ZebRowPrinter : public ::testing::TestWithParam<RowCase> {};

// The buffer is always filled up to 16 bytes, so that only count can tell the printer where the
// data ends. The length is fixed whatever the count: 8 address digits, a blank, 16 cells of 3
// bytes, a blank and 16 text bytes make 74.
TEST_P(ZebRowPrinter, FormatsAddressCellsAndText) {
  const RowCase& c = GetParam();
  std::string buf = c.bytes;
  buf.resize(16, '\0');
  std::string text = format_editor_row(c.count, c.row, reinterpret_cast<const uint8_t*>(buf.data()));
  EXPECT_EQ(text.size(), 74u);
  EXPECT_EQ(text, c.text);
}

// One placeholder cell in Shift-JIS: two half-width middle dots and a blank, the same three bytes
// as a HEX cell, so short rows keep their width.
const std::string kDots = "\xA5\xA5 ";

// A double-byte character is shown only if its trail byte lies within both count and the row;
// otherwise the lead becomes a dot. In LeadWithoutTrail the 0x41 after 0x82 is in the trail range,
// so both bytes pass through unchanged, while 0x20 is not and stays a blank after the dot. That
// literal is split because "\x82AB" would read A and B as further hex digits; the one starting
// with \x00 needs its explicit length. Row 0x13FFFFFF is address 0x13FFFFFF0, of which the low
// eight digits 3FFFFFF0 are printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZebRowPrinter,
    ::testing::Values(
        RowCase{"FullAsciiRow", 16, 0, "ABCDEFGHIJKLMNOP",
                "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
        RowCase{"EmptyRowPlaceholders", 0, 0x12, "", "00000120 " + times(16, kDots) + " " + std::string(16, ' ')},
        RowCase{"FailedReadAsEmpty", -1, 1, "AB", "00000010 " + times(16, kDots) + " " + std::string(16, ' ')},
        RowCase{"ShortRow", 3, 2, "a\tb",
                "00000020 61 09 62 " + times(13, kDots) + " a.b" + std::string(13, ' ')},
        RowCase{"ControlAndHighBytesAsDots", 4, 0, std::string("\x00\x7F\x80\xFF", 4),
                "00000000 00 7F 80 FF " + times(12, kDots) + " ...." + std::string(12, ' ')},
        RowCase{"HalfWidthKanaShown", 3, 0, "\xB1\xDF\xA0",
                "00000000 B1 DF A0 " + times(13, kDots) + " \xB1\xDF." + std::string(13, ' ')},
        RowCase{"PairAtFourteenShown", 16, 0, "ABCDEFGHIJKLMN\x82\xA0",
                "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 82 A0  ABCDEFGHIJKLMN\x82\xA0"},
        RowCase{"LeadOnFifteenIsADot", 16, 0, "ABCDEFGHIJKLMNO\x82",
                "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 82  ABCDEFGHIJKLMNO."},
        RowCase{"PairCutByCount", 2, 0, "A\x82\xA0",
                "00000000 41 82 " + times(14, kDots) + " A." + std::string(14, ' ')},
        RowCase{"LeadWithoutTrail", 3, 0, "\x82" "AB",
                "00000000 82 41 42 " + times(13, kDots) + " \x82" "AB" + std::string(13, ' ')},
        RowCase{"LeadThenNonTrail", 2, 0, "\x82\x20", "00000000 82 20 " + times(14, kDots) + " . " +
                                                          std::string(14, ' ')},
        RowCase{"AddressLow32Bits", 16, 0x10000000 + 0x0ABCDEF, "0123456789abcdef",
                "0ABCDEF0 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef"},
        RowCase{"AddressPastFourGiB", 1, 0x13FFFFFFull, "Z",
                "3FFFFFF0 5A " + times(15, kDots) + " Z" + std::string(15, ' ')}),
    [](const auto& info) { return info.param.name; });

// The digits of a row's address past its low eight, in the two columns in
// front of the row: none below 4 GiB, one or two right-aligned, the low ten
// past 1 TiB.
TEST(ZebAddressLead, HoldsTheDigitsPastTheLowEight) {
  // The argument is a row number: the highest row whose address, 0xFFFFFFF0, still fits in eight
  // digits.
  EXPECT_EQ(address_lead(0x0FFFFFFFull), "");
  EXPECT_EQ(address_lead(0x10000000ull), " 1");
  EXPECT_EQ(address_lead(0x13FFFFFFull), " 1");
  // Address 0xFFFFFFFFF0 has ten digits, the most that the eight and the two lead columns can
  // hold.
  EXPECT_EQ(address_lead(0x0FFFFFFFFFull), "FF");
  EXPECT_EQ(address_lead(0x1A00000000ull), "A0");  // 0x1A000000000: its low ten digits
}

// ---- HELP and the scrolls --------------------------------------------------

constexpr std::string_view kHelp256 = R"(
|│ 000000F0 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50  PPPPPPPPPPPPPPPP　 │
|│ 00000100 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000110 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000120 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000130 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000140 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000150 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000160 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000170 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000180 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 00000190 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000001A0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000001B0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000001C0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000001D0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
|│ 000001E0 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │
)";

// 256 bytes are exactly 16 rows, so the last row is 0xF0 and no short row follows it. The page
// still starts there, with 15 rows of placeholders below.
TEST(ZebHelp, OnA256ByteFileShowsTheLastRowOnTop) {
  ZebRun t("<End>");
  t.dir.write("d.bin", lettered_rows(16));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(screen_lines(t.rig, 6, 21), fenced(kHelp256));
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 6}));
}

// The last full row stays on top and the 5 '#' bytes (0x23) come second. Tab goes first so that
// the jump is made from the ASCII side.
TEST(ZebHelp, OnA261ByteFileShowsTheFullAndTheShortRow) {
  ZebRun t("<Tab><End>");
  t.dir.write("d.bin", lettered_rows(16, 5));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 000000F0 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50  PPPPPPPPPPPPPPPP　 │");
  EXPECT_EQ(rtrim(t.rig.line(7)), "│ 00000100 23 23 23 23 23 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･  #####           　 │");
  EXPECT_EQ(rtrim(t.rig.line(8)), "│ 00000110 ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  　 │");
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{61, 6}));  // the ASCII side stays
}

struct HelpCase {
  std::string name;
  // File size in bytes.
  int size;
  std::string top_address;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class ZebHelpTop : public ::testing::TestWithParam<HelpCase> {};

// PgDn goes first so that, where the file is long enough to page, End is tried from a page other
// than the first: the result must depend on the size alone.
TEST_P(ZebHelpTop, StartsThePageOneRowBeforeTheEnd) {
  ZebRun t("<PgDn><End>");
  t.dir.write("d.bin", std::string(static_cast<size_t>(GetParam().size), 'z'));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)).substr(4, 8), GetParam().top_address);
}

// The expected top row is size / 16 - 1, but not below 0. 31 bytes give 1 - 1 = 0, 32 give 2 - 1 =
// 1 (address 0x10), and 0x12345 gives 0x1234 - 1 = 0x1233 (address 0x12330).
INSTANTIATE_TEST_SUITE_P(Sizes, ZebHelpTop,
                         ::testing::Values(HelpCase{"Empty", 0, "00000000"}, HelpCase{"Short", 31, "00000000"},
                                           HelpCase{"TwoRows", 32, "00000010"}, HelpCase{"Big", 0x12345, "00012330"}),
                         [](const auto& info) { return info.param.name; });

// Fifteen Downs reach the last data line, 21; the sixteenth scrolls and leaves the cursor there.
TEST(ZebScroll, DownOnTheLastLineMovesThePageUpOneRow) {
  ZebRun t(times(16, "<Down>"));
  t.dir.write("d.bin", lettered_rows(20));
  t.run_until_keys_end({"d.bin"});
  // The row brought in by the scroll ends in three plain blanks before the frame, where the rows
  // drawn with the page have a full-width blank and a plain one. Both are three columns wide, but
  // the text differs, so keep the blanks as they are. The range 5 to 22 takes in the header and
  // the bottom frame, which must not scroll along.
  EXPECT_EQ(screen_lines(t.rig, 5, 22), fenced(R"(
|│ アドレス +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F  0123456789ABCDEF　 │
|│ 00000010 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42  BBBBBBBBBBBBBBBB　 │
|│ 00000020 43 43 43 43 43 43 43 43 43 43 43 43 43 43 43 43  CCCCCCCCCCCCCCCC　 │
|│ 00000030 44 44 44 44 44 44 44 44 44 44 44 44 44 44 44 44  DDDDDDDDDDDDDDDD　 │
|│ 00000040 45 45 45 45 45 45 45 45 45 45 45 45 45 45 45 45  EEEEEEEEEEEEEEEE　 │
|│ 00000050 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46  FFFFFFFFFFFFFFFF　 │
|│ 00000060 47 47 47 47 47 47 47 47 47 47 47 47 47 47 47 47  GGGGGGGGGGGGGGGG　 │
|│ 00000070 48 48 48 48 48 48 48 48 48 48 48 48 48 48 48 48  HHHHHHHHHHHHHHHH　 │
|│ 00000080 49 49 49 49 49 49 49 49 49 49 49 49 49 49 49 49  IIIIIIIIIIIIIIII　 │
|│ 00000090 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A  JJJJJJJJJJJJJJJJ　 │
|│ 000000A0 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B 4B  KKKKKKKKKKKKKKKK　 │
|│ 000000B0 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C  LLLLLLLLLLLLLLLL　 │
|│ 000000C0 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D 4D  MMMMMMMMMMMMMMMM　 │
|│ 000000D0 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E 4E  NNNNNNNNNNNNNNNN　 │
|│ 000000E0 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F  OOOOOOOOOOOOOOOO　 │
|│ 000000F0 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50  PPPPPPPPPPPPPPPP　 │
|│ 00000100 51 51 51 51 51 51 51 51 51 51 51 51 51 51 51 51  QQQQQQQQQQQQQQQQ   │
|└──────────────────────────────────────────────────────────────────────────────┘
)"));
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 21}));
}

// Forty rows let PgDn reach a full second page at 0x100, so that Up has a row above to bring in.
TEST(ZebScroll, UpOnTheFirstLineMovesThePageDownOneRow) {
  ZebRun t("<PgDn>" + times(1, "<Up>"));
  t.dir.write("d.bin", lettered_rows(40));
  t.run_until_keys_end({"d.bin"});
  // The row scrolled in, again with three plain blanks before the frame; the next line has the
  // full-width blank of a row drawn with the page.
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 000000F0 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50  PPPPPPPPPPPPPPPP   │");
  EXPECT_EQ(rtrim(t.rig.line(7)), "│ 00000100 51 51 51 51 51 51 51 51 51 51 51 51 51 51 51 51  QQQQQQQQQQQQQQQQ　 │");
  // Row 0x1E is now the bottom one, and 0x1F has dropped off without touching the frame below.
  EXPECT_EQ(rtrim(t.rig.line(21)), "│ 000001E0 45 45 45 45 45 45 45 45 45 45 45 45 45 45 45 45  EEEEEEEEEEEEEEEE　 │");
  EXPECT_EQ(rtrim(t.rig.line(22)), "└──────────────────────────────────────────────────────────────────────────────┘");
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 6}));
}

}  // namespace
}  // namespace zeb::test
