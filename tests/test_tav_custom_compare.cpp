// The custom compare mode on the headless backend: the question at a
// differing row and its three choices, the byte editor over both rows, the
// repaired rows written back into both files (compared byte for byte), the
// key poll, help boxes, and files that are read-only, short, empty,
// shrinking or larger than 4 GiB.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "tests/test_tav_repair_support.hpp"

namespace tav::test {
namespace {

// 40 letters; the transaction differs in byte 0x13 ('T' against 'x').
const std::string kMaster = letters(40);
// The offsets must lie inside s, since indexing does not lengthen a string. The result therefore
// has the length of the input, and comparing a file with it checks the file's size as well. s is a
// copy, so the shared constants stay as they are. The cast stores a value such as 0x99 as that one
// byte even where char is signed.
std::string with(std::string s, std::map<size_t, int> changes) {
  for (auto [at, value] : changes) s[at] = static_cast<char>(value);
  return s;
}
// Must stand after kMaster, because constants of one file are initialised in their order. 'T' is
// 0x54 and 'x' is 0x78, so the increase line of the question screen shows 24 under +3.
const std::string kTransaction = with(kMaster, {{0x13, 'x'}});

// The row of byte 0x13 in both files, with the mark and the increase in cell 3. The decrease line
// stays blank because the transaction's byte is the larger one.
const std::string kQuestionScreen = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘
| ■ ■ ■   カスタムコンペアモード  ■ ■ ■
|┌─ マスタファイル：A:\A.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000010 : 51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45 46 QRSTUVWXYZABCDEF  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ トランファイル：A:\B.BIN ───────────────────────────────────────────────────┐
|│ アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI        │
|│ 00000010 : 51 52 53 78 55 56 57 58 59 5A 41 42 43 44 45 46 QRSxUVWXYZABCDEF  │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐
|│ 　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F                   │
|│    不一致           ※                                                        │
|│      増数           24                                                       │
|│      減数                                                                    │
|└──────────────────────────────────────────────────────────────────────────────┘
|┌──────────────────────────────────────────────────────────────────────────────┐
|│                                                                              │
|│ このアドレスには不一致があります。  修正しますか？                           │
|│ す　る        しない         中　止                                          │
|│                                                                              │
|│ コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

TEST(CustomCompare, StartPromptAfterBothFilesAreChosen) {
  // The script stops short of the start key, so the run ends while the prompt still waits. The
  // tests here read the screen at the point where their keys run out.
  ModeRun r(kMaster, kTransaction, kOpenCustom + kChooseFiles);
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(4)), " ■ ■ ■   カスタムコンペアモード  ■ ■ ■");
  EXPECT_EQ(rtrim(r.rig.line(13)), "┌─ １６進数比較増減 ───────────────────────────────────────────────────────────┐");
  EXPECT_EQ(rtrim(r.rig.line(21)), "│ 何かキーを押すとコンペアを開始します。                                       │");
  // The ESC hint that fills this line during the walk is not there yet.
  EXPECT_EQ(rtrim(r.rig.line(24)), "│                                                                              │");
  EXPECT_EQ(rtrim(r.rig.line(25)), "└──────────────────────────────────────────────────────────────────────────────┘");
}

// The first row is equal in both files and is passed without a question, so the walk stops at row
// 0x10.
TEST(CustomCompare, QuestionAtTheDifferingRowWithRepairHighlighted) {
  ModeRun r(kMaster, kTransaction, kOpenCustom + kChooseFiles + "s");
  r.run_until_keys_end();
  EXPECT_EQ(screen(r.rig), fenced(kQuestionScreen));
  std::vector<std::string> attrs = split_lines(r.rig.attrs());
  // An attribute line has one character per column and counts from 0, while screen lines count
  // from 1. The 69 characters from index 2 are columns 3 to 71, from the address heading to the
  // end of KANJI.
  for (int y : {6, 10}) EXPECT_EQ(attrs[y - 1].substr(2, 69), std::string(69, '1')) << "line " << y;
  EXPECT_EQ(attrs[13].substr(2, 58), std::string(58, '1'));
  for (int y : {7, 11, 15, 16, 17, 21, 24}) EXPECT_EQ(attrs[y - 1], std::string(80, '.')) << "line " << y;
  EXPECT_EQ(reverse_columns(r.rig, 22), "3-8");
}

