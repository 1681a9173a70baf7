// ZEB's tools on the headless backend: the address jump (F6), the settings
// view (F7) and the two converters (F8, F9), with their dialogs, their
// results, cancelled entries and the screen they give back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

// The offsets count bytes: the frame character takes three in UTF-8 and the blank after it one, so
// the eight address digits start at 4.
std::string top_address(const kit::test::Rig& rig) { return rig.line(6).substr(4, 8); }

// The whole console a run leaves: screen, attributes, cursor.
struct Console {
  std::string text, attrs;
  kit::Pos cursor;
  bool visible;
  // Compares all four members, so a difference in attributes or cursor visibility alone fails a
  // check as a changed text does.
  bool operator==(const Console&) const = default;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Console. It
// prints the cursor and the text; attrs and visible are compared but do not show in a failure
// message.
void PrintTo(const Console& c, std::ostream* os) { *os << "cursor " << c.cursor.x << "," << c.cursor.y << "\n" << c.text; }

// Each call works on its own fresh directory and stops where the program asks for a key the script
// no longer has. Two calls can therefore be compared to show that a detour through a tool leaves
// no trace on the console.
Console console_after(const std::string& keys, const std::string& file = counting(0x400)) {
  ZebRun t(keys);
  t.dir.write("d.bin", file);
  t.run_until_keys_end({"d.bin"});
  return Console{t.rig.text(), t.rig.attrs(), t.rig.con.cursor_position(), t.rig.con.cursor_visible()};
}

// ---- the converters --------------------------------------------------------------

struct ConvertCase {
  // Becomes the suffix of the test's name, so it must be unique in its suite and made of letters
  // and digits.
  std::string name;
  std::string keys;    // the tool and its entry
  std::string result;  // line 10 from column 7, while the result box waits for a key
};
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class ZebConverters : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ZebConverters, ShowTheResultAndGiveTheScreenBack) {
  const ConvertCase& c = GetParam();
  // The cursor leaves its starting place first, so a tool that put it back at the top left instead
  // of where it was would be noticed.
  ZebRun t("<Down><Right><Right>" + c.keys);
  t.dir.write("d.bin", counting(0x400));
  t.run_until_keys_end({"d.bin"});
  // The result, then the blanks of the side line (a half blank after an odd
  // number of columns).
  const std::string line = t.rig.line(10);
  const std::string start = "│ 00│ " + c.result;
  // The blank after the result also rules out surplus digits. The label takes 12 columns, so
  // 305419896 ends after 21 and needs a half blank before the full-width ones, while 1000 ends
  // after 16 and does not.
  EXPECT_TRUE(line.starts_with(start + "　") || line.starts_with(start + " 　")) << line;
  EXPECT_TRUE(t.rig.line(11).starts_with("│ 00│ 何かキーを押すと復帰します。" + times(19, "　") + " │"))
      << t.rig.line(11);
  EXPECT_FALSE(t.rig.con.cursor_visible());
  // Any key closes the box: the console is as it was before the tool.
  EXPECT_EQ(console_after("<Down><Right><Right>" + c.keys + "x"), console_after("<Down><Right><Right>"));
}

// F8 shows the 32-bit value with its lowest byte first: 1000 is 3E8 and appears as E8030000. It
// keeps eight digits, so 123456789 converts as 12345678, which is BC614E. F9 reads its digits with
// the highest first and shows a signed 32-bit number, so FFFFFFFF is -1; its ninth digit is
// dropped too. Characters that are no digits are skipped: 1g2z is hex 12, or 18. Esc after typed
// digits converts them just as Enter does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZebConverters,
    ::testing::Values(ConvertCase{"DecimalThousand", "<F8>1000<Enter>", "10  ->  16：E8030000"},
                      ConvertCase{"Decimal255", "<F8>255<Enter>", "10  ->  16：FF000000"},
                      ConvertCase{"DecimalZero", "<F8>0<Enter>", "10  ->  16：00000000"},
                      ConvertCase{"DecimalEightDigits", "<F8>123456789<Enter>", "10  ->  16：4E61BC00"},
                      ConvertCase{"DecimalLettersIgnored", "<F8>1a0x00<Enter>", "10  ->  16：E8030000"},
                      ConvertCase{"DecimalEscEndsToo", "<F8>1000<Esc>", "10  ->  16：E8030000"},
                      ConvertCase{"Hex3E8", "<F9>3E8<Enter>", "16  ->  10：1000"},
                      ConvertCase{"HexLowerCase", "<F9>3e8<Enter>", "16  ->  10：1000"},
                      ConvertCase{"HexAllOnesIsMinusOne", "<F9>FFFFFFFF<Enter>", "16  ->  10：-1"},
                      ConvertCase{"HexSignBit", "<F9>80000000<Enter>", "16  ->  10：-2147483648"},
                      ConvertCase{"HexLargestPositive", "<F9>7FFFFFFF<Enter>", "16  ->  10：2147483647"},
                      ConvertCase{"HexNineDigitsTakeEight", "<F9>123456789<Enter>", "16  ->  10：305419896"},
                      ConvertCase{"HexNonDigitsIgnored", "<F9>1g2z<Enter>", "16  ->  10：18"}),
    [](const auto& info) { return info.param.name; });

