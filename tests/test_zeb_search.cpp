// ZEB's searches on the headless backend: which HEX cells F1, F2 and F3
// highlight on the page, where F4 and F5 stop, what a key does to them, and
// the entries that are empty, too long, not hexadecimal or one digit long.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/console/keyboard.hpp"
#include "zeb/search/page_walk.hpp"
#include "tests/english.hpp"
#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

// A file of size zero bytes with the given bytes put at the offsets.
std::string placed(size_t size, std::initializer_list<std::pair<size_t, std::string>> pieces) {
  std::string s(size, '\0');
  for (const auto& [at, bytes] : pieces) s.replace(at, bytes.size(), bytes);
  s.resize(size);
  return s;
}

// The attribute layer of dump lines 6 to 21 and the frame's bottom edge on
// line 22, with the HEX cells (two columns each) of the given page offsets in
// reverse video.
std::string marked(const std::vector<int>& offsets) {
  std::vector<std::string> lines(kDumpLines + 1, std::string(80, '.'));
  for (int off : offsets) {
    const int column = kFirstHexCell + (off % 16) * 3;
    std::string& l = lines[static_cast<size_t>(off / 16)];
    l[static_cast<size_t>(column - 1)] = '#';
    l[static_cast<size_t>(column)] = '#';
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The rig's attribute layer of lines 6 to 22, as marked() writes it.
std::string dump_attrs(const kit::test::Rig& rig) {
  std::vector<std::string> all = split_lines(rig.attrs());
  std::string out;
  for (int y = kFirstDumpLine; y <= kLastDumpLine + 1; ++y) out += all[static_cast<size_t>(y - 1)] + "\n";
  return out;
}

std::string top_address(const kit::test::Rig& rig) { return rig.line(6).substr(4, 8); }

// The bytes in which two files differ, as "offset:old>new", for short messages.
std::string changes(const std::string& before, const std::string& after) {
  std::string out;
  char item[40];
  for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    const int a = i < before.size() ? static_cast<uint8_t>(before[i]) : -1;
    const int b = i < after.size() ? static_cast<uint8_t>(after[i]) : -1;
    if (a == b) continue;
    std::snprintf(item, sizeof item, "%zX:%d>%d ", i, a, b);
    out += item;
  }
  return out;
}

// ---- highlights ----------------------------------------------------------------

struct MarkCase {
  std::string name;
  std::string file;
  std::string keys;
  std::string top;           // the address on line 6 afterwards
  std::vector<int> marks;    // page offsets whose HEX cells are in reverse video
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ZebHighlights : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ZebHighlights, MarkExactlyTheCellsOfEachOccurrenceOnThePage) {
  const MarkCase& c = GetParam();
  ZebRun t(c.keys);
  t.dir.write("d.bin", c.file);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(dump_attrs(t.rig), marked(c.marks));
  // Nothing is written below the last dump line.
  EXPECT_TRUE(t.rig.line(22).starts_with("└──")) << t.rig.line(22);
  EXPECT_EQ(top_address(t.rig), c.top);
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 6}));
  EXPECT_TRUE(t.rig.con.cursor_visible());
  // Reverse video is off again for whatever the stream writes next.
  EXPECT_EQ(t.rig.con.stream_attr(), kit::kNormalWhite);
}

const std::string kAB = "AB";

