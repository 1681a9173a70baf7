// The editor compare mode on the headless backend: the page with its blue
// marks, the transaction row and the difference field, hexadecimal edits
// written back whenever the page is left, paging, the address jump, help,
// and files that are read-only, empty, shrinking or larger than 4 GiB.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "tests/test_tav_repair_support.hpp"

namespace tav::test {
namespace {

// 40 letters; the transaction differs in byte 3 ('x'), byte 17 (0x00) and
// the last byte 39 ('0').
const std::string kMaster = letters(40);
std::string transaction_of_kmaster() {
  std::string t = kMaster;
  t[3] = 'x';
  t[17] = 0;
  t[39] = '0';
  return t;
}

const std::string kStartScreen = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   エディタコンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│  アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI       │
|│  00000000   41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP │
|│  00000010   51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45 46 QRSTUVWXYZABCDEF │
|│  00000020   47 48 49 4A 4B 4C 4D 4E ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ GHIJKLMN         │
|│  00000030   ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  │
|│  00000040   ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  │
|│  00000050   ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  │
|│  00000060   ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  │
|│  00000070   ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･                  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│  アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI       │
|│  00000000   41 42 43 78 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCxEFGHIJKLMNOP │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│                                                                              │
|│  F1:ｱﾄﾞﾚｽ移動        MST:TRN増減：                                           │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘
|)";

// The first bytes of a line, as many as `expected` has.
std::string head(const std::string& line, const std::string& expected) { return line.substr(0, expected.size()); }

std::vector<std::string> attr_lines(const kit::test::Rig& rig) { return split_lines(rig.attrs()); }

// The columns of line y whose attribute is `a`, as "x-x" ranges.
std::string columns_with(const kit::test::Rig& rig, int y, char a) {
  const std::string line = attr_lines(rig)[static_cast<size_t>(y - 1)];
  std::string out;
  for (size_t x = 0; x < line.size(); ++x) {
    if (line[x] != a) continue;
    size_t end = x;
    while (end + 1 < line.size() && line[end + 1] == a) ++end;
    if (!out.empty()) out += ' ';
    out += std::to_string(x + 1) + "-" + std::to_string(end + 1);
    x = end;
  }
  return out;
}

TEST(EditorCompare, StartPageWithTheDifferingBytesInBlue) {
  ModeRun r(kMaster, transaction_of_kmaster(), kOpenEditor + kChooseFiles);
  r.run_until_keys_end();
  EXPECT_EQ(screen(r.rig), fenced(kStartScreen));
  // Only the hexadecimal cells of the differing bytes are blue: byte 3 on
  // line 7, byte 17 (row 2, cell 1) on line 8, byte 39 (row 3, cell 7) on
  // line 9; the text cells and the transaction row stay white.
  EXPECT_EQ(columns_with(r.rig, 7, '4'), "24-25");
  EXPECT_EQ(columns_with(r.rig, 8, '4'), "18-19");
  EXPECT_EQ(columns_with(r.rig, 9, '4'), "36-37");
  for (int y : {10, 11, 12, 13, 14, 18, 22})
    EXPECT_EQ(columns_with(r.rig, y, '4'), "") << "line " << y;
  // The headers in red; the rest of their lines white.
  EXPECT_EQ(columns_with(r.rig, 6, '1'), "3-72");
  EXPECT_EQ(columns_with(r.rig, 17, '1'), "3-72");
  // The cursor on the first digit of byte 0, shown.
  EXPECT_EQ(r.rig.con.cursor_screen(), (kit::Pos{15, 7}));
  EXPECT_TRUE(r.rig.con.cursor_visible());
}

// ---- the difference field --------------------------------------------------

struct DifferenceCase {
  std::string name;
  std::string keys;  // cursor moves from byte 0
  std::string field;  // the three columns after "MST:TRN増減："
};
void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }
class EditorDifference : public ::testing::TestWithParam<DifferenceCase> {};