constexpr std::string_view kDecimalDialog = R"(
|│ ア┌────────────────────────────────────────────────────────────────────┐EF　 │
|│ 00│ １０進数値を入れて下さい。　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00│ 1000    　　　　　　　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00└────────────────────────────────────────────────────────────────────┘./　 │
|│ 00┌────────────────────────────────────────────────────────────────────┐>?　 │
|│ 00│ 10  ->  16：E8030000　　　　　　　　　　　　　　　　　　　　　　　 │  　 │
|│ 00│ 何かキーを押すと復帰します。　　　　　　　　　　　　　　　　　　　 │  　 │
|│ 00└────────────────────────────────────────────────────────────────────┘  　 │
)";

TEST(ZebConverter, DecimalDialogAndResultBox) {
  // F8 has a side line where the other dialogs have the entry line: the
  // eight-blank bar is written over its full-width blanks.
  ZebRun t("<F8>1000<Enter>");
  t.dir.write("d.bin", counting(0x40));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(screen_lines(t.rig, 5, 12), fenced(kDecimalDialog));
  std::vector<std::string> attrs = split_lines(t.rig.attrs());
  EXPECT_EQ(attrs[6], std::string(6, '.') + std::string(8, '#') + std::string(66, '.'));
}

TEST(ZebConverter, CancelledEntriesKeepTheLastValues) {
  // F8 1000 and F9 FF, then both left empty (typed and erased, or nothing):
  // F7 still shows the first results.
  ZebRun t("<F8>1000<Enter>x<F9>FF<Enter>x<F8>12<BS><BS><Enter><F9><Esc><F7>");
  t.dir.write("d.bin", counting(0x40));
  t.run_until_keys_end({"d.bin"});
  EXPECT_TRUE(t.rig.line(7).starts_with("│ 00│ 10  ->  16：E8030000　")) << t.rig.line(7);
  EXPECT_TRUE(t.rig.line(8).starts_with("│ 00│ 16  ->  10：255 ")) << t.rig.line(8);
}

// No key follows the Enter, so a result box left waiting would show up as a difference. The Tab
// makes the cursor's return to the text side part of the check.
TEST(ZebConverter, EmptyEntryGivesTheScreenBackAtOnce) {
  EXPECT_EQ(console_after("<Down><Tab><F8><Enter>"), console_after("<Down><Tab>"));
  EXPECT_EQ(console_after("<Down><Tab><F9><Enter>"), console_after("<Down><Tab>"));
}

// ---- the settings view -------------------------------------------------------------

constexpr std::string_view kSettingsAtStart = R"(
|│ ア┌────────────────────────────────────────────────────────────────────┐EF　 │
|│ 00│ 検索文字列：　　　　　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00│ 10  ->  16：00000000　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00│ 16  ->  10：0 　　　　　　　　　　　　　　　　　　　　　　　　　　 │./　 │
|│ 00└────────────────────────────────────────────────────────────────────┘>?　 │
)";

