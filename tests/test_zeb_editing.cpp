// ZEB's byte editing on the headless backend: after each key script the file
// and "\ZEB.JNL" are compared byte for byte with what they must hold.
#include <gtest/gtest.h>

#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

// One row of the tables below. The keys start with the cursor on offset 0 of the hex side. They
// must not stop after a first hex digit: the ESC added to them would then be swallowed as in
// EscIsSwallowedAfterTheFirstDigit, and the run would not end.
struct EditCase {
  std::string name;
  std::string file;      // before
  std::string keys;      // ESC is added
  std::string expected;  // the file after
  std::string records;   // the journal after the run header and the file line
};
// googletest finds this by argument-dependent lookup and prints the case's name in messages
// instead of a dump of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class ZebEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(ZebEdits, LeaveFileAndJournalExactly) {
  const EditCase& c = GetParam();
  // The added ESC ends the editor, so run() returns its status. Without it the script would run
  // dry, which is what run_until_keys_end is for.
  ZebRun t(c.keys + "<Esc>");
  t.dir.write("d.bin", c.file);
  EXPECT_EQ(t.run({"d.bin"}), 0);
  EXPECT_EQ(t.dir.read("d.bin"), c.expected);
  // The whole journal is compared, not just its end. With empty records the header and the file
  // line must still be there, since they are written whether or not a byte changes.
  EXPECT_EQ(t.journal(), run_header() + file_line("d.bin") + c.records);
}

// Twenty bytes are one full row of 16 and four bytes of the next, so 0x13 is the last offset and
// the cursor can still stand on cells past the end. The length is given because a literal would
// end at its first NUL.
const std::string kZeros20(20, '\0');
// Two full rows, so that a character begun at 0x0F has room to go on at 0x10.
const std::string kZeros32(32, '\0');
// Each byte differs from its neighbours: offset n holds 0x41 + n, so a record's before value shows
// which offset was really read.
const std::string kLetters20 = "ABCDEFGHIJKLMNOPQRST";

// kZeros20 with bytes put at offsets.
std::string zeros_with(std::initializer_list<std::pair<size_t, char>> bytes, size_t size = 20) {
  std::string s(size, '\0');
  // Nothing checks the offsets here; each must be below size.
  for (auto [at, b] : bytes) s[at] = b;
  return s;
}

// The arguments of record() are address, before, after, and whether a blank follows the after
// value; hex edits have the blank. In the trail byte case the character 82 41 gives its 0x41, the
// letter A, as first digit, and 1 completes A1. PastTheEndIgnored goes one row down and four cells
// right, to 0x10 + 4 = 0x14, the first offset the 20 bytes do not have.
INSTANTIATE_TEST_SUITE_P(
    Hex, ZebEdits,
    ::testing::Values(
        EditCase{"TwoDigits", kZeros20, "4a", zeros_with({{0, 0x4A}}), record("00000000", "00", "4A", true)},
        EditCase{"EscIsSwallowedAfterTheFirstDigit", kZeros20, "4<Esc>1", zeros_with({{0, 0x41}}),
                 record("00000000", "00", "41", true)},
        EditCase{"RollUpGivesItsSecondByteSix", kZeros20, "4<PgDn>", zeros_with({{0, 0x46}}),
                 record("00000000", "00", "46", true)},
        EditCase{"F1GivesItsSecondByteB", kZeros20, "4<F1>", zeros_with({{0, 0x4B}}),
                 record("00000000", "00", "4B", true)},
        EditCase{"ArrowsGiveNoDigit", kZeros20, "4<Up><Right>5", zeros_with({{0, 0x45}}),
                 record("00000000", "00", "45", true)},
        EditCase{"NonDigitIgnored", kZeros20, "g", kZeros20, ""},
        EditCase{"TrailByteOfACharacterStartsAnEdit", kZeros20, "<hex:8241>1", zeros_with({{0, '\xA1'}}),
                 record("00000000", "00", "A1", true)},
        EditCase{"TwoBytesInARow", kLetters20, "<Right>ffC0",
                 std::string("A\xFF\xC0") + kLetters20.substr(3),
                 record("00000001", "42", "FF", true) + record("00000002", "43", "C0", true)},
        EditCase{"SameValueStillRecorded", kLetters20, "41", kLetters20, record("00000000", "41", "41", true)},
        EditCase{"PastTheEndIgnored", kLetters20, "<Down>" + times(4, "<Right>") + "41", kLetters20, ""},
        EditCase{"OnARowBeyondTheEndIgnored", kLetters20, "<Down><Down>41", kLetters20, ""}),
    [](const auto& info) { return info.param.name; });