// Master 41 00 10 10, transaction 40 FF 10: byte 3 lies past the
// transaction's end, byte 4 past the master's.
TEST_P(EditorDifference, ShowsTheSignedDifferenceOfTheByteUnderTheCursor) {
  ModeRun r(bytes({0x41, 0x00, 0x10, 0x10}), bytes({0x40, 0xFF, 0x10}), kOpenEditor + kChooseFiles + GetParam().keys);
  r.run_until_keys_end();
  const std::string expected = "│  F1:ｱﾄﾞﾚｽ移動        MST:TRN増減：" + GetParam().field + " ";
  EXPECT_EQ(head(r.rig.line(22), expected), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorDifference,
                         ::testing::Values(DifferenceCase{"master_larger", "", "+01"},
                                           DifferenceCase{"master_smaller", "<Right>", "-FF"},
                                           DifferenceCase{"equal", "<Right><Right>", "   "},
                                           DifferenceCase{"past_transaction_end", "<Right><Right><Right>", "   "},
                                           DifferenceCase{"past_master_end", "<Right><Right><Right><Right>", "   "},
                                           DifferenceCase{"row_below", "<Down>", "   "}),
                         [](const auto& info) { return info.param.name; });

// ---- edits written back ------------------------------------------------------

struct EditCase {
  std::string name;
  size_t size;        // of the master (letters) and the transaction (its copy)
  std::string keys;   // after the files are chosen; the mode ends with ESC
  std::map<size_t, int> changed;  // master bytes after the run
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
class EditorEdits : public ::testing::TestWithParam<EditCase> {};

// The master file after the run is compared byte for byte with the expected
// bytes; the transaction file is never written.
TEST_P(EditorEdits, WritesTheEditsBackAndNothingElse) {
  const EditCase& c = GetParam();
  const std::string original = letters(c.size);
  ModeRun r(original, original, kOpenEditor + kChooseFiles + c.keys + "<Esc>");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(21)), "│  終了です。　何かキーを押して下さい。                                        │");
  std::string expected = original;
  for (auto [at, value] : c.changed) expected[at] = static_cast<char>(value);
  EXPECT_EQ(r.dir.read("A.BIN"), expected);
  EXPECT_EQ(r.dir.read("B.BIN"), original);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorEdits,
    ::testing::Values(
        EditCase{"first_byte", 40, "41", {{0, 0x41}}},
        EditCase{"lower_case_digits", 40, "ab", {{0, 0xAB}}},
        EditCase{"last_byte_of_the_file", 40, "<Down><Down>" + times(7, "<Right>") + "7F", {{39, 0x7F}}},
        // The short last row: the byte after the end takes no edit, the file
        // keeps its 40 bytes.
        EditCase{"past_the_end_ignored", 40, "<Down><Down>" + times(8, "<Right>") + "55", {}},
        EditCase{"empty_page_ignored", 40, "<PgDn>12", {}},
        // Byte 127, the page's last, written by ROLL UP; byte 128, the next
        // page's first, by ESC.
        EditCase{"last_byte_of_a_page", 200, times(7, "<Down>") + times(15, "<Right>") + "AB<PgDn>CD",
                 {{127, 0xAB}, {128, 0xCD}}},
        EditCase{"written_back_by_roll_down", 300, "<PgDn>12<PgUp>", {{128, 0x12}}},
        EditCase{"written_back_by_f1", 300, "<Down>34<F1>8<Enter>", {{16, 0x34}}},
        // The numeric pad's keys for A to F; RETURN is D.
        EditCase{"numeric_pad_letters", 40, "*+<Right>=<Enter><Right>.,", {{0, 0xAB}, {1, 0xCD}, {2, 0xEF}}},
        // Keys that are no digits do nothing; once a digit is typed, ESC and
        // others wait for the second one.
        EditCase{"no_digit_keys_ignored", 40, "gx <Tab><Del><Ins><Home>12", {{0, 0x12}}},
        EditCase{"first_digit_then_esc", 40, "A<Esc>z7", {{0, 0xA7}}},
        // A special key's second byte is a key of its own: F2 gives 0xED, 'c'.
        EditCase{"second_byte_of_a_special_key", 40, "1<F2>", {{0, 0x1C}}},
        EditCase{"cursor_does_not_advance", 40, "1234", {{0, 0x34}}},
        EditCase{"left_wraps_to_the_row_above", 40, "<Down><Left>99", {{15, 0x99}}},
        EditCase{"right_wraps_to_the_row_below", 40, times(16, "<Right>") + "99", {{16, 0x99}}}),
    [](const auto& info) { return info.param.name; });