struct ChoiceCase {
  // Typed while the question is shown, right after the start key.
  std::string keys;
  std::string reversed;  // columns of line 22
};
// googletest finds this function by its name and prints the keys in a failure instead of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.keys; }
class CustomChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CustomChoice, MovesOneStepAndNeverWraps) {
  ModeRun r(kMaster, kTransaction, kOpenCustom + kChooseFiles + "s" + GetParam().keys);
  r.run_until_keys_end();
  EXPECT_EQ(reverse_columns(r.rig, 22), GetParam().reversed);
  // The question must still stand: moving the highlight or typing a key without a meaning confirms
  // nothing.
  EXPECT_EQ(rtrim(r.rig.line(21)), "│ このアドレスには不一致があります。  修正しますか？                           │");
}

// The choices take columns 3-8, 17-22 and 32-37, and 6 and 4 act like RIGHT and LEFT. "664" goes
// to the second, the third and back to the second choice. A third RIGHT stays on the last choice,
// LEFT on the first stays there, and in "6x<Tab>q" the keys after 6 do nothing.
INSTANTIATE_TEST_SUITE_P(Cases, CustomChoice,
                         ::testing::Values(ChoiceCase{"<Right>", "17-22"}, ChoiceCase{"6", "17-22"},
                                           ChoiceCase{"<Right><Right>", "32-37"},
                                           ChoiceCase{"<Right><Right><Right>", "32-37"},
                                           ChoiceCase{"66<Left>", "17-22"}, ChoiceCase{"664", "17-22"},
                                           ChoiceCase{"<Left>", "3-8"}, ChoiceCase{"6x<Tab>q", "17-22"}));

// ---- the byte editor -------------------------------------------------------

struct CursorCase {
  std::string keys;  // in the byte editor
  int line;          // of the one reversed cell
  std::string reversed;
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.keys; }
class CustomCursor : public ::testing::TestWithParam<CursorCase> {};

// The <Enter> after the start key accepts the first choice, which opens the editor. The case's
// keys are typed there.
TEST_P(CustomCursor, OneCellReversedOverBothRows) {
  ModeRun r(kMaster, kTransaction, kOpenCustom + kChooseFiles + "s<Enter>" + GetParam().keys);
  r.run_until_keys_end();
  const int other = GetParam().line == 7 ? 11 : 7;
  EXPECT_EQ(reverse_columns(r.rig, GetParam().line), GetParam().reversed);
  EXPECT_EQ(reverse_columns(r.rig, other), "");
  // The editor clears the question and its choices from the box.
  for (int y : {21, 22, 23}) EXPECT_EQ(rtrim(r.rig.line(y)), "│" + std::string(78, ' ') + "│") << "line " << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomCursor,
                         ::testing::Values(CursorCase{"", 7, "14-15"}, CursorCase{"<Right>", 7, "17-18"},
                                           CursorCase{"<Left>", 7, "14-15"}, CursorCase{"<Up>", 7, "14-15"},
                                           CursorCase{"<Down>", 11, "14-15"}, CursorCase{"2", 11, "14-15"},
                                           CursorCase{"<Down><Down>", 11, "14-15"},
                                           CursorCase{"<Down><Up>", 7, "14-15"}, CursorCase{"628", 7, "17-18"},
                                           CursorCase{times(15, "<Right>"), 7, "59-60"},
                                           CursorCase{times(16, "<Right>"), 7, "59-60"},
                                           CursorCase{"<Right><Right><Left>", 7, "17-18"}));