constexpr std::string_view kSettingsAfterUse = R"(
|│ ア┌────────────────────────────────────────────────────────────────────┐EF　 │
|│ 00│ 検索文字列：4142　　　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00│ 10  ->  16：E8030000　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00│ 16  ->  10：255 　　　　　　　　　　　　　　　　　　　　　　　　　 │./　 │
|│ 00└────────────────────────────────────────────────────────────────────┘>?　 │
)";

TEST(ZebSettings, AtStartShowTheLabelAloneZeroAndZero) {
  ZebRun t("<F7>");
  t.dir.write("d.bin", counting(0x40));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(screen_lines(t.rig, 5, 9), fenced(kSettingsAtStart));
  EXPECT_FALSE(t.rig.con.cursor_visible());
}

TEST(ZebSettings, ShowThePatternAndTheLastResults) {
  // The file's bytes end at 3F, so the pattern 41 42 does not occur in it; the view lists it all
  // the same.
  ZebRun t("<F8>1000<Enter>x<F9>FF<Enter>x<F1>4142<Enter><F7>");
  t.dir.write("d.bin", counting(0x40));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(screen_lines(t.rig, 5, 9), fenced(kSettingsAfterUse));
}

struct PatternCase {
  std::string name;
  std::string keys;
  std::string listed;  // after the label on line 6
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class ZebSettingsPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ZebSettingsPattern, ListsTheStoredBytesUpToTheFirstZero) {
  ZebRun t(GetParam().keys + "<F7>");
  t.dir.write("d.bin", counting(0x40));
  t.run_until_keys_end({"d.bin"});
  // Two digits are listed for each byte, so the list ends on an even column and a full-width blank
  // follows directly. That blank also proves that nothing more is listed, which matters most where
  // listed is empty.
  EXPECT_TRUE(t.rig.line(6).starts_with("│ 00│ 検索文字列：" + GetParam().listed + "　")) << t.rig.line(6);
}

// An odd last digit becomes a byte of its own: 414 is stored as 41 04, and 4 as 04. A zero byte
// ends the list, so 004142 lists nothing and 41004200 just 41. Text is listed in its Shift-JIS
// bytes, あ as 82A0. Of the 42 digits typed in the last case, 40 are kept. A shorter pattern leaves
// nothing of the longer one before it: 4A stands alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZebSettingsPattern,
    ::testing::Values(PatternCase{"Hex", "<F1>4142<Enter>", "4142"},
                      PatternCase{"LeadingZeroListsNothing", "<F1>004142<Enter>", ""},
                      PatternCase{"ZeroWithin", "<F1>41004200<Enter>", "41"},
                      PatternCase{"OddLastDigitIsStored", "<F1>414<Enter>", "4104"},
                      PatternCase{"OneDigit", "<F1>4<Enter>", "04"},
                      PatternCase{"Text", "<F2>Ab あ<Enter>", "41622082A0"},
                      PatternCase{"ANewPatternReplacesALongerOne", "<F1>414243444546<Enter><F1>4a<Enter>", "4A"},
                      PatternCase{"FortyDigits", "<F1>" + times(21, "7E") + "<Enter>", times(20, "7E")}),
    [](const auto& info) { return info.param.name; });

TEST(ZebSettings, AnyKeyGivesTheScreenAndCursorBackAndTheSearchLengthStays) {
  EXPECT_EQ(console_after("<Tab><Down><F7><Esc>"), console_after("<Tab><Down>"));
  // After F7 an odd-digit pattern still compares its whole pairs only.
  std::string file(0x100, '\0');
  file[5] = 'A';
  // Offset 5 holds 41 without the 04 and offset 9 holds both. A search for one byte can stop at 5
  // and a search for two cannot, so a length changed by F7 could end in a different console. Two
  // bytes replace two, which keeps the file's size.
  file.replace(9, 2, "A\x04");
  EXPECT_EQ(console_after("<F1>414<Enter><F7>x<F3>", file), console_after("<F1>414<Enter><F3>", file));
}

// ---- the address jump --------------------------------------------------------------