// The edited byte is shown white with its new text, even where it still
// differs; the marks come back only when the page is drawn again.
TEST(EditorCompare, AnEditedByteIsShownWhiteWithItsText) {
  ModeRun r(kMaster, transaction_of_kmaster(), kOpenEditor + kChooseFiles + "<Right><Right><Right>45");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(7)), "│  00000000   41 42 43 45 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCEEFGHIJKLMNOP │");
  EXPECT_EQ(columns_with(r.rig, 7, '4'), "");
  EXPECT_EQ(r.rig.con.cursor_screen(), (kit::Pos{24, 7}));
  EXPECT_EQ(rtrim(r.rig.line(22)), "│  F1:ｱﾄﾞﾚｽ移動        MST:TRN増減：-33                                        │");
}

// A byte past the master's end takes no digit: its cell keeps its dots.
TEST(EditorCompare, NoEditPastTheEndOfTheMaster) {
  ModeRun r(kMaster, kMaster, kOpenEditor + kChooseFiles + "<Down><Down>" + times(8, "<Right>") + "55");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(9)), "│  00000020   47 48 49 4A 4B 4C 4D 4E ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ GHIJKLMN         │");
  EXPECT_EQ(r.rig.con.cursor_screen(), (kit::Pos{39, 9}));
}

TEST(EditorCompare, TextCellShowsKanaAndDotsForControlBytes) {
  ModeRun r(kMaster, kMaster, kOpenEditor + kChooseFiles + "B1<Right>07<Right>7F");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(7)), "│  00000000   B1 07 7F 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ｱ..DEFGHIJKLMNOP │");
}

// ---- paging ------------------------------------------------------------------