INSTANTIATE_TEST_SUITE_P(
    Cases, ZebHighlights,
    ::testing::Values(
        MarkCase{"AtTheStart", placed(512, {{0, kAB}}), "<F1>4142<Enter>", "00000000", {0, 1}},
        MarkCase{"EveryOccurrence", placed(512, {{3, kAB}, {40, kAB}, {200, kAB}}), "<F1>4142<Enter>", "00000000",
                 {3, 4, 40, 41, 200, 201}},
        MarkCase{"AtTheEndOfThePage", placed(512, {{254, kAB}}), "<F1>4142<Enter>", "00000000", {254, 255}},
        // Five bytes from byte 14 of the last dump line: two are shown.
        MarkCase{"PastTheLastDumpLine", placed(512, {{254, "ABCDE"}}), "<F1>4142434445<Enter>", "00000000",
                 {254, 255}},
        // Four bytes from byte 14 of dump line 3 go on at the start of line 10.
        MarkCase{"AcrossARowEnd", placed(512, {{0x3E, "ABCD"}}), "<F1>41424344<Enter>", "00000000",
                 {0x3E, 0x3F, 0x40, 0x41}},
        MarkCase{"Overlapping", placed(512, {{16, "AAAAA"}}), "<F1>4141<Enter>", "00000000", {16, 17, 18, 19, 20}},
        MarkCase{"OnlyInTheLookAheadIsNotOnThePage", placed(512, {{256, kAB}}), "<F1>4142<Enter>", "00000000", {}},
        MarkCase{"OddLastDigitIsNotCompared", placed(512, {{5, "A"}, {9, "A\x04"}}), "<F1>414<Enter>", "00000000",
                 {5, 9}},
        MarkCase{"ZeroBytesTakePart", placed(512, {{7, std::string("\0A\0", 3)}, {29, "\x01" "A\x01"}}), "<F1>004100<Enter>",
                 "00000000", {7, 8, 9}},
        MarkCase{"EndingAtTheEndOfTheFile", placed(100, {{98, kAB}}), "<F1>4142<Enter>", "00000000", {98, 99}},
        MarkCase{"RunningPastTheEndOfTheFile", placed(100, {{98, kAB}}), "<F1>414243<Enter>", "00000000", {}},
        MarkCase{"TextPattern", placed(512, {{17, "xyz"}, {100, "xy"}}), "<F2>xyz<Enter>", "00000000", {17, 18, 19}},
        MarkCase{"TextPatternWithADoubleByteCharacter", placed(512, {{33, "A\x82\xA0"}}), "<F2>Aあ<Enter>",
                 "00000000", {33, 34, 35}},
        // The page starts at the cursor row: the tenth dump line becomes the top.
        MarkCase{"FromTheCursorRow", placed(1024, {{0x95, kAB}, {0x20, kAB}}), times(9, "<Down>") + "<F1>4142<Enter>",
                 "00000090", {5, 6}},
        MarkCase{"StartedOnTheTextSide", placed(512, {{2, kAB}}), "<Tab><Right><F1>4142<Enter>", "00000000", {2, 3}},
        MarkCase{"F3ShowsThePatternAgainFromTheCursorRow", placed(512, {{0x12, kAB}, {0x32, kAB}}),
                 "<F1>4142<Enter><Down><Down><F3>", "00000020", {0x12, 0x13}}),
    [](const auto& info) { return info.param.name; });