// On the text side one key writes at once. The first byte's record has no blank, the second byte's
// has one. The kana is 82 A0 in Shift-JIS, the charset of a run that sets none. On the last byte,
// 0x10 + 3 = 0x13, only 82 fits: it is written and recorded, and the trail is dropped.
INSTANTIATE_TEST_SUITE_P(
    Ascii, ZebEdits,
    ::testing::Values(
        EditCase{"OneByteWithoutBlank", kZeros20, "<Tab>Z", zeros_with({{0, 'Z'}}),
                 record("00000000", "00", "5A", false)},
        EditCase{"ReturnIsWritten", kZeros20, "<Tab><Enter>", zeros_with({{0, '\r'}}),
                 record("00000000", "00", "0D", false)},
        EditCase{"DoubleByteCharacterTwoRecords", kLetters20, "<Tab>あ",
                 std::string("\x82\xA0") + kLetters20.substr(2),
                 record("00000000", "41", "82", false) + record("00000001", "42", "A0", true)},
        EditCase{"DoubleByteOnTheLastCellOfARow", kZeros32, "<Tab>" + times(15, "<Right>") + "あ",
                 zeros_with({{15, '\x82'}, {16, '\xA0'}}, 32),
                 record("0000000F", "00", "82", false) + record("00000010", "00", "A0", true)},
        EditCase{"DoubleByteOnTheLastByteDropsTheTrail", kZeros20, "<Tab><Down>" + times(3, "<Right>") + "あ",
                 zeros_with({{19, '\x82'}}), record("00000013", "00", "82", false)},
        EditCase{"ShiftHomeWritesBothItsBytes", kZeros20, "<Tab><S-Home>", zeros_with({{0, 0x16}, {1, 0x40}}),
                 record("00000000", "00", "16", false) + record("00000001", "00", "40", true)},
        EditCase{"PastTheEndIgnored", kLetters20, "<Tab><Down>" + times(4, "<Right>") + "Z", kLetters20, ""},
        EditCase{"PlusAndMinusDoNothing", kLetters20, "<Tab>+-", kLetters20, ""}),
    [](const auto& info) { return info.param.name; });

// No case here expects a record: plus and minus change the file without journalling it. They also
// leave the cursor in place, so after one step right, +++- works on offset 1 four times and leaves
// 3 - 1 = 2 there.
INSTANTIATE_TEST_SUITE_P(
    PlusMinus, ZebEdits,
    ::testing::Values(EditCase{"PlusOnFFWraps", zeros_with({{0, '\xFF'}}), "+", kZeros20, ""},
                      EditCase{"MinusOnZeroWraps", kZeros20, "-", zeros_with({{0, '\xFF'}}), ""},
                      EditCase{"RepeatedPlusCountsTheSameByte", kZeros20, "<Right>+++-", zeros_with({{1, 2}}), ""},
                      EditCase{"PlusPastTheEndIgnored", kLetters20, "<Down>" + times(4, "<Right>") + "+", kLetters20,
                               ""}),
    [](const auto& info) { return info.param.name; });