struct PageCase {
  std::string name;
  size_t size;
  std::string keys;
  std::string first_offset;  // of line 7
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
class EditorPaging : public ::testing::TestWithParam<PageCase> {};

TEST_P(EditorPaging, ShowsThePageAtItsRow) {
  ModeRun r(letters(GetParam().size), letters(GetParam().size), kOpenEditor + kChooseFiles + GetParam().keys);
  r.run_until_keys_end();
  EXPECT_EQ(r.rig.line(7).substr(0, 14), "│  " + GetParam().first_offset + " ");
  // The transaction row is the page's first row again, the cursor on its first byte.
  EXPECT_EQ(r.rig.line(18).substr(0, 14), "│  " + GetParam().first_offset + " ");
  EXPECT_EQ(r.rig.con.cursor_screen(), (kit::Pos{15, 7}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorPaging,
    ::testing::Values(PageCase{"roll_up", 300, "<PgDn>", "00000080"},
                      PageCase{"roll_down_below_row_8_does_nothing", 300, "<PgUp>", "00000000"},
                      PageCase{"short_master_one_empty_page", 40, "<PgDn><PgDn><PgDn>", "00000080"},
                      PageCase{"short_master_back", 40, "<PgDn><PgDn><PgUp>", "00000000"},
                      PageCase{"f1_row_123", 40, "<F1>123<Enter>", "00001230"},
                      PageCase{"f1_empty", 300, "<PgDn><F1><Enter>", "00000000"},
                      PageCase{"f1_esc_at_once", 300, "<PgDn><F1><Esc>", "00000000"},
                      PageCase{"f1_largest", 40, "<F1>FFFFFFF<Enter>", "FFFFFFF0"},
                      PageCase{"f1_eighth_digit_ignored", 40, "<F1>12345678<Enter>", "12345670"},
                      PageCase{"f1_not_hex_ignored", 40, "<F1>1g2<Enter>", "00000120"},
                      PageCase{"f1_then_roll_up", 300, "<F1>5<Enter><PgDn>", "000000D0"},
                      PageCase{"f1_then_roll_up_and_down", 300, "<F1>5<Enter><PgDn><PgUp>", "00000050"}),
    [](const auto& info) { return info.param.name; });

TEST(EditorCompare, AddressPromptWhileTyping) {
  ModeRun r(kMaster, kMaster, kOpenEditor + kChooseFiles + "<F1>12");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(21)), "│  ｱﾄﾞﾚｽを入れて：12                                                           │");
  EXPECT_EQ(columns_with(r.rig, 21, '#'), "19-25");
  EXPECT_TRUE(r.rig.con.cursor_visible());
}

// The transaction row follows the cursor row; LEFT on a row's first byte
// goes to the last byte of the row above, RIGHT on the page's last byte stays.
TEST(EditorCompare, TransactionRowFollowsTheCursorRow) {
  struct Move {
    std::string keys;
    std::string row;  // offset on line 18
    kit::Pos cursor;
  };
  const Move moves[] = {
      {"<Down>", "00000010", {15, 8}},
      {"<Down><Left>", "00000000", {60, 7}},
      {"<Down><Up>", "00000000", {15, 7}},
      {"<Up><Left>", "00000000", {15, 7}},
      {times(7, "<Down>") + times(15, "<Right>") + "<Right><Down>", "00000070", {60, 14}},
      {times(15, "<Right>") + "<Right>", "00000010", {15, 8}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.keys);
    ModeRun r(letters(300), letters(300), kOpenEditor + kChooseFiles + m.keys);
    r.run_until_keys_end();
    EXPECT_EQ(r.rig.line(18).substr(0, 14), "│  " + m.row + " ");
    EXPECT_EQ(r.rig.con.cursor_screen(), m.cursor);
  }
}

TEST(EditorCompare, HelpShowsBoxSixAndKeepsTheCursorOnItsByte) {
  ModeRun r(kMaster, transaction_of_kmaster(), kOpenEditor + kChooseFiles + "<Down><Right><Help>");
  r.run_until_keys_end();
  EXPECT_NE(r.rig.line(6).find("エディタモード説明"), std::string::npos);
  EXPECT_NE(r.rig.line(24).find("─┘"), std::string::npos);
  EXPECT_FALSE(r.rig.con.cursor_visible());

  ModeRun closed(kMaster, transaction_of_kmaster(), kOpenEditor + kChooseFiles + "<Down><Right><Help>q");
  closed.run_until_keys_end();
  ModeRun before(kMaster, transaction_of_kmaster(), kOpenEditor + kChooseFiles + "<Down><Right>");
  before.run_until_keys_end();
  EXPECT_EQ(closed.rig.text(), before.rig.text());
  EXPECT_EQ(closed.rig.attrs(), before.rig.attrs());
  EXPECT_EQ(closed.rig.con.cursor_screen(), (kit::Pos{18, 8}));
  EXPECT_TRUE(closed.rig.con.cursor_visible());
  EXPECT_EQ(closed.rig.con.window(), (kit::Rect{4, 7, 80, 18}));
}

TEST(EditorCompare, EscEndsWithTheClosingLineAndAKeyReturnsToTheMenu) {
  ModeRun r(kMaster, kMaster, kOpenEditor + kChooseFiles + "<Esc>");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(21)), "│  終了です。　何かキーを押して下さい。                                        │");
  EXPECT_EQ(rtrim(r.rig.line(22)), "│                                                                              │");
  EXPECT_FALSE(r.rig.con.cursor_visible());

  ModeRun back(kMaster, kMaster, kOpenEditor + kChooseFiles + "<Esc>q");
  back.run_until_keys_end();
  EXPECT_EQ(screen(back.rig), fenced(kMenuScreen));
  EXPECT_EQ(reverse_columns(back.rig, 22), item_columns(6));
}