// F2 and F3 search for the text in the file's charset.
TEST(ZebCharsetSearch, TextInTheFilesCharset) {
  struct Case {
    const char* name;
    kit::FileCharset charset;
    std::string file, keys;
    std::vector<int> marks;
    std::string top = "00000000";  // the address on line 6 afterwards
  };
  using kit::FileCharset;
  const Case cases[] = {
      {"utf-8", FileCharset::utf8, placed(512, {{30, "x\xE3\x81\x82\xE3\x81\x84"}, {100, "\x82\xA0"}}),
       "<F2>あい<Enter>", {31, 32, 33, 34, 35, 36}},
      {"utf-8 half-width katakana and ascii", FileCharset::utf8, placed(512, {{3, "A\xEF\xBD\xB1"}}),
       "<F2>Aｱ<Enter>", {3, 4, 5, 6}},
      {"utf-8 again by F3", FileCharset::utf8, placed(512, {{0x12, "\xE3\x81\x82"}, {0x32, "\xE3\x81\x82"}}),
       "<F2>あ<Enter><Down><Down><F3>", {0x12, 0x13, 0x14}, "00000020"},
      {"euc-jp", FileCharset::euc_jp, placed(512, {{40, "\xA4\xA2\x8E\xB1"}, {90, "\x82\xA0"}}),
       "<F2>あｱ<Enter>", {40, 41, 42, 43}},
      {"shift-jis stays", FileCharset::shift_jis, placed(512, {{40, "\xA4\xA2"}, {90, "\x82\xA0"}}),
       "<F2>あ<Enter>", {90, 91}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZebRun t(c.keys);
    t.charset = c.charset;
    t.dir.write("d.bin", c.file);
    t.run_until_keys_end({"d.bin"});
    EXPECT_EQ(top_address(t.rig), c.top);
    EXPECT_EQ(dump_attrs(t.rig), marked(c.marks));
  }
}

// Ten kanji of the field are thirty UTF-8 bytes: the pattern keeps the
// whole characters of its twenty bytes, six kanji.
TEST(ZebCharsetSearch, LongPatternKeepsWholeCharacters) {
  std::string six;
  for (int k = 0; k < 6; ++k) six += "\xE6\x97\xA5";
  ZebRun t("<F2>" + times(10, "日") + "<Enter>");
  t.charset = kit::FileCharset::utf8;
  t.dir.write("d.bin", placed(512, {{16, six}}));
  t.run_until_keys_end({"d.bin"});
  std::vector<int> marks;
  for (int k = 16; k < 34; ++k) marks.push_back(k);
  EXPECT_EQ(dump_attrs(t.rig), marked(marks));
}

TEST(ZebHighlight, SendsTheEditorsOwnReverseAndNormalSequences) {
  ZebRun t("<F1>4142<Enter>");
  t.dir.write("d.bin", placed(64, {{0x1F, kAB}}));
  std::string tap;
  t.rig.con.set_stream_tap(&tap);
  t.run_until_keys_end({"d.bin"});
  // Byte 15 of line 7, then byte 0 of line 8, in reverse; then normal again.
  const std::string expected = std::string(kit::kEditorReverse) + kit::format_cursor_to(57, 7) + "41" +
                               kit::format_cursor_to(12, 8) + "42" + kit::format_cursor_to(12, 6) +
                               std::string(kit::kEditorNormal);
  EXPECT_NE(tap.find(expected), std::string::npos);
  // The cells keep their digits; only the attribute changes.
  EXPECT_TRUE(t.rig.line(7).starts_with("│ 00000010 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 41 ")) << t.rig.line(7);
}

TEST(ZebHighlight, SearchesPutTheEditorOnTheHexSide) {
  // "+" acts only on the HEX side: it changes byte 0 of the page shown.
  ZebRun t("<Tab><Down><F2>AB<Enter>+");
  t.dir.write("d.bin", placed(64, {{0x30, kAB}}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(changes(placed(64, {{0x30, kAB}}), t.dir.read("d.bin")), "10:0>1 ");
}

// ---- entries: empty, cut at the limit, not hexadecimal, one digit -------------

// What a run leaves on the console: the screen, its attributes, the cursor.
struct Outcome {
  std::string text, attrs;
  kit::Pos cursor;
  bool cursor_visible;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) { *os << "cursor " << o.cursor.x << "," << o.cursor.y << "\n" << o.text; }

Outcome outcome_of(const std::string& file, const std::string& keys) {
  ZebRun t(keys);
  t.dir.write("d.bin", file);
  t.run_until_keys_end({"d.bin"});
  return Outcome{t.rig.text(), t.rig.attrs(), t.rig.con.cursor_position(), t.rig.con.cursor_visible()};
}

struct SameCase {
  std::string name;
  std::string keys;
  std::string same_as;  // keys that must leave exactly the same console
};
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class ZebEntries : public ::testing::TestWithParam<SameCase> {};

TEST_P(ZebEntries, LeaveTheConsoleAsTheEquivalentKeysDo) {
  const std::string file = placed(0x400, {{0x12, kAB}, {0x35, kAB}, {0x133, kAB}, {0x50, "abc"}, {0x70, "jk"}});
  EXPECT_EQ(outcome_of(file, GetParam().keys), outcome_of(file, GetParam().same_as));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZebEntries,
    ::testing::Values(
        // An empty entry without an earlier pattern: screen and cursor as before.
        SameCase{"EmptyHexEntryChangesNothing", "<Down><Right><F1><Enter>", "<Down><Right>"},
        SameCase{"EmptyTextEntryChangesNothing", "<Tab><Down><Right><F2><Enter>", "<Tab><Down><Right>"},
        SameCase{"ErasedEntryIsEmpty", "<Down><F1>41<BS><BS><Enter>", "<Down>"},
        // With an earlier pattern, an empty entry repeats it from the cursor row.
        SameCase{"EmptyHexEntryRepeats", "<F1>4142<Enter><Down><Down><F1><Enter>", "<F1>4142<Enter><Down><Down><F3>"},
        SameCase{"EmptyTextEntryRepeats", "<F2>AB<Enter><Down><F2><Esc>", "<F2>AB<Enter><Down><F3>"},
        // ESC ends the entry with what was typed, as RETURN does.
        SameCase{"EscIsNoCancel", "<F1>4142<Esc>", "<F1>4142<Enter>"},
        SameCase{"NonHexCharactersAreIgnored", "<F1>4xG1 4-2<Enter>", "<F1>4142<Enter>"},
        SameCase{"LowerCaseDigits", "<F1>6a6B<Enter>", "<F1>6A6B<Enter>"},
        SameCase{"HexAndTextPatternsAgree", "<F1>616263<Enter>", "<F2>abc<Enter>"},
        SameCase{"F3BeforeAPatternIsNothing", "<Down><F3><F4><F5>", "<Down>"}),
    [](const auto& info) { return info.param.name; });

TEST(ZebEntries, F2DiscardsKeysTypedAheadOfItsField) {
  // The Q arrives while the dialog is drawn (at the second poll, the discard
  // right before the field): it is thrown away and RETURN finds the field
  // empty, so nothing is searched.
  ZebRun t("<F2><poll:2>Q<Enter>");
  t.dir.write("d.bin", placed(0x100, {{0x10, "Q"}}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(dump_attrs(t.rig), marked({}));
  ZebRun typed("<F2>Q<Enter>");
  typed.dir.write("d.bin", placed(0x100, {{0x10, "Q"}}));
  typed.run_until_keys_end({"d.bin"});
  EXPECT_EQ(dump_attrs(typed.rig), marked({0x10}));
}

TEST(ZebEntryLimits, FortyHexDigitsMakeTwentyBytes) {
  // 42 digits typed: the field takes 40, the pattern is twenty 0x41 bytes. A
  // run of twenty matches; a run of nineteen does not.
  ZebRun t("<F1>" + times(21, "41") + "<Enter>");
  t.dir.write("d.bin", placed(0x100, {{0x10, std::string(20, 'A')}, {0x40, std::string(19, 'A')}}));
  t.run_until_keys_end({"d.bin"});
  std::vector<int> marks;
  for (int i = 0x10; i < 0x24; ++i) marks.push_back(i);
  EXPECT_EQ(dump_attrs(t.rig), marked(marks));
}

TEST(ZebEntryLimits, TwentyBytesOfText) {
  // The 21st character is not taken: the pattern ends at "t".
  ZebRun t("<F2>abcdefghijklmnopqrstu<Enter>");
  t.dir.write("d.bin", placed(0x100, {{0x20, "abcdefghijklmnopqrstX"}}));
  t.run_until_keys_end({"d.bin"});
  std::vector<int> marks;
  for (int i = 0x20; i < 0x34; ++i) marks.push_back(i);
  EXPECT_EQ(dump_attrs(t.rig), marked(marks));
}

TEST(ZebOneDigit, IsAPatternOfLengthZeroThatMatchesNowhere) {
  // "4" makes the pattern byte 0x04 with nothing to compare: no page holds
  // an occurrence, so F4 runs on to the page that holds the end.
  ZebRun t("<F1>4<Enter><F4>");
  t.dir.write("d.bin", placed(0x520, {{0x10, "\x04\x04"}, {0x300, "\x04"}}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000500");
  EXPECT_EQ(dump_attrs(t.rig), marked({}));
}

TEST(ZebOneDigit, F5RunsToTheEndToo) {
  ZebRun t("<F1>4<Enter><F3><F5>");
  t.dir.write("d.bin", placed(0x520, {{0x10, "\x04\x04"}, {0x300, "\x04"}}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000500");
  EXPECT_EQ(dump_attrs(t.rig), marked({}));
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 6}));
}

// ---- where F3, F4 and F5 stop --------------------------------------------------

struct StopCase {
  std::string name;
  std::string file;
  std::string keys;  // "+" is added: it shows which row the editor is on
  std::string top;   // the address on line 6
  long changed;      // the byte "+" changed, -1 when it lies beyond the end
  kit::Pos cursor{12, 6};
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ZebStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ZebStops, LeaveThePageAndTheCursorRowWhereTheSearchEnded) {
  const StopCase& c = GetParam();
  ZebRun t(c.keys + "+");
  t.dir.write("d.bin", c.file);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), c.top);
  EXPECT_EQ(t.rig.con.cursor_position(), c.cursor);
  std::string expected = c.file;
  if (c.changed >= 0) ++expected[static_cast<size_t>(c.changed)];
  EXPECT_EQ(changes(c.file, t.dir.read("d.bin")), changes(c.file, expected));
}

const std::string kCoffee = "\xC0\xFF\xEE";
const std::string kFindCoffee = "<F1>C0FFEE<Enter>";

std::vector<StopCase> stop_cases() {
  std::vector<StopCase> cases;
  // Each case for F4 and for F5: both stop by the same rules.
  for (const char* key : {"F4", "F5"}) {
    const std::string k = std::string("<") + key + ">";
    const std::string n = key;
    auto add = [&](std::string name, std::string file, std::string keys, std::string top, long changed,
                   kit::Pos cursor = {12, 6}) {
      cases.push_back(StopCase{n + name, std::move(file), std::move(keys), std::move(top), changed, cursor});
    };
    add("FindsTheFirstPageWithAnOccurrence", placed(0x1000, {{0x345, kCoffee}, {0x845, kCoffee}}), kFindCoffee + k,
        "00000300", 0x300);
    add("SkipsThePageItStartsOn", placed(0x1000, {{0x10, kCoffee}, {0x345, kCoffee}}), kFindCoffee + k, "00000300",
        0x300);
    add("CountsFromTheCursorRow", placed(0x1000, {{0x345, kCoffee}}), times(4, "<Down>") + kFindCoffee + k,
        "00000340", 0x340);
    add("StartsFromTheRowUnderTheCursor", placed(0x1000, {{0x345, kCoffee}}), kFindCoffee + times(4, "<Down>") + k,
        "00000340", 0x340);
    add("RepeatsToTheNextOccurrence", placed(0x1000, {{0x345, kCoffee}, {0x845, kCoffee}}), kFindCoffee + k + k,
        "00000800", 0x800);
    // An occurrence across a page end belongs to the page it starts on.
    add("StraddlingAPageEnd", placed(0x1000, {{0x2FF, kCoffee}}), kFindCoffee + k, "00000200", 0x200);
    add("StartingAPage", placed(0x1000, {{0x300, kCoffee}}), kFindCoffee + k, "00000300", 0x300);
    // No occurrence: the page that holds the end is the last one.
    add("StopsAtThePageHoldingTheEnd", placed(1000, {}), kFindCoffee + k, "00000300", 0x300);
    // The file ends on a page end: the page after it shows placeholders only.
    add("EndOnAPageEnd", placed(0x300, {}), kFindCoffee + k, "00000300", -1);
    add("FileShorterThanAPage", placed(100, {}), kFindCoffee + k, "00000100", -1);
    // An occurrence cut off by the end of the file is none.
    add("OccurrenceCutByTheEnd", placed(0x301, {{0x2FF, kCoffee}}), kFindCoffee + k, "00000300", 0x300);
    add("NothingBeforeAPatternExists", placed(0x1000, {{0x345, kCoffee}}), "<Down>" + k, "00000000", 0x10,
        {12, 7});
  }
  // F3 and F4 read the top row last, F5 leaves the count of the bottom row:
  // that count decides whether ROLL UP may go on from a page holding the end.
  cases.push_back(StopCase{"F3LetsRollUpGoOnFromAFullTopRow", placed(0x50, {}), "<F1>41<Enter><PgDn>", "00000100", -1});
  cases.push_back(StopCase{"F4LetsRollUpGoOnFromAFullTopRow", placed(1000, {}), kFindCoffee + "<F4><PgDn>", "00000400",
                           -1});
  cases.push_back(StopCase{"F5KeepsTheBottomRowsCount", placed(1000, {}), kFindCoffee + "<F5><PgDn>", "00000300", 0x300});
  cases.push_back(
      StopCase{"F3NothingBeforeAPatternExists", placed(0x100, {}), "<Down><F3>", "00000000", 0x10, {12, 7}});
  cases.push_back(StopCase{"F3RedrawsFromTheCursorRow", placed(0x1000, {}), kFindCoffee + "<Down><Down><F3>",
                           "00000020", 0x20});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZebStops, ::testing::ValuesIn(stop_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ZebMoveSearch, HighlightsTheStraddlingOccurrenceOnItsFirstPage) {
  ZebRun t(kFindCoffee + "<F4>");
  t.dir.write("d.bin", placed(0x1000, {{0x2FE, kCoffee}}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000200");
  EXPECT_EQ(dump_attrs(t.rig), marked({0xFE, 0xFF}));
}

TEST(ZebLauncherSearch, HighlightsEveryOccurrenceOfThePageItStopsOn) {
  ZebRun t(kFindCoffee + "<F5>");
  t.dir.write("d.bin", placed(0x1000, {{0x520, kCoffee}, {0x5F0, kCoffee}, {0x600, kCoffee}}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000500");
  EXPECT_EQ(dump_attrs(t.rig), marked({0x20, 0x21, 0x22, 0xF0, 0xF1, 0xF2}));
  // The progress box is gone: the saved screen came back before the redraw.
  EXPECT_TRUE(t.rig.line(5).starts_with("│ アドレス +0")) << t.rig.line(5);
}

TEST(ZebLauncherSearch, FindsAnOccurrenceAcrossTheEndOfAReadBlock) {
  // One block from the first page searched is where the first read ends.
  const size_t at = 0x100 + PageWalk::kDefaultBlockBytes - 1;
  ZebRun t(kFindCoffee + "<F5>");
  t.dir.write("d.bin", placed(0x200000, {{at, kCoffee}}));
  t.run_until_keys_end({"d.bin"});
  char top[9];
  std::snprintf(top, sizeof top, "%08zX", at / 256 * 256);
  EXPECT_EQ(top_address(t.rig), top);
  EXPECT_EQ(dump_attrs(t.rig), marked({0xFF}));
}

// ---- keys during F4 and F5 -----------------------------------------------------

// The key polls in these scripts: the F4 or F5 key's own discard makes one
// poll; then F4 tests once before each page, F5 once after each page without
// an occurrence. <poll:4> makes the key visible to the fourth.

TEST(ZebMoveSearch, AKeyEndsItAndIsThenCarriedOut) {
  // Two pages searched (0x100, 0x200), then ROLL DOWN goes 16 rows back from
  // the row the search stopped on.
  ZebRun t(kFindCoffee + "<F4><poll:4><PgUp>+");
  t.dir.write("d.bin", placed(0x10000, {}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000100");
  EXPECT_EQ(changes(placed(0x10000, {}), t.dir.read("d.bin")), "100:0>1 ");
}

TEST(ZebMoveSearch, AKeyBeforeTheFirstPageLeavesThePageAndTheRow) {
  // The key is seen by the test before the first page: nothing moves, the
  // cursor goes to the first HEX cell of its own row.
  ZebRun t(kFindCoffee + "<Down><Down><Right><F4><poll:2>+");
  t.dir.write("d.bin", placed(0x1000, {}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000000");
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 8}));
  EXPECT_EQ(changes(placed(0x1000, {}), t.dir.read("d.bin")), "20:0>1 ");
}

TEST(ZebLauncherSearch, AKeyEndsItAndIsConsumed) {
  // Pages 0x100 to 0x300 searched; the 4 that ended it does not start an
  // overwrite, so "+" counts byte 0 of the page reached.
  ZebRun t(kFindCoffee + "<F5><poll:4>4+");
  t.dir.write("d.bin", placed(0x10000, {}));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(top_address(t.rig), "00000300");
  EXPECT_EQ(changes(placed(0x10000, {}), t.dir.read("d.bin")), "300:0>1 ");
}

// ---- the progress box and a file that shrinks ---------------------------------

// The headless backend, with a hook that looks at the console at every key
// poll; frames can be made never due, so that a long walk may leave every
// page undrawn but the one it stops on.
class PollHookTerminal : public kit::HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  kit::InputEvent poll_input(const kit::ScreenView& console) override {
    if (hook) hook(console);
    return HeadlessTerminal::poll_input(console);
  }
  bool frame_due(const kit::ScreenView&) override { return frames; }
  std::function<void(const kit::ScreenView&)> hook;
  bool frames = true;
};

struct HookedRun {
  TempDir dir;
  PollHookTerminal term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  explicit HookedRun(std::string_view keys) { term.add_script(keys); }
  void run_until_keys_end() { EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted); }
};

std::string lines_of(const kit::ScreenView& con, int top, int bottom) {
  std::string out;
  for (int y = top; y <= bottom; ++y) {
    if (y > top) out += '\n';
    out += rtrim(kit::screen_line(con, y));
  }
  return out;
}

// Lines 4 to 9 while the page from 0x200 is searched: the box over lines 5
// to 8, the offset at (7, 6) after the label.
constexpr std::string_view kProgressBox = R"(
|┌─FILE:d.bin───────────────────────────────────────────────────────────────────┐
|│ ア┌────────────────────────────────────────────────────────────────────┐EF　 │
|│ 00│ 検索中です－00000200　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00│ 　　　　　　　　　　　　　　　　　　　　　　　　　　　　　　　　　 │..　 │
|│ 00└────────────────────────────────────────────────────────────────────┘..　 │
|│ 00000030 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................　 │
)";

TEST(ZebLauncherSearch, ShowsTheOffsetOfThePageBeingSearched) {
  HookedRun t(kFindCoffee + "<F5>");
  t.dir.write("d.bin", placed(0x10000, {}));
  std::string seen;
  const std::string progress = "検索中です－00000200";
  t.term.hook = [&](const kit::ScreenView& con) {
    if (seen.empty() && kit::screen_line(con, 6).find(progress) != std::string::npos) seen = lines_of(con, 4, 9);
  };
  t.run_until_keys_end();
  EXPECT_EQ(seen, fenced(kProgressBox));
}

// In English the label takes the same cells: the offset stands where it stood.
TEST(ZebLauncherSearch, ShowsTheOffsetInEnglish) {
  kit::test::EnglishScreens english("zeb");
  HookedRun t(kFindCoffee + "<F5>");
  t.dir.write("d.bin", placed(0x10000, {}));
  std::string seen;
  t.term.hook = [&](const kit::ScreenView& con) {
    if (seen.empty() && kit::screen_line(con, 6).find("Finding at: 00000200") != std::string::npos)
      seen = lines_of(con, 4, 9);
  };
  t.run_until_keys_end();
  std::string box = fenced(kProgressBox);
  box.replace(box.find("検索中です－"), std::string_view("検索中です－").size(), "Finding at: ");
  box.replace(box.find("│ ア┌"), std::string_view("│ ア┌").size(), "│ Ad┌");
  EXPECT_EQ(seen, box);
}

// The tops of the pages shown at the key tests of a run of F1 and F4 (the
// polls while the dialog covers line 6 show no top).
std::vector<std::string> tops_seen_by_f4(bool frames) {
  HookedRun t(kFindCoffee + "<F4>");
  t.dir.write("d.bin", placed(0x2000, {{0x534, kCoffee}}));
  t.term.frames = frames;
  std::vector<std::string> tops;
  t.term.hook = [&](const kit::ScreenView& con) {
    const std::string top = kit::screen_line(con, 6).substr(4, 8);
    if (top.find_first_not_of("0123456789ABCDEF") != std::string::npos) return;
    if (tops.empty() || tops.back() != top) tops.push_back(top);
  };
  t.run_until_keys_end();
  EXPECT_EQ(kit::screen_line(t.con, 6).substr(4, 8), "00000500");
  return tops;
}

TEST(ZebMoveSearch, DrawsEveryPageAFrameWouldShow) {
  EXPECT_EQ(tops_seen_by_f4(true),
            (std::vector<std::string>{"00000000", "00000100", "00000200", "00000300", "00000400"}));
}

TEST(ZebMoveSearch, PassesPagesNoFrameWouldShow) {
  EXPECT_EQ(tops_seen_by_f4(false), (std::vector<std::string>{"00000000"}));
}

TEST(ZebMoveSearch, PassingPagesWithoutFramesEndsAsDrawingEveryPage) {
  const std::string file = placed(0x2000, {{0x1234, kCoffee}, {0x1300, kCoffee}});
  const std::string keys = kFindCoffee + "<Down><Down><F4>";
  ZebRun drawn(keys);
  drawn.dir.write("d.bin", file);
  drawn.run_until_keys_end({"d.bin"});

  HookedRun passed(keys);
  passed.dir.write("d.bin", file);
  passed.term.frames = false;
  passed.run_until_keys_end();

  EXPECT_EQ(kit::screen_text(passed.con), drawn.rig.text());
  EXPECT_EQ(kit::screen_attrs(passed.con), drawn.rig.attrs());
  EXPECT_EQ(passed.con.cursor_position(), drawn.rig.con.cursor_position());
  EXPECT_EQ(kit::screen_line(passed.con, 6).substr(4, 8), "00001220");
}

TEST(ZebLauncherSearch, AFileThatShrinksMeanwhileEndsItBeyondTheNewEnd) {
  HookedRun t(kFindCoffee + "<F5>");
  const std::string file = placed(0x300000, {{0x280000, kCoffee}});
  t.dir.write("d.bin", file);
  const std::string path = t.dir.file("d.bin");
  bool cut = false;
  t.term.hook = [&](const kit::ScreenView& con) {
    if (!cut && kit::screen_line(con, 6).find("検索中です－") != std::string::npos) {
      cut = true;
      ASSERT_EQ(truncate(path.c_str(), 0x1000), 0);
    }
  };
  t.run_until_keys_end();
  ASSERT_TRUE(cut);
  // The search ended on a page beyond the new end: placeholders only.
  EXPECT_GE(std::stoul(rtrim(kit::screen_line(t.con, 6)).substr(4, 8), nullptr, 16), 0x1000u);
  EXPECT_NE(kit::screen_line(t.con, 6).find("･･ ･･ ･･"), std::string::npos);
  EXPECT_EQ(t.dir.read("d.bin").size(), 0x1000u);
}

}  // namespace
}  // namespace zeb::test