// On a short last row the cursor stops at the row's last byte.
TEST(CustomCompare, CursorStopsAtTheEndOfAShortRow) {
  // Of the 40 bytes, 8 fall into row 0x20, so its last byte is in cell 7 at column 14 + 21 = 35.
  // Ten RIGHT keys are three more than are needed to get there.
  ModeRun r(kMaster, with(kMaster, {{0x25, 'x'}}), kOpenCustom + kChooseFiles + "s<Enter>" + times(10, "<Right>"));
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(7)), "│ 00000020 : 47 48 49 4A 4B 4C 4D 4E                         GHIJKLMN          │");
  EXPECT_EQ(reverse_columns(r.rig, 7), "35-36");
}

TEST(CustomCompare, EntryFieldAndTheNewValue) {
  // The second <Enter> opens the entry for cell 1. The script stops after one digit, so the field
  // is still open when the screen is read.
  ModeRun r(kMaster, kTransaction, kOpenCustom + kChooseFiles + "s<Enter><Right><Enter>4");
  r.run_until_keys_end();
  EXPECT_EQ(rtrim(r.rig.line(22)), "│ 修正後の１６進数を入れて下さい。                                             │");
  EXPECT_EQ(rtrim(r.rig.line(23)), "│ 4                                                                            │");
  // The field is two columns wide, one for each digit of a byte.
  EXPECT_EQ(reverse_columns(r.rig, 23), "3-4");

  // The new value stands reversed in its cell; the text column, marks and
  // increase and decrease lines keep what they showed.
  ModeRun done(kMaster, kTransaction, kOpenCustom + kChooseFiles + "s<Enter><Right><Enter>4a<Enter>");
  done.run_until_keys_end();
  // Cell 1 changes from 52 to 4A, with the typed lower-case digit shown as a capital. The text
  // column still has R, although 4A is the letter J.
  EXPECT_EQ(rtrim(done.rig.line(7)), "│ 00000010 : 51 4A 53 54 55 56 57 58 59 5A 41 42 43 44 45 46 QRSTUVWXYZABCDEF  │");
  EXPECT_EQ(reverse_columns(done.rig, 7), "17-18");
  // The mark remains under cell 3 alone, although byte 1 now differs too.
  EXPECT_EQ(rtrim(done.rig.line(15)), "│    不一致           ※                                                        │");
  for (int y : {21, 22, 23}) EXPECT_EQ(rtrim(done.rig.line(y)), "│" + std::string(78, ' ') + "│") << "line " << y;
  // Once the entry is closed, its reversed field is gone as well.
  EXPECT_EQ(reverse_columns(done.rig, 23), "");
}

// ---- repairs written back ---------------------------------------------------

struct RepairCase {
  // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
  // and underscores.
  std::string name;
  std::string master, transaction;
  std::string keys;  // after the start key
  // Offset and new value of each byte that must differ from the initial file. An empty map demands
  // that the file keeps its content.
  std::map<size_t, int> master_changes, transaction_changes;
};
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }
class CustomRepair : public ::testing::TestWithParam<RepairCase> {};

// Both files after the run, byte for byte; the walk has ended and the menu
// is back at item 5.
TEST_P(CustomRepair, WritesTheRepairedRowsIntoBothFiles) {
  const RepairCase& c = GetParam();
  // The keys must answer every question of the walk. With one answer missing the run would end on
  // a question instead of the menu that is checked below.
  ModeRun r(c.master, c.transaction, kOpenCustom + kChooseFiles + "s" + c.keys);
  r.run_until_keys_end();
  EXPECT_EQ(r.dir.read("A.BIN"), with(c.master, c.master_changes));
  EXPECT_EQ(r.dir.read("B.BIN"), with(c.transaction, c.transaction_changes));
  EXPECT_EQ(screen(r.rig), fenced(kMenuScreen));
  EXPECT_EQ(reverse_columns(r.rig, 22), item_columns(5));
}