// The text side in UTF-8, EUC-JP and ASCII: a character typed writes its
// bytes in the charset, one record each (the first without the blank), and
// is refused whole where its bytes would run past the file's end or where
// the charset has no form for it.
TEST(ZebCharsetEdits, LeaveFileAndJournalExactly) {
  struct Case {
    const char* name;
    kit::FileCharset charset;
    std::string file, keys, expected, records;
  };
  using kit::FileCharset;
  // The two cases at the end of the file mark the limit for three bytes: from 0x11 they fill 17 to
  // 19 and fit, from 0x12 they would need offset 20 and nothing is written. In the ascii case the
  // refused kana does not move the cursor either, so the z lands on offset 0.
  const Case cases[] = {
      {"utf-8 kana, three bytes", FileCharset::utf8, kLetters20, "<Tab>あ",
       "\xE3\x81\x82" + kLetters20.substr(3),
       record("00000000", "41", "E3", false) + record("00000001", "42", "81", true) +
           record("00000002", "43", "82", true)},
      {"utf-8 ascii, one byte", FileCharset::utf8, kLetters20, "<Tab>z", "z" + kLetters20.substr(1),
       record("00000000", "41", "7A", false)},
      {"utf-8 half-width katakana", FileCharset::utf8, kLetters20, "<Tab>ｱ", "\xEF\xBD\xB1" + kLetters20.substr(3),
       record("00000000", "41", "EF", false) + record("00000001", "42", "BD", true) +
           record("00000002", "43", "B1", true)},
      {"utf-8 across the row's end", FileCharset::utf8, kZeros32, "<Tab>" + times(15, "<Right>") + "あ",
       zeros_with({{15, '\xE3'}, {16, '\x81'}, {17, '\x82'}}, 32),
       record("0000000F", "00", "E3", false) + record("00000010", "00", "81", true) +
           record("00000011", "00", "82", true)},
      {"utf-8 ending on the file's last byte", FileCharset::utf8, kZeros20,
       "<Tab><Down><Right>あ", zeros_with({{17, '\xE3'}, {18, '\x81'}, {19, '\x82'}}),
       record("00000011", "00", "E3", false) + record("00000012", "00", "81", true) +
           record("00000013", "00", "82", true)},
      {"utf-8 past the file's end is refused whole", FileCharset::utf8, kZeros20,
       "<Tab><Down><Right><Right>あ", kZeros20, ""},
      {"utf-8 unassigned code has no form", FileCharset::utf8, kZeros20, "<Tab><hex:8540>", kZeros20, ""},
      {"euc-jp kana, two bytes", FileCharset::euc_jp, kLetters20, "<Tab>あ", "\xA4\xA2" + kLetters20.substr(2),
       record("00000000", "41", "A4", false) + record("00000001", "42", "A2", true)},
      {"euc-jp half-width katakana", FileCharset::euc_jp, kLetters20, "<Tab>ｱ", "\x8E\xB1" + kLetters20.substr(2),
       record("00000000", "41", "8E", false) + record("00000001", "42", "B1", true)},
      {"euc-jp on the last byte is refused", FileCharset::euc_jp, kZeros20, "<Tab><Down>" + times(3, "<Right>") + "あ",
       kZeros20, ""},
      {"ascii refuses a kana", FileCharset::ascii, kLetters20, "<Tab>あz", "z" + kLetters20.substr(1),
       record("00000000", "41", "7A", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new run for each case, because the journal is compared from its first byte and must hold
    // nothing of an earlier case.
    ZebRun t(c.keys + "<Esc>");
    // Must be set before run(); otherwise the kana would be written as Shift-JIS 82 A0.
    t.charset = c.charset;
    t.dir.write("d.bin", c.file);
    EXPECT_EQ(t.run({"d.bin"}), 0);
    EXPECT_EQ(t.dir.read("d.bin"), c.expected);
    EXPECT_EQ(t.journal(), run_header() + file_line("d.bin") + c.records);
  }
}

// After a character of several bytes the row shows it whole, with the mark
// on its last byte, and the cursor is on the cell after it.
TEST(ZebCharsetEdits, UTF8CharacterShowsWhole) {
  // No ESC here: the screen is looked at as it stands when the keys run out.
  ZebRun t("<Tab>あ");
  t.charset = kit::FileCharset::utf8;
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 00000000 E3 81 82 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  あ･DEFGHIJKLMNOP　 │");
  // Text cells start at column 61, one column per byte, so offset 3 is at 64. The kana's two
  // columns and the mark fill the three cells of its bytes.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{64, 6}));
}

TEST(ZebHexEdit, ShowsTheByteAndItsTextAndMovesOn) {
  ZebRun t("4a");
  t.dir.write("d.bin", kZeros20);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 00000000 4A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  J...............　 │");
  // Byte n of a row has its hex digits at column 12 + 3n: the cursor has gone on to byte 1, at 15.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{15, 6}));
}

TEST(ZebHexEdit, FirstDigitShowsWhileTheSecondIsAwaited) {
  ZebRun t("<Right>7");
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  // The typed 7 replaces only the high digit on the screen: 42 shows as 72 until the second digit
  // comes.
  EXPECT_TRUE(t.rig.line(6).starts_with("│ 00000000 41 72 43 ")) << t.rig.line(6);
  // Column 12 + 3 + 1, the low digit of byte 1.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{16, 6}));
  // The file is untouched while the edit is half done.
  EXPECT_EQ(t.dir.read("d.bin"), kLetters20);
}

TEST(ZebHexEdit, LastCellOfTheLastLineScrollsForward) {
  ZebRun t(times(15, "<Down>") + times(15, "<Right>") + "12");
  // Long enough that row 0x100 exists and can scroll in.
  t.dir.write("d.bin", std::string(0x200, 'a'));
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(20)), "│ 000000F0 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 12  aaaaaaaaaaaaaaa.　 │");
  EXPECT_EQ(rtrim(t.rig.line(21)), "│ 00000100 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61  aaaaaaaaaaaaaaaa   │");
  // The cursor has moved to 0x100: the first cell, still on the bottom line, as the rows moved up
  // by one.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{12, 21}));
  EXPECT_EQ(t.dir.read("d.bin")[0xFF], 0x12);
}