struct JumpCase {
  std::string name;
  std::string keys;   // "+" is added: it changes byte 0 of the row the cursor is on
  std::string top;    // the address on line 6
  kit::Pos cursor;
  // File offset of the byte that "+" is expected to change.
  long changed;       // -1: the row lies beyond the end
};
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class ZebJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(ZebJump, ShowsThePageFromTheRowTyped) {
  const JumpCase& c = GetParam();
  // In a file of zeros the one byte that "+" changes tells which file offset the cursor really
  // stands for, independent of the address shown on the screen.
  ZebRun t(c.keys + "+");
  const std::string file(0x2000, '\0');
  t.dir.write("d.bin", file);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), c.top);
  EXPECT_EQ(t.rig.con.cursor_position(), c.cursor);
  const std::string after = t.dir.read("d.bin");
  // A "+" on a row beyond the end must not make the file longer.
  ASSERT_EQ(after.size(), file.size());
  // When no byte changed, the search gives npos, which as a long is the -1 of the cases beyond the
  // end.
  EXPECT_EQ(static_cast<long>(after.find_first_not_of('\0')), c.changed == -1 ? -1L : c.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZebJump,
    ::testing::Values(JumpCase{"RowNumberTimesSixteen", "<F6>10<Enter>", "00000100", {12, 6}, 0x100},
                      JumpCase{"FromAnywhereOnThePage", "<Down><Down><Right><F6>1ff<Enter>", "00001FF0", {12, 6},
                               0x1FF0},
                      JumpCase{"NonDigitsIgnored", "<F6>1x0<Enter>", "00000100", {12, 6}, 0x100},
                      JumpCase{"EscEndsTheEntryToo", "<F6>10<Esc>", "00000100", {12, 6}, 0x100},
                      JumpCase{"SevenDigitsAtMost", "<F6>FFFFFFFF<Enter>", "FFFFFFF0", {12, 6}, -1},
                      JumpCase{"BeyondTheEndShowsPlaceholders", "<F6>200<Enter>", "00002000", {12, 6}, -1},
                      JumpCase{"EmptyEntryCancels", "<Down><Right><F6><Enter>", "00000000", {15, 7}, 0x11},
                      JumpCase{"ErasedEntryCancels", "<Down><F6>12<BS><BS><Enter>", "00000000", {12, 7}, 0x10}),
    [](const auto& info) { return info.param.name; });

TEST(ZebJump, KeepsTheTextSide) {
  ZebRun t("<Tab><Right><F6>10<Enter>Z");
  t.dir.write("d.bin", std::string(0x200, '\0'));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000100");
  // The text side starts at column 61. The jump put the cursor there although Right had moved it
  // on before, and typing Z at byte 0x100 advanced it to 62.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{62, 6}));
  EXPECT_EQ(t.dir.read("d.bin")[0x100], 'Z');
}

TEST(ZebJump, BeyondTheEndPagesOnWithoutAnError) {
  // Placeholders only; HOME brings the first page back.
  ZebRun t("<F6>FFFFFFF<Enter>");
  t.dir.write("d.bin", std::string(0x20, 'a'));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ FFFFFFF0 " + times(16, "･･ ") + "                 　 │");
  EXPECT_EQ(rtrim(t.rig.line(21)), "│ 000000E0 " + times(16, "･･ ") + "                 　 │");
}

constexpr std::string_view kJumpDialog = R"(
|│ ア┌────────────────────────────────────────────────────────────────────┐EF　 │
|│ 00│ 移動する ｱﾄﾞﾚｽを入れて下さい(１６進数)  　　　　　　　　　　　　　 │..　 │
|│ 00│ 12                                                                 │..　 │
|│ 00└────────────────────────────────────────────────────────────────────┘./　 │
)";

TEST(ZebJump, DialogWithItsSevenDigitBar) {
  // The script stops inside the entry, without Enter or Esc, so the dialog is still open when the
  // screen is read.
  ZebRun t("<F6>12");
  t.dir.write("d.bin", counting(0x40));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(screen_lines(t.rig, 5, 8), fenced(kJumpDialog));
  std::vector<std::string> attrs = split_lines(t.rig.attrs());
  EXPECT_EQ(attrs[6], std::string(6, '.') + std::string(7, '#') + std::string(67, '.'));
  // The entry starts at column 7, and the two digits typed have moved the cursor to 9. It is
  // visible here, unlike in the boxes that just wait for a key.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{9, 7}));
  EXPECT_TRUE(t.rig.con.cursor_visible());
}

}  // namespace
}  // namespace zeb::test