// Differences in rows 0x00 and 0x10, so that the walk can ask twice.
const std::string kTwoRows = with(kMaster, {{0x03, 'x'}, {0x13, 'x'}});

// Offsets follow from the row and the cell: in transaction_byte_2 two RIGHT keys and DOWN lead to
// cell 2 of row 0x10, offset 0x12 of the transaction. In last_byte_of_the_file ten RIGHT keys stop
// at cell 7 of row 0x20, which is offset 39. The last <Esc> in a row's keys leaves the editor. In
// short_transaction the transaction ends after 0x13, so cell 5 takes no entry there but does in
// the master. Row 0x20 exists in the master alone, counts as differing and needs the final
// <Right><Enter>.
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomRepair,
    ::testing::Values(
        RepairCase{"transaction_byte_2", kMaster, kTransaction, "<Enter><Right><Right><Down><Enter>41<Enter><Esc>",
                   {}, {{0x12, 0x41}}},
        RepairCase{"numeric_pad_moves", kMaster, kTransaction, "<Enter>662<Enter>41<Enter><Esc>", {}, {{0x12, 0x41}}},
        RepairCase{"first_byte_of_the_file", kMaster, with(kMaster, {{0, 'x'}}), "<Enter><Enter>78<Enter><Esc>",
                   {{0, 'x'}}, {}},
        RepairCase{"last_byte_of_the_file", kMaster, with(kMaster, {{39, 'x'}}),
                   "<Enter>" + times(10, "<Right>") + "<Enter>78<Enter><Esc>", {{39, 'x'}}, {}},
        RepairCase{"last_byte_of_a_full_row", kMaster, with(kMaster, {{0x1F, 'x'}}),
                   "<Enter>" + times(15, "<Right>") + "<Down><Enter>46<Enter><Esc>", {}, {{0x1F, 0x46}}},
        RepairCase{"both_rows", kMaster, kTransaction,
                   "<Enter><Right><Right><Right><Enter>78<Enter><Down><Enter>99<Enter><Esc>", {{0x13, 'x'}},
                   {{0x13, 0x99}}},
        RepairCase{"empty_entry_is_zero", kMaster, kTransaction, "<Enter><Enter><Enter><Esc>", {{0x10, 0}}, {}},
        RepairCase{"esc_ends_the_entry_with_its_digits", kMaster, kTransaction, "<Enter><Enter>5<Esc><Esc>",
                   {{0x10, 0x05}}, {}},
        RepairCase{"no_digit_keys_ignored", kMaster, kTransaction, "<Enter><Enter>g4z<Tab>1<Enter><Esc>",
                   {{0x10, 0x41}}, {}},
        RepairCase{"third_digit_ignored", kMaster, kTransaction, "<Enter><Enter>417<Enter><Esc>", {{0x10, 0x41}}, {}},
        RepairCase{"editor_left_at_once", kMaster, kTransaction, "<Enter><Esc>", {}, {}},
        RepairCase{"do_not_repair", kMaster, kTransaction, "<Right><Enter>", {}, {}},
        RepairCase{"space_chooses_too", kMaster, kTransaction, "<Right><Space>", {}, {}},
        // "中　止" at the first of two differing rows: the second is not asked.
        RepairCase{"stop", kMaster, kTwoRows, "<Right><Right><Enter>", {}, {}},
        RepairCase{"repair_then_skip", kMaster, kTwoRows, "<Enter><Right><Right><Right><Enter>78<Enter><Esc><Right><Enter>",
                   {{0x03, 'x'}}, {}},
        // A transaction that ends inside row 0x10: its bytes there are
        // repaired, the bytes past its end are not (the entry does not open, so
        // the digits typed there are no entry) and never written, and the file
        // keeps its 20 bytes.
        RepairCase{"short_transaction", kMaster, letters(20),
                   "<Enter><Down><Enter>42<Enter>" + times(5, "<Right>") + "<Enter>99<Up><Enter>61<Enter><Esc>" +
                       "<Right><Enter>",
                   {{0x15, 0x61}}, {{0x10, 0x42}}},
        RepairCase{"empty_transaction", letters(20), "",
                   "<Enter><Down><Enter>99<Up><Enter>61<Enter><Esc><Right><Enter>", {{0, 0x61}}, {}}),
    [](const auto& info) { return info.param.name; });