TEST(ZebAsciiEdit, DoubleByteCharacterShowsByteByByteUntilRedrawn) {
  ZebRun t("<Tab>あ");
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  // Each text cell shows its byte alone: a lead byte and 0xA0 are dots.
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 00000000 82 A0 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ..CDEFGHIJKLMNOP　 │");
  // Two cells past the first text column, 61: the cursor passes both bytes of the character.
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{63, 6}));
}

TEST(ZebAsciiEdit, DoubleByteCharacterShowsWholeAfterARedraw) {
  // HOME draws the page again, and the row's text is then made from whole characters instead of
  // single bytes.
  ZebRun t("<Tab>い<Home>");
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  EXPECT_EQ(rtrim(t.rig.line(6)), "│ 00000000 82 A2 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  いCDEFGHIJKLMNOP　 │");
}

TEST(ZebPlusMinus, CursorStaysOnTheByte) {
  ZebRun t("<Right>++");
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  EXPECT_TRUE(t.rig.line(6).starts_with("│ 00000000 41 44 43 44 ")) << t.rig.line(6);
  // The text side follows too: 0x42 plus two is 0x44, a D. The two blanks before it tie the match
  // to the start of the text column.
  EXPECT_NE(t.rig.line(6).find("  ADCDEF"), std::string::npos) << t.rig.line(6);
  EXPECT_EQ(t.rig.con.cursor_position(), (kit::Pos{15, 6}));
}

TEST(ZebJournal, EachRunAppendsItsHeader) {
  TempDir dir;
  dir.write("d.bin", kZeros20);
  // The three runs share one directory, so the file and the journal carry over from run to run.
  for (std::string keys : {"11<Esc>", "<Esc>", "<Tab>Q<Esc>"}) {
    kit::test::Rig rig(keys);
    kit::DosFs fs(dir.path());
    EXPECT_EQ(zeb_main(rig.con, fs, {"d.bin"}), 0);
  }
  // A run whose file cannot be opened leaves its header alone.
  {
    kit::test::Rig rig;
    kit::DosFs fs(dir.path());
    // The header is written before the file is opened, so the failed run still adds one.
    EXPECT_THROW(zeb_main(rig.con, fs, {"missing.bin"}), kit::ProgramExit);
  }
  // The third run's before value is 11, the byte the first run left. The second run changes
  // nothing and adds only its header and file line.
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin") + record("00000000", "00", "11", true) +
                                     run_header() + file_line("d.bin") + run_header() + file_line("d.bin") +
                                     record("00000000", "11", "51", false) + run_header());
}

TEST(ZebJournal, RecordsAreThirtySevenAndThirtySixBytes) {
  UpdateJournal j;
  // The writer is given "\n"; the file holds CR LF.
  EXPECT_EQ(j.format_record(0x1234, 0x41, 0x42, AfterForm::with_blank),
            "\xB1\xC4\xDE\xDA\xBD:00001234 \x8F\x43\x90\xB3\x91\x4F:41 \x8F\x43\x90\xB3\x8C\xE3:42 \n");
  TempDir dir;
  ASSERT_TRUE(j.open(dir.file("J")));
  ASSERT_TRUE(j.write_record(0x1234, 0x41, 0x42, AfterForm::with_blank));
  EXPECT_EQ(dir.read("J").size(), 37u);
  // The highest address that fits in eight digits.
  ASSERT_TRUE(j.write_record(0xFFFFFFFF, 0, 0xFF, AfterForm::without_blank));
  EXPECT_EQ(dir.read("J").size(), 37u + 36u);
  // Past 4 GiB the address keeps its true value. A record taken back (under
  // the lock it was written under) leaves the journal as it was before it.
  {
    // The hold spans both the write and the taking back, so no other run can append between them.
    // It ends with this block, which the last check relies on.
    const UpdateJournal::Hold hold(j.shared());
    ASSERT_TRUE(j.write_record(0x13FFFFFF0ull, 0, 0xAB, AfterForm::with_blank));
    EXPECT_TRUE(dir.read("J").ends_with(record("13FFFFFF0", "00", "AB", true)));
    ASSERT_TRUE(j.take_back_record());
    // The record taken back had nine address digits, so 38 bytes had to be cut, not the usual 37.
    EXPECT_EQ(dir.read("J").size(), 37u + 36u);
  }
  // Once the lock was given back, a record is never cut: another run may
  // have appended behind it.
  ASSERT_TRUE(j.write_record(0x10, 0, 0xAB, AfterForm::with_blank));
  EXPECT_FALSE(j.take_back_record());
  // The refused call left the last record in place.
  EXPECT_EQ(dir.read("J").size(), 37u + 36u + 37u);
}

}  // namespace
}  // namespace zeb::test