// Paging without an edit still writes the page: the time stamp changes.
TEST(EditorCompare, PagingRewritesThePage) {
  ModeRun r(kMaster, kMaster, kOpenEditor + kChooseFiles + "<PgDn>");
  const std::filesystem::file_time_type old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(r.dir.file("A.BIN"), old_time);
  std::filesystem::last_write_time(r.dir.file("B.BIN"), old_time);
  r.run_until_keys_end();
  EXPECT_GT(std::filesystem::last_write_time(r.dir.file("A.BIN")), old_time);
  EXPECT_EQ(std::filesystem::last_write_time(r.dir.file("B.BIN")), old_time);
  EXPECT_EQ(r.dir.read("A.BIN"), kMaster);
}

// ---- files that are not as expected ------------------------------------------

TEST(EditorCompare, ReadOnlyFilesEndTheModeSilently) {
  // The master's open fails at once, before the transaction is chosen.
  for (const auto& [read_only, bits_only] : {std::pair{"A.BIN", false}, std::pair{"B.BIN", false},
                                             std::pair{"A.BIN", true}, std::pair{"B.BIN", true}}) {
    SCOPED_TRACE(std::string(read_only) + (bits_only ? " (no write bits only)" : ""));
    ModeRun r(kMaster, transaction_of_kmaster(), kOpenEditor + (std::string(read_only) == "A.BIN" ? "<Enter>" : kChooseFiles));
    Unwritable guard(r.dir.file(read_only), bits_only);
    if (!guard.ok()) GTEST_SKIP() << "no way to make a file read-only here";
    r.run_until_keys_end();
    EXPECT_EQ(r.dir.read("A.BIN"), kMaster);
    EXPECT_EQ(r.dir.read("B.BIN"), transaction_of_kmaster());
    EXPECT_EQ(screen(r.rig), fenced(kMenuScreen));
    EXPECT_EQ(reverse_columns(r.rig, 22), item_columns(6));
  }
}

TEST(EditorCompare, EmptyTransactionMarksNothingAndIsNotWritten) {
  ModeRun r(kMaster, "", kOpenEditor + kChooseFiles + "<Right>99");
  r.run_until_keys_end();
  for (int y = 7; y <= 18; ++y) EXPECT_EQ(columns_with(r.rig, y, '4'), "") << "line " << y;
  EXPECT_EQ(r.rig.line(18).substr(0, 14), "│  00000000 ");
  EXPECT_NE(r.rig.line(18).find("･･ ･･"), std::string::npos);
  EXPECT_EQ(rtrim(r.rig.line(22)), "│  F1:ｱﾄﾞﾚｽ移動        MST:TRN増減：                                           │");

  ModeRun done(kMaster, "", kOpenEditor + kChooseFiles + "<Right>99<Esc>");
  done.run_until_keys_end();
  std::string expected = kMaster;
  expected[1] = static_cast<char>(0x99);
  EXPECT_EQ(done.dir.read("A.BIN"), expected);
  EXPECT_EQ(done.dir.read("B.BIN"), "");
}

// A master that another program shortens while the page is shown: the
// write-back writes only what lies inside the file, says that it could not
// write the rest, and keeps the page; a second ESC leaves.
TEST(EditorCompare, MasterShrinkingWhileOpenIsNeverLengthened) {
  HookedModeRun r(letters(100), letters(100), kOpenEditor + kChooseFiles + "<Down><Down>41<Esc>");
  r.before_keys("<Esc>", [&] { std::filesystem::resize_file(r.dir.file("A.BIN"), 20); });
  r.run_until_keys_end();
  EXPECT_EQ(r.line(21), "│  マスタファイルに書き込めません。もう一度ESCで修正を捨てて終了します。       │");
  EXPECT_EQ(r.dir.read("A.BIN"), letters(20));
  // The page and its edit are still there.
  EXPECT_EQ(head(r.line(9), "│  00000020   41 48 "), "│  00000020   41 48 ");

  HookedModeRun again(letters(100), letters(100), kOpenEditor + kChooseFiles + "<Down><Down>41<Esc><Esc>");
  again.before_keys("<Esc><Esc>", [&] { std::filesystem::resize_file(again.dir.file("A.BIN"), 20); });
  again.run_until_keys_end();
  EXPECT_EQ(again.line(21), "│  終了です。　何かキーを押して下さい。                                        │");
  EXPECT_EQ(again.dir.read("A.BIN"), letters(20));

  // Paging keys keep the page too, with the shorter message; another key
  // takes the message away.
  HookedModeRun paging(letters(300), letters(300), kOpenEditor + kChooseFiles + "42<PgDn>");
  paging.before_keys("<PgDn>", [&] { std::filesystem::resize_file(paging.dir.file("A.BIN"), 100); });
  paging.run_until_keys_end();
  EXPECT_EQ(paging.line(21), "│  マスタファイルに書き込めません。                                            │");
  EXPECT_EQ(paging.line(7).substr(0, 14), "│  00000000 ");
  EXPECT_EQ(paging.dir.read("A.BIN"), "B" + letters(100).substr(1));
  EXPECT_EQ(paging.con.cursor_screen(), (kit::Pos{15, 7}));
}