// ---- the walk ------------------------------------------------------------------

TEST(CustomCompare, IdenticalFilesRunThroughAndAreMarkedWritten) {
  ModeRun r(kMaster, kMaster, kOpenCustom + kChooseFiles + "s");
  // Both stamps are set back an hour after the files are created and before the program runs. A
  // write is then visible even where the file system keeps coarse times.
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(r.dir.file("A.BIN"), old_time);
  std::filesystem::last_write_time(r.dir.file("B.BIN"), old_time);
  r.run_until_keys_end();
  EXPECT_EQ(screen(r.rig), fenced(kMenuScreen));
  EXPECT_EQ(r.dir.read("A.BIN"), kMaster);
  EXPECT_EQ(r.dir.read("B.BIN"), kMaster);
  // The content is the same, so the newer stamp is the sign that the file was written.
  EXPECT_GT(std::filesystem::last_write_time(r.dir.file("A.BIN")), old_time);
  EXPECT_GT(std::filesystem::last_write_time(r.dir.file("B.BIN")), old_time);
}

// A key pauses the walk; ESC then ends it before the differing row.
TEST(CustomCompare, EscInTheKeyPollEndsTheMode) {
  // The difference is in the third row, 0x20, which leaves the walk two equal rows in which its
  // poll can find the p. If ESC did not end the mode, the question would be on the screen instead
  // of the menu.
  ModeRun r(letters(64), with(letters(64), {{0x23, 'x'}}), kOpenCustom + kChooseFiles + "s<ahead>p<Esc>");
  r.run_until_keys_end();
  EXPECT_EQ(screen(r.rig), fenced(kMenuScreen));
  EXPECT_EQ(r.dir.read("A.BIN"), letters(64));
  EXPECT_EQ(r.dir.read("B.BIN"), with(letters(64), {{0x23, 'x'}}));
}