// A master of 5 GiB, sparse: the page past 4 GiB is read and written at its
// true offset and shown with it: nine digits in the places of the first two
// of the three blanks before the cells.
TEST(EditorCompare, PagePastFourGibIsWrittenAtItsTrueOffset) {
  LargeFileDir large;
  const uint64_t size = 5ull << 30;
  const uint64_t page = 0x100000070ull;  // row 0x10000007: F1 FFFFFFF, ROLL UP
  const std::string master = large.file("A.BIN"), transaction = large.file("B.BIN");
  SKIP_WITHOUT_SPARSE_FILES(large.path(), size);
  ASSERT_TRUE(make_sparse_file(master, size, page + 5, 'Z'));
  ASSERT_TRUE(make_sparse_file(transaction, size, 0, 0));
  kit::test::Rig rig(kOpenEditor + kChooseFiles + "<F1>FFFFFFF<Enter><PgDn>");
  kit::DosFs fs(large.path());
  EXPECT_THROW(tav_main(rig.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(head(rig.line(7), "│  100000070  00 00 00 00 00 5A 00"), "│  100000070  00 00 00 00 00 5A 00");
  EXPECT_EQ(columns_with(rig, 7, '4'), "30-31");

  kit::test::Rig edit(kOpenEditor + kChooseFiles + "<F1>FFFFFFF<Enter><PgDn>41<Esc>");
  EXPECT_THROW(tav_main(edit.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(file_size(master), static_cast<int64_t>(size));
  EXPECT_EQ(byte_at(master, page), 0x41);
  EXPECT_EQ(byte_at(master, page + 5), 'Z');
  EXPECT_EQ(byte_at(master, 0x70), 0);  // the low 32 bits of the offset
  EXPECT_EQ(file_size(transaction), static_cast<int64_t>(size));

  // F1 takes the eight digits the master's last row (0x13FFFFFF) needs, in
  // a bar of eight columns; a ninth is ignored.
  kit::test::Rig typed(kOpenEditor + kChooseFiles + "<F1>10000007");
  EXPECT_THROW(tav_main(typed.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(columns_with(typed, 21, '#'), "19-26");
  kit::test::Rig jump(kOpenEditor + kChooseFiles + "<F1>100000070<Enter>");
  EXPECT_THROW(tav_main(jump.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(head(jump.line(7), "│  100000070  41 00 00 00 00 5A 00"), "│  100000070  41 00 00 00 00 5A 00");
  EXPECT_EQ(head(jump.line(14), "│  1000000E0  00"), "│  1000000E0  00");
  EXPECT_EQ(head(jump.line(18), "│  100000070  00"), "│  100000070  00");
  // Back to the first page: the eight-digit offsets leave no digit behind.
  kit::test::Rig back(kOpenEditor + kChooseFiles + "<F1>10000007<Enter><F1><Enter>");
  EXPECT_THROW(tav_main(back.con, fs, {}), kit::ScriptExhausted);
  EXPECT_EQ(head(back.line(7), "│  00000000   00"), "│  00000000   00");
  EXPECT_EQ(head(back.line(18), "│  00000000   00"), "│  00000000   00");
}

}  // namespace
}  // namespace tav::test