TEST(CustomCompare, HelpBoxesOfTheWalkTheChoiceAndTheEditor) {
  struct HelpCase {
    // With an empty back only the title is checked, and the screen after closing is not compared.
    std::string keys, title, back;  // back: the keys whose screen the box leaves
  };
  const HelpCase cases[] = {
      {"s<ahead>p<Help>", "コンペア中のキー説明", ""},
      {"s<Right><Help>", "カスタムメニュー説明", "s<Right>"},
      {"s<Enter><Down><Help>", "カスタムモード説明", "s<Enter><Down>"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case with a back needs three runs, since a run can be examined only where its script
    // ends: one with the box open, one with it closed by q, and one that never opened it.
    ModeRun r(kMaster, kTransaction, kOpenCustom + kChooseFiles + c.keys);
    r.run_until_keys_end();
    EXPECT_NE(r.rig.line(6).find(c.title), std::string::npos) << r.rig.line(6);
    if (c.back.empty()) continue;
    ModeRun closed(kMaster, kTransaction, kOpenCustom + kChooseFiles + c.keys + "q");
    closed.run_until_keys_end();
    ModeRun before(kMaster, kTransaction, kOpenCustom + kChooseFiles + c.back);
    before.run_until_keys_end();
    // The box covers lines of the mode's screen, so both the text and the attributes must be
    // restored, including the highlighted choice or cell.
    EXPECT_EQ(closed.rig.text(), before.rig.text());
    EXPECT_EQ(closed.rig.attrs(), before.rig.attrs());
  }
}

// ---- files that are not as expected ------------------------------------------

TEST(CustomCompare, ReadOnlyFilesEndTheModeSilently) {
  for (const auto& [read_only, bits_only] : {std::pair{"A.BIN", false}, std::pair{"B.BIN", false},
                                             std::pair{"A.BIN", true}, std::pair{"B.BIN", true}}) {
    SCOPED_TRACE(std::string(read_only) + (bits_only ? " (no write bits only)" : ""));
    // A master that cannot be opened ends the mode before the transaction is asked for, so a
    // single <Enter> is typed. Further keys would go to the menu. The name is turned into a string
    // because comparing two char pointers would compare addresses.
    ModeRun r(kMaster, kTransaction, kOpenCustom + (std::string(read_only) == "A.BIN" ? "<Enter>" : kChooseFiles));
    // Made after r, whose directory holds the file, and therefore destroyed before it.
    Unwritable guard(r.dir.file(read_only), bits_only);
    // The skip returns from the whole test, so the remaining cases are not run either.
    if (!guard.ok()) GTEST_SKIP() << "no way to make a file read-only here";
    r.run_until_keys_end();
    EXPECT_EQ(r.dir.read("A.BIN"), kMaster);
    EXPECT_EQ(r.dir.read("B.BIN"), kTransaction);
    // The plain menu screen leaves no room for a message.
    EXPECT_EQ(screen(r.rig), fenced(kMenuScreen));
    EXPECT_EQ(reverse_columns(r.rig, 22), item_columns(5));
  }
}

// A file that another program shortens during the dialogue: the write-back
// does not lengthen it again, the failure is shown, and a key ends the mode.
TEST(CustomCompare, FileShrinkingWhileOpenIsNeverLengthened) {
  struct ShrinkCase {
    std::string file;
    // Row 0x20 is the one being repaired. 0x28 cuts it in the middle and leaves 8 of its bytes,
    // while 0x20 cuts it off completely.
    uint64_t size;
    std::string message;
  };
  const ShrinkCase cases[] = {
      {"A.BIN", 0x28, "│ マスタファイルに書き込めませんでした。何かキーを押すとメニューに戻ります。   │"},
      {"B.BIN", 0x20, "│ トランファイルに書き込めませんでした。何かキーを押すとメニューに戻ります。   │"},
  };
  const std::string master = letters(64), transaction = with(letters(64), {{0x23, 'x'}});
  for (const ShrinkCase& c : cases) {
    SCOPED_TRACE(c.file);
    // The entry changes the master's byte 0x20 alone. The case for B.BIN still expects a failure,
    // because the transaction's row is written back too.
    HookedModeRun r(master, transaction, kOpenCustom + kChooseFiles + "s<Enter><Enter>41<Enter><Esc>");
    // The file must shrink after the row was read and edited but before the ESC that writes it
    // back.
    r.before_keys("<Esc>", [&] { std::filesystem::resize_file(r.dir.file(c.file), c.size); });
    r.run_until_keys_end();
    EXPECT_EQ(r.line(21), c.message);
    EXPECT_EQ(file_size(r.dir.file(c.file)), static_cast<int64_t>(c.size));
    // The bytes inside the shortened master are the repaired row's.
    if (c.file == "A.BIN") EXPECT_EQ(r.dir.read("A.BIN"), with(master.substr(0, 0x28), {{0x20, 0x41}}));
    else EXPECT_EQ(r.dir.read("B.BIN"), transaction.substr(0, 0x20));
  }
  HookedModeRun back(master, transaction, kOpenCustom + kChooseFiles + "s<Enter><Enter>41<Enter><Esc>q");
  // The hook is given all keys that are still to come, so the q that answers the message belongs
  // to it.
  back.before_keys("<Esc>q", [&] { std::filesystem::resize_file(back.dir.file("A.BIN"), 0x28); });
  back.run_until_keys_end();
  EXPECT_EQ(back.line(22), "│ 通　常    簡　易    前　後    ｼﾞｬｰﾅﾙ     ｶｽﾀﾑ     ｴﾃﾞｨﾀｰ    環　境    終　了 │");
}

// Files of 5 GiB, sparse, that differ past 4 GiB: the row is shown with its
// true offset and repaired there; neither file
// grows. The walk is paused at its next step, where the script ends: the
// rows after the repaired one are equal, so that step passes them up to the
// last row of the block read from the repaired row on (1 MiB further).
TEST(CustomCompare, RowPastFourGibIsRepairedAtItsTrueOffset) {
  LargeFileDir large;
  // The suffix makes the shift a 64-bit one; 5 << 30 does not fit into a 32-bit int.
  const uint64_t size = 5ull << 30;
  // 4 GiB + 0x13, which is cell 3 of its row. An offset cut to 32 bits would be 0x13, a byte
  // inside the file, so the mistake would show as a wrong write and not as an error.
  const uint64_t at = 0x100000013ull;
  const std::string master = large.file("A.BIN"), transaction = large.file("B.BIN");
  SKIP_WITHOUT_SPARSE_FILES(large.path(), size);
  // The files differ in this one byte, so the walk has a single question to ask.
  ASSERT_TRUE(make_sparse_file(master, size, at, 0x11));
  ASSERT_TRUE(make_sparse_file(transaction, size, at, 0x22));
  HookedTerminal term;
  kit::Console con{term};
  kit::DosFs fs(large.path());
  // Three RIGHT keys reach cell 3 of the master, where 22 replaces 11 and makes the rows equal.
  // The p after the editor is left pauses the walk.
  const std::string keys = "<Enter><Right><Right><Right><Enter>22<Enter><Esc><ahead>p";
  term.add_script(kOpenCustom + kChooseFiles + "s" + keys);
  std::string master_row, transaction_row;
  // The action runs when just these keys remain, that is, while the question is shown and before
  // it is answered. The count is of parsed keys, since a name such as <Right> is longer than one
  // character.
  term.at_keys_left = kit::parse_key_script(keys).size();
  term.action = [&] {
    // The rows are copied now because the walk has moved on to another row by the end of the
    // script.
    master_row = rtrim(kit::screen_line(con, 7));
    transaction_row = rtrim(kit::screen_line(con, 11));
  };
  EXPECT_THROW(tav_main(con, fs, {}), kit::ScriptExhausted);
  // The ninth digit takes the blank that stands before the colon in an eight-digit offset.
  EXPECT_EQ(master_row, "│ 100000010: 00 00 00 11 00 00 00 00 00 00 00 00 00 00 00 00 ................  │");
  // 0x22 is the quotation mark and appears as such in the text column, while 0x11 in the master's
  // row is a control byte and appears as a dot.
  EXPECT_EQ(transaction_row, "│ 100000010: 00 00 00 22 00 00 00 00 00 00 00 00 00 00 00 00 ...\"............  │");
  // A block of 0x100000 bytes from 0x100000010 ends before 0x100100010, so its last row starts at
  // 0x100100000. The 14 counts bytes: the frame character takes three in UTF-8, followed by a
  // blank, nine digits and the colon.
  EXPECT_EQ(rtrim(kit::screen_line(con, 7)).substr(0, 14), "│ 100100000:");
  EXPECT_EQ(file_size(master), static_cast<int64_t>(size));
  EXPECT_EQ(file_size(transaction), static_cast<int64_t>(size));
  EXPECT_EQ(byte_at(master, at), 0x22);
  // The transaction had this value from the start and must keep it when its row is written back.
  EXPECT_EQ(byte_at(transaction, at), 0x22);
  EXPECT_EQ(byte_at(master, 0x13), 0);  // the low 32 bits of the offset
}

}  // namespace
}  // namespace tav::test
