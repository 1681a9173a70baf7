// zeb --undo and zeb --write: journals against the file bytes and the journal
// they leave, a scripted write taken back byte for byte, the journal of a
// scripted write next to the screen's, bad input refused with nothing
// changed, and a write killed midway leaving every written byte with its
// record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_zeb_support.hpp"
#include "zeb/journal/journal_reader.hpp"
#include "zeb/script/undo.hpp"
#include "zeb/script/write_script.hpp"

namespace zeb::test {
namespace {

using Captured = kit::test::CapturedFd;

// One scripted run in a directory that is drive A: and the current directory.
struct ScriptRun {
  Captured out, err;
  int status = -1;
  ScriptRun(const TempDir& dir, const std::string& form, const std::vector<std::string>& args, int in = 0) {
    kit::DosFs fs(dir.path());
    status = form == "--undo" ? zeb_undo(args, fs, ScriptStreams{out.fd, err.fd, in})
                              : zeb_write(args, fs, ScriptStreams{out.fd, err.fd, in});
  }
};

std::string rec(std::string_view address, std::string_view before, std::string_view after) {
  return record(address, before, after, true);
}
std::string run_of(std::string_view name, const std::string& records) {
  return run_header() + file_line(name) + records;
}
// What a kill leaves of a line: it without its last n bytes.
std::string without_last(const std::string& line, size_t n) { return line.substr(0, line.size() - n); }

// A journal and the files it describes, against what --undo and --undo --all
// leave: a.bin, b.bin (which no case asks for) and the journal. The undo's
// own run is the expected journal's tail (none when nothing was written).
struct UndoCase {
  std::string name;
  std::string a, b;  // the files as the journal's runs (and later changes) left them
  std::string journal;
  int status;
  std::string a_after;
  std::string undo_run;  // the records of the undo's run
  int status_all;
  std::string a_after_all;
  std::string undo_run_all;
};
void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class ZebUndoTable : public ::testing::TestWithParam<UndoCase> {};

void check_undo(const UndoCase& c, bool all) {
  TempDir dir;
  dir.write("a.bin", c.a);
  dir.write("b.bin", c.b);
  dir.write("ZEB.JNL", c.journal);
  std::vector<std::string> args;
  if (all) args.push_back("--all");
  args.push_back("a.bin");
  ScriptRun r(dir, "--undo", args);
  const int status = all ? c.status_all : c.status;
  const std::string& records = all ? c.undo_run_all : c.undo_run;
  EXPECT_EQ(r.status, status) << r.err.text();
  EXPECT_EQ(dir.read("a.bin"), all ? c.a_after_all : c.a_after);
  EXPECT_EQ(dir.read("b.bin"), c.b);
  // A line the journal's last writer left cut short is ended before the
  // undo's own run.
  const std::string line_end = c.journal.ends_with('\n') ? "" : c.journal.ends_with('\r') ? "\n" : "\r\n";
  EXPECT_EQ(dir.read("ZEB.JNL"), c.journal + (records.empty() ? "" : line_end + run_of("a.bin", records)));
  EXPECT_EQ(r.out.text(), "");
  if (status == 0) EXPECT_EQ(r.err.text(), "");
  else EXPECT_NE(r.err.text(), "");
}

TEST_P(ZebUndoTable, LastRun) { check_undo(GetParam(), false); }
TEST_P(ZebUndoTable, AllRuns) { check_undo(GetParam(), true); }

// A dry run prints what the run would write, changes nothing and ends with
// the run's status.
TEST_P(ZebUndoTable, DryRunChangesNothing) {
  const UndoCase& c = GetParam();
  for (bool all : {false, true}) {
    TempDir dir;
    dir.write("a.bin", c.a);
    dir.write("b.bin", c.b);
    dir.write("ZEB.JNL", c.journal);
    std::vector<std::string> args = {"--dry-run"};
    if (all) args.push_back("--all");
    args.push_back("a.bin");
    ScriptRun r(dir, "--undo", args);
    EXPECT_EQ(r.status, all ? c.status_all : c.status) << (all ? "--all" : "");
    EXPECT_EQ(dir.read("a.bin"), c.a);
    EXPECT_EQ(dir.read("ZEB.JNL"), c.journal);
    // One line per byte: the offset, what the byte holds, what it would get,
    // just as the undo's records say.
    std::string lines;
    for (const std::string& line : split_lines(kit::utf8_from_sjis(all ? c.undo_run_all : c.undo_run))) {
      // "ｱﾄﾞﾚｽ:00000002 修正前:4A 修正後:43 "
      lines += line.substr(line.find(':') + 1, 8) + " " + line.substr(line.find("前:") + 4, 2) + " " +
               line.substr(line.find("後:") + 4, 2) + "\n";
    }
    EXPECT_EQ(r.out.text(), lines) << (all ? "--all" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Journals, ZebUndoTable,
    ::testing::Values(
        UndoCase{"OneRun", "XBYD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "58") + rec("00000002", "43", "59")),  //
                 0, "ABCD", rec("00000002", "59", "43") + rec("00000000", "58", "41"),        //
                 0, "ABCD", rec("00000002", "59", "43") + rec("00000000", "58", "41")},
        UndoCase{"SeveralRunsOfSeveralFiles", "13CD", "2bcd",
                 run_of("a.bin", rec("00000000", "41", "31")) + run_of("b.bin", rec("00000000", "61", "32")) +
                     run_of("a.bin", rec("00000001", "42", "33")) + run_header(),
                 0, "1BCD", rec("00000001", "33", "42"),  //
                 0, "ABCD", rec("00000001", "33", "42") + rec("00000000", "31", "41")},
        // Two zebs at once: each run's header and "FILE:" line stand again
        // above its records when the other wrote in between.
        UndoCase{"InterleavedRunsOfTwoFiles", "135D", "24cd",
                 run_of("a.bin", rec("00000000", "41", "31")) + run_of("b.bin", rec("00000000", "61", "32")) +
                     run_of("a.bin", rec("00000001", "42", "33") + rec("00000002", "43", "35")) +
                     run_of("b.bin", rec("00000001", "62", "34")),
                 0, "1BCD", rec("00000002", "35", "43") + rec("00000001", "33", "42"),  //
                 0, "ABCD", rec("00000002", "35", "43") + rec("00000001", "33", "42") + rec("00000000", "31", "41")},
        // "+" on byte 1 after its overwrite: no record says so.
        UndoCase{"UnreachableByPlus", "145D", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31") + rec("00000001", "42", "33") +
                                     rec("00000002", "43", "35")),
                 1, "14CD", rec("00000002", "35", "43"),  //
                 1, "14CD", rec("00000002", "35", "43")},
        // Another program wrote byte 0 after the first run: the last run
        // goes back whole, --all stops at that byte.
        UndoCase{"UnreachableByAnotherProgram", "Z3CD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31")) + run_of("a.bin", rec("00000001", "42", "33")),  //
                 0, "ZBCD", rec("00000001", "33", "42"),                                                       //
                 1, "ZBCD", rec("00000001", "33", "42")},
        // The program ended between its last record and the byte: the
        // byte still holds its old value and is passed over.
        UndoCase{"ChangesThatNeverReachedTheFile", "1BCD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31") + rec("00000001", "42", "32") +
                                     rec("00000002", "43", "33")),
                 0, "ABCD", rec("00000000", "31", "41"),  //
                 0, "ABCD", rec("00000000", "31", "41")},
        // Only at the run's newest end: further down such a byte stops it.
        UndoCase{"OldValueBelowTheNewestEndStops", "1B3D", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31") + rec("00000001", "42", "32") +
                                     rec("00000002", "43", "33")),
                 1, "1BCD", rec("00000002", "33", "43"),  //
                 1, "1BCD", rec("00000002", "33", "43")},
        UndoCase{"NewestRecordAlreadyChangedTakesNothingBack", "31CD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31") + rec("00000001", "42", "33")),  //
                 1, "31CD", "", 1, "31CD", ""},
        // The file was cut to four bytes after the run.
        UndoCase{"RecordPastTheEndOfAShortenedFile", "AB5D", "abcd",
                 run_of("a.bin", rec("00000005", "46", "36") + rec("00000002", "43", "35")),  //
                 1, "ABCD", rec("00000002", "35", "43"),                                     //
                 1, "ABCD", rec("00000002", "35", "43")},
        UndoCase{"NewestRecordPastTheEnd", "AB5D", "abcd",
                 run_of("a.bin", rec("00000002", "43", "35") + rec("00000005", "46", "36")),  //
                 1, "AB5D", "", 1, "AB5D", ""},
        UndoCase{"SameByteTwiceInARun", "2BCD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31") + rec("00000000", "31", "32")),  //
                 0, "ABCD", rec("00000000", "32", "31") + rec("00000000", "31", "41"),        //
                 0, "ABCD", rec("00000000", "32", "31") + rec("00000000", "31", "41")},
        // A later run that only looked at the file, and one that could not
        // open it, change nothing: the last run that changed it is taken.
        UndoCase{"RunsWithoutRecordsAreSkipped", "1BCD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31")) + run_of("a.bin", "") + run_header(),  //
                 0, "ABCD", rec("00000000", "31", "41"),                                             //
                 0, "ABCD", rec("00000000", "31", "41")},
        // An undo's own run is a run of the file: the next undo takes it back.
        UndoCase{"AnUndoIsTakenBackByTheNext", "ABCD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31")) + run_of("a.bin", rec("00000000", "31", "41")),
                 0, "1BCD", rec("00000000", "41", "31"),  //
                 0, "ABCD", rec("00000000", "41", "31") + rec("00000000", "31", "41")},
        // A write killed in its second batch: the batch's records stand
        // (the last cut short) but none of its bytes was written.
        UndoCase{"RecordCutByAKill", "12CD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31")) +
                     run_of("a.bin", rec("00000001", "42", "32") + rec("00000002", "43", "33") +
                                         without_last(rec("00000003", "44", "34"), 9)),
                 0, "1BCD", rec("00000001", "32", "42"),  //
                 0, "ABCD", rec("00000001", "32", "42") + rec("00000000", "31", "41")},
        // A write killed between a batch's records and its bytes, the batch
        // holding a record whose value stays: the whole unwritten end is
        // passed over, and what was written goes back.
        UndoCase{"UnwrittenEndWithAValueThatStays", std::string("\x11\0\0\0", 4), "abcd",
                 run_of("a.bin", rec("00000000", "00", "11") + rec("00000001", "00", "22") +
                                     rec("00000002", "00", "00") + rec("00000003", "00", "33")),
                 0, std::string(4, '\0'), rec("00000000", "11", "00"),  //
                 0, std::string(4, '\0'), rec("00000000", "11", "00")},
        UndoCase{"CutAfterTheCarriageReturn", "12CD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31")) +
                     run_of("a.bin", rec("00000001", "42", "32") + without_last(rec("00000002", "43", "33"), 1)),
                 0, "1BCD", rec("00000001", "32", "42"),  //
                 0, "ABCD", rec("00000001", "32", "42") + rec("00000000", "31", "41")},
        // The cut line ended by the next run, whose header stands below it;
        // a header cut after its empty line leaves two empty lines, or one
        // at the end.
        UndoCase{"CutLinesEndedByTheNextRun", "123D", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31")) + run_header() + file_line("a.bin") +
                     without_last(rec("00000001", "42", "32"), 20) + "\r\n" + "\r\nZEB Ver\r\n" +
                     run_of("a.bin", rec("00000001", "42", "32")) + "\r\n" + run_of("a.bin", rec("00000002", "43", "33")) +
                     "\r\n",
                 0, "12CD", rec("00000002", "33", "43"),  //
                 0, "ABCD", rec("00000002", "33", "43") + rec("00000001", "32", "42") + rec("00000000", "31", "41")},
        // The same file by other names zeb would have given it here: the
        // selector's DOS path, the name typed with "./", C: by its host path.
        UndoCase{"OtherNamesOfTheFile", "123D", "abcd",
                 run_of("A:\\a.bin", rec("00000000", "41", "31")) + run_of("./a.bin", rec("00000001", "42", "32")) +
                     run_of("b.bin", rec("00000002", "63", "33")) + run_of("A:\\A.BIN", rec("00000002", "43", "33")),
                 0, "12CD", rec("00000002", "33", "43"),  //
                 0, "ABCD", rec("00000002", "33", "43") + rec("00000001", "32", "42") + rec("00000000", "31", "41")},
        UndoCase{"AddressesBeyondEightDigitsAreRead", "1BCD", "abcd",
                 run_of("a.bin", rec("00000000", "41", "31") + rec("100000000", "00", "31")),  //
                 1, "1BCD", "", 1, "1BCD", ""}),
    [](const auto& info) { return info.param.name; });

// Journals that zeb did not write, or not so: status 2 and nothing changed,
// whatever the file holds.
struct BadJournal {
  std::string name;
  std::string journal;
};
void PrintTo(const BadJournal& c, std::ostream* os) { *os << c.name; }

class ZebUndoBadJournal : public ::testing::TestWithParam<BadJournal> {};

TEST_P(ZebUndoBadJournal, RefusedWithNothingChanged) {
  const BadJournal& c = GetParam();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"a.bin"}, {"--all", "a.bin"},
                                               {"--dry-run", "a.bin"}}) {
    TempDir dir;
    dir.write("a.bin", "1BCD");
    dir.write("ZEB.JNL", c.journal);
    ScriptRun r(dir, "--undo", args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(dir.read("a.bin"), "1BCD");
    EXPECT_EQ(dir.read("ZEB.JNL"), c.journal);
    EXPECT_EQ(r.out.text(), "");
    EXPECT_NE(r.err.text().find("ZEB.JNL"), std::string::npos) << r.err.text();
  }
}

const std::string kGood = run_of("a.bin", rec("00000000", "41", "31"));

INSTANTIATE_TEST_SUITE_P(
    Journals, ZebUndoBadJournal,
    ::testing::Values(
        BadJournal{"NotZebs", "hello\r\nworld\r\n"},
        BadJournal{"Binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)},
        BadJournal{"TitleWithoutItsEmptyLine", "ZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:a.bin\r\n"},
        BadJournal{"LineEndsWithoutCr", "\nZEB Version 4.5 UPDATE-JOURNAL\nFILE:a.bin\n"},
        BadJournal{"AddressOfSevenDigits", run_of("a.bin", rec("0000000", "41", "31"))},
        BadJournal{"LowerCaseDigits", run_of("a.bin", rec("0000000a", "41", "31"))},
        BadJournal{"ThreeDigitByte", run_of("a.bin", rec("00000000", "41", "311"))},
        BadJournal{"RecordInUtf8", kGood + "\xef\xbd\xb1\xef\xbe\x84:00000000 x\r\n"},
        BadJournal{"RecordWithoutFileLine", run_header() + rec("00000000", "41", "31")},
        BadJournal{"TwoFileLines", run_of("a.bin", file_line("a.bin") + rec("00000000", "41", "31"))},
        // A line that is not zeb's stands for a line cut short only where
        // the end of the file or a run header's empty line follows it.
        BadJournal{"BadLineBeforeARecord", kGood + "x\r\n" + rec("00000001", "42", "32")},
        BadJournal{"BadLineBeforeATitle", kGood + "x\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:a.bin\r\n"},
        BadJournal{"TwoBadLines", kGood + "x\r\ny\r\n" + kGood},
        BadJournal{"CutFirstLine", "\x82\xa0"},
        BadJournal{"CtrlZInTheMiddle", kGood + "\x1a" + kGood},
        BadJournal{"ALineTooLong",
                   kGood + "\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:" + std::string(70000, 'x') + "\r\n"}),
    [](const auto& info) { return info.param.name; });

// Trouble before anything is read or written: status 2, file and journal
// as they were.
struct Trouble {
  std::string name;
  std::vector<std::string> args;
};
void PrintTo(const Trouble& c, std::ostream* os) { *os << c.name; }

class ZebUndoTrouble : public ::testing::TestWithParam<Trouble> {};

TEST_P(ZebUndoTrouble, StatusTwoAndNothingChanged) {
  const Trouble& c = GetParam();
  TempDir dir;
  dir.write("a.bin", "1BCD");
  dir.write("ro.bin", "1BCD");
  chmod(dir.file("ro.bin").c_str(), 0444);
  dir.write("b.bin", "1BCD");
  mkfifo(dir.file("fifo").c_str(), 0644);
  const std::string journal = kGood + run_of("ro.bin", rec("00000000", "41", "31"));
  dir.write("ZEB.JNL", journal);
  ScriptRun r(dir, "--undo", c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.text(), "");
  EXPECT_EQ(dir.read("a.bin"), "1BCD");
  EXPECT_EQ(dir.read("ro.bin"), "1BCD");
  EXPECT_EQ(dir.read("ZEB.JNL"), journal);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ZebUndoTrouble,
    ::testing::Values(Trouble{"NoFile", {}}, Trouble{"TwoFiles", {"a.bin", "b.bin"}},
                      Trouble{"UnknownOption", {"--everything", "a.bin"}},
                      Trouble{"ValueForAnOptionWithout", {"--all=yes", "a.bin"}},
                      Trouble{"MissingFile", {"gone.bin"}},
                      Trouble{"ReadOnlyFile", {"ro.bin"}},
                      Trouble{"Fifo", {"fifo"}},
                      Trouble{"FifoAsJournal", {"--journal", "fifo", "a.bin"}},
                      Trouble{"MissingJournal", {"--journal=none.jnl", "a.bin"}},
                      Trouble{"JournalIsTheFile", {"--journal", "a.bin", "a.bin"}},
                      Trouble{"NoChangeOfTheFileRecorded", {"b.bin"}}),
    [](const auto& info) { return info.param.name; });

// ---- zeb --write ---------------------------------------------------------------

// Each form of --write, then --undo: the file is back byte for byte and the
// journal holds both runs, the undo's records the write's turned round.
struct WriteCase {
  std::string name;
  std::vector<std::string> args;  // FILE w.bin is added
  std::string after;              // w.bin after the write
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ZebWriteThenUndo : public ::testing::TestWithParam<WriteCase> {};

const std::string kWriteFile = "0123456789abcdef0123456789abcdef";  // 32 bytes

TEST_P(ZebWriteThenUndo, GivesTheFileBackByteForByte) {
  const WriteCase& c = GetParam();
  TempDir dir;
  dir.write("w.bin", kWriteFile);
  std::vector<std::string> args = c.args;
  args.push_back("w.bin");
  ScriptRun w(dir, "--write", args);
  ASSERT_EQ(w.status, 0) << w.err.text();
  EXPECT_EQ(w.err.text() + w.out.text(), "");
  EXPECT_EQ(dir.read("w.bin"), c.after);
  const std::string written = dir.read("ZEB.JNL");
  std::vector<JournalRun> runs;
  std::string error;
  ASSERT_TRUE(read_update_journal(dir.file("ZEB.JNL"), [](std::string_view) { return true; }, runs, error)) << error;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].file_name, "w.bin");

  ScriptRun u(dir, "--undo", {"w.bin"});
  EXPECT_EQ(u.status, 0) << u.err.text();
  EXPECT_EQ(dir.read("w.bin"), kWriteFile);
  ASSERT_TRUE(read_update_journal(dir.file("ZEB.JNL"), [](std::string_view) { return true; }, runs, error)) << error;
  if (c.after == kWriteFile) {
    // Records whose value stays are passed over: nothing to take back, and
    // no run of the undo's.
    EXPECT_EQ(dir.read("ZEB.JNL"), written);
    return;
  }
  ASSERT_EQ(runs.size(), 2u);
  std::vector<ByteChange> turned;
  for (auto c2 = runs[0].changes.rbegin(); c2 != runs[0].changes.rend(); ++c2)
    turned.push_back(ByteChange{c2->offset, c2->after, c2->before});
  EXPECT_EQ(runs[1].changes, turned);
  EXPECT_TRUE(dir.read("ZEB.JNL").starts_with(written));

  // And the next undo takes the undo back.
  ScriptRun again(dir, "--undo", {"w.bin"});
  EXPECT_EQ(again.status, 0) << again.err.text();
  EXPECT_EQ(dir.read("w.bin"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ZebWriteThenUndo,
    ::testing::Values(
        WriteCase{"HexBytes", {"0x1F", "4A"}, kWriteFile.substr(0, 31) + "J"},
        WriteCase{"SeveralArguments", {"2", "4A", "00", "ff"},
                  "01J" + std::string(1, '\0') + "\xff" + kWriteFile.substr(5)},
        WriteCase{"PairsInOneArgument", {"0x10", "4a00FF"},
                  kWriteFile.substr(0, 16) + "J" + std::string(1, '\0') + "\xff" + kWriteFile.substr(19)},
        WriteCase{"SameValueStillRecorded", {"0", "30"}, kWriteFile},
        WriteCase{"TextAsShiftJis", {"4", "--text", "日本ｱ"}, "0123\x93\xfa\x96\x7b\xb1" + kWriteFile.substr(9)},
        WriteCase{"TextWithEquals", {"--text=AB", "30"}, kWriteFile.substr(0, 30) + "AB"},
        WriteCase{"TextAsUtf8", {"4", "--encoding", "utf-8", "--text", "日ｱ"},
                  "0123\xE6\x97\xA5\xEF\xBD\xB1" + kWriteFile.substr(10)},
        WriteCase{"TextAsEucJp", {"4", "--encoding=EUC-JP", "--text", "日ｱ纊"},
                  "0123\xC6\xFC\x8E\xB1\x8F\xD4\xE3" + kWriteFile.substr(11)},
        WriteCase{"DashDashEndsTheOptions", {"--", "0", "41"}, "A" + kWriteFile.substr(1)},
        WriteCase{"ToTheLastByte", {"31", "--text", "Z"}, kWriteFile.substr(0, 31) + "Z"},
        WriteCase{"OptionsAfterTheOperands", {"0x1E", "--text", "Z", "--journal=ZEB.JNL"},
                  kWriteFile.substr(0, 30) + "Zf"}),
    [](const auto& info) { return info.param.name; });

// zeb --write OFFSET - FILE: the hex digits from standard input, white space
// passed over, from a regular file (read once first: a mistake changes
// nothing) and from a pipe (written as they come: a mistake stops the
// writing there, the bytes before it written with their records).
std::string hex2(char c) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(c));
  return text;
}

struct InputCase {
  std::string name;
  std::string input;
  int status;
  std::string from_file;  // w.bin afterwards, standard input a regular file
  std::string from_pipe;  // w.bin afterwards, standard input a pipe
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class ZebWriteFromInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ZebWriteFromInput, TakesTheHexDigitsOfStandardInput) {
  const InputCase& c = GetParam();
  for (bool pipe_in : {false, true}) {
    TempDir dir;
    dir.write("w.bin", kWriteFile);
    int in = -1;
    if (pipe_in) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      ASSERT_EQ(::write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
      ::close(fds[1]);
      in = fds[0];
    } else {
      dir.write("in.txt", c.input);
      in = ::open(dir.file("in.txt").c_str(), O_RDONLY);
    }
    ScriptRun w(dir, "--write", {"2", "-", "w.bin"}, in);
    ::close(in);
    const std::string& after = pipe_in ? c.from_pipe : c.from_file;
    EXPECT_EQ(w.status, c.status) << (pipe_in ? "pipe: " : "file: ") << w.err.text();
    EXPECT_EQ(dir.read("w.bin"), after) << (pipe_in ? "pipe" : "file");
    // Each byte written has its record, and only those.
    std::string records;
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] != kWriteFile[i]) {
        char address[24];
        std::snprintf(address, sizeof address, "%08zX", i);
        records += rec(address, hex2(kWriteFile[i]), hex2(after[i]));
      }
    if (records.empty()) EXPECT_FALSE(dir.exists("ZEB.JNL")) << (pipe_in ? "pipe" : "file");
    else EXPECT_EQ(dir.read("ZEB.JNL"), run_of("w.bin", records)) << (pipe_in ? "pipe" : "file");
  }
}

const std::string kJ00FF = "01J" + std::string(1, '\0') + "\xff" + kWriteFile.substr(5);
INSTANTIATE_TEST_SUITE_P(
    Inputs, ZebWriteFromInput,
    ::testing::Values(InputCase{"DigitsAndWhiteSpace", "4a 00\r\nF\tf\n", 0, kJ00FF, kJ00FF},
                      InputCase{"NotAHexDigit", "4a00 zz", 2, kWriteFile, "01J" + std::string(1, '\0') + kWriteFile.substr(4)},
                      InputCase{"OddNumberOfDigits", "4a0", 2, kWriteFile, "01J" + kWriteFile.substr(3)},
                      InputCase{"Nothing", " \n", 2, kWriteFile, kWriteFile},
                      InputCase{"PastTheEnd", std::string(62, '4') + "4142", 2, kWriteFile,
                                "01" + std::string(30, 'D')}),
    [](const auto& info) { return info.param.name; });

// A megabyte of hex digits through a pipe, as `xxd -p` gives them: written
// whole, and taken back whole.
TEST(ZebWriteFromInput, AMegabyteThroughAPipe) {
  constexpr size_t kBytes = 1 << 20;
  TempDir dir;
  std::string original(kBytes, '\0'), bytes(kBytes, '\0');
  for (size_t i = 0; i < kBytes; ++i) {
    original[i] = static_cast<char>(i * 7);
    bytes[i] = static_cast<char>(i * 13 + 1);
  }
  dir.write("w.bin", original);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread feeder([&] {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < kBytes; ++i) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      text += kDigits[b >> 4];
      text += kDigits[b & 0x0F];
      if (i % 30 == 29) text += '\n';
    }
    for (size_t done = 0; done < text.size();) {
      const ssize_t put = ::write(fds[1], text.data() + done, text.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::close(fds[1]);
  });
  ScriptRun w(dir, "--write", {"0", "-", "w.bin"}, fds[0]);
  feeder.join();
  ::close(fds[0]);
  ASSERT_EQ(w.status, 0) << w.err.text();
  EXPECT_TRUE(dir.read("w.bin") == bytes);
  ScriptRun u(dir, "--undo", {"w.bin"});
  EXPECT_EQ(u.status, 0) << u.err.text();
  EXPECT_TRUE(dir.read("w.bin") == original);
}

// What --write journals is what the screen's HEX-side overwrite journals.
TEST(ZebWrite, JournalsAsTheHexOverwriteDoes) {
  ZebRun t("<Right><Right>4aff<Esc>");
  t.dir.write("d.bin", kWriteFile);
  ASSERT_EQ(t.run({"d.bin"}), 0);
  TempDir dir;
  dir.write("d.bin", kWriteFile);
  ScriptRun w(dir, "--write", {"2", "4A", "FF", "d.bin"});
  ASSERT_EQ(w.status, 0) << w.err.text();
  EXPECT_EQ(dir.read("ZEB.JNL"), t.journal());
  EXPECT_EQ(dir.read("d.bin"), t.dir.read("d.bin"));
}

// A file outside drive A: is named in the journal by the drive that holds
// it, as zeb names it, and --undo finds it by its host path.
TEST(ZebWrite, FileOutsideDriveAIsNamedByItsDrive) {
  TempDir dir, other;
  other.write("o.bin", "ABCD");
  ScriptRun w(dir, "--write", {"1", "5A", other.file("o.bin")});
  ASSERT_EQ(w.status, 0) << w.err.text();
  const std::string journal = dir.read("ZEB.JNL");
  EXPECT_TRUE(journal.starts_with(run_header() + "FILE:C:\\")) << journal;
  EXPECT_TRUE(journal.ends_with("\\o.bin\r\n" + rec("00000001", "42", "5A"))) << journal;
  ScriptRun u(dir, "--undo", {other.file("o.bin")});
  EXPECT_EQ(u.status, 0) << u.err.text();
  EXPECT_EQ(other.read("o.bin"), "ABCD");
}

class ZebWriteTrouble : public ::testing::TestWithParam<Trouble> {};

// Bad input: a message, status 2, the file and the journal untouched (the
// journal not even created).
TEST_P(ZebWriteTrouble, StatusTwoAndNothingWritten) {
  const Trouble& c = GetParam();
  TempDir dir;
  dir.write("w.bin", kWriteFile);
  dir.write("ro.bin", kWriteFile);
  chmod(dir.file("ro.bin").c_str(), 0444);
  mkfifo(dir.file("fifo").c_str(), 0644);
  std::filesystem::create_directory(dir.file("sub"));
  ScriptRun r(dir, "--write", c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.text(), "");
  EXPECT_EQ(r.out.text(), "");
  EXPECT_EQ(dir.read("w.bin"), kWriteFile);
  EXPECT_EQ(dir.read("ro.bin"), kWriteFile);
  EXPECT_FALSE(dir.exists("ZEB.JNL"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ZebWriteTrouble,
    ::testing::Values(
        Trouble{"OddHexDigits", {"0", "4A0", "w.bin"}},
        Trouble{"OneDigit", {"0", "4", "w.bin"}},
        Trouble{"EmptyHex", {"0", "", "w.bin"}},
        Trouble{"NotHex", {"0", "4G", "w.bin"}},
        Trouble{"HexWithPrefix", {"0", "0x4A", "w.bin"}},
        Trouble{"OneBadArgumentAmongGoodOnes", {"0", "41", "42", "4", "w.bin"}},
        Trouble{"NoBytes", {"0", "w.bin"}},
        Trouble{"EmptyText", {"0", "--text", "", "w.bin"}},
        Trouble{"TextWithoutShiftJisForm", {"0", "--text", "A\xF0\x9F\x98\x80", "w.bin"}},
        Trouble{"TextAndHex", {"0", "--text", "A", "41", "w.bin"}},
        Trouble{"TextWithoutAnAsciiForm", {"0", "--encoding", "ascii", "--text", "A\xC3\xA9", "w.bin"}},
        Trouble{"TextInAnUnknownCharset", {"0", "--encoding", "latin1", "--text", "A", "w.bin"}},
        Trouble{"Utf8TextReachingPastTheEnd", {"30", "--encoding", "utf-8", "--text", "\xE6\x97\xA5", "w.bin"}},
        Trouble{"OffsetAtTheEnd", {"32", "41", "w.bin"}},
        Trouble{"OffsetPastTheEnd", {"0x1000", "41", "w.bin"}},
        Trouble{"BytesReachingPastTheEnd", {"31", "4142", "w.bin"}},
        Trouble{"HugeOffset", {"0xFFFFFFFFFFFFFFFF", "41", "w.bin"}},
        Trouble{"OffsetWithASuffixPastTheEnd", {"1K", "41", "w.bin"}},
        Trouble{"JournalWithoutItsValue", {"0", "41", "w.bin", "--journal"}},
        Trouble{"OffsetTooLargeForANumber", {"0x10000000000000000", "41", "w.bin"}},
        Trouble{"NegativeOffset", {"-1", "41", "w.bin"}},
        Trouble{"NotAnOffset", {"ten", "41", "w.bin"}},
        Trouble{"ReadOnlyFile", {"0", "41", "ro.bin"}},
        Trouble{"MissingFile", {"0", "41", "gone.bin"}},
        Trouble{"Directory", {"0", "41", "sub"}},
        Trouble{"Fifo", {"0", "41", "fifo"}},
        Trouble{"JournalIsTheFile", {"--journal", "w.bin", "0", "41", "w.bin"}},
        Trouble{"JournalIsAFifo", {"--journal=fifo", "0", "41", "w.bin"}},
        Trouble{"UnknownOption", {"--force", "0", "41", "w.bin"}}),
    [](const auto& info) { return info.param.name; });

// The messages name what is wrong: no digits are not an odd number of
// them, one byte is "1 byte", a file without a write bit says so.
TEST(ZebWrite, MessagesSayWhatIsWrong) {
  TempDir dir;
  dir.write("w.bin", kWriteFile);
  dir.write("one.bin", "A");
  dir.write("ro.bin", kWriteFile);
  chmod(dir.file("ro.bin").c_str(), 0444);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c : {Case{{"0", "", "w.bin"}, "(no hex digits)"},
                        Case{{"0", "4A0", "w.bin"}, "(an odd number of digits)"},
                        Case{{"32", "41", "w.bin"}, "1 byte at offset 32 reaches past the end of the file (32 bytes)"},
                        Case{{"0", "4142", "one.bin"}, "2 bytes at offset 0 reach past the end of the file (1 byte)"},
                        Case{{"0", "41", "ro.bin"}, "ro.bin: cannot write the file: no write permission"}}) {
    ScriptRun r(dir, "--write", c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.text().find(c.message), std::string::npos) << r.err.text();
    EXPECT_EQ(r.err.text().find("read-only"), std::string::npos) << r.err.text();
  }
}

// Starts `zeb --write 0 --text TEXT w.bin` in a process of its own and kills
// it with SIGKILL once the journal has grown past its first batch.
void kill_write_midway(const TempDir& dir, const std::string& text) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    kit::DosFs fs(dir.path());
    const int devnull = ::open("/dev/null", O_WRONLY);
    _exit(zeb_write({"0", "--text", text, "w.bin"}, fs, ScriptStreams{devnull, devnull}));
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  struct stat st {};
  while (std::chrono::steady_clock::now() < give_up &&
         (::stat(dir.file("ZEB.JNL").c_str(), &st) != 0 || st.st_size < 400 * 1024))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before it was killed";
}

// A long --write killed midway: every byte that changed has its record,
// and the records are a prefix of the write, whole and in order.
TEST(ZebWrite, KillDuringALongWriteLeavesEveryWrittenByteWithItsRecord) {
  constexpr size_t kBytes = 4 << 20;
  TempDir dir;
  const std::string original(kBytes, 'a');
  dir.write("w.bin", original);
  const std::string text(kBytes, 'b');
  kill_write_midway(dir, text);
  if (HasFatalFailure()) return;

  std::vector<JournalRun> runs;
  std::string error;
  ASSERT_TRUE(read_update_journal(dir.file("ZEB.JNL"), [](std::string_view) { return true; }, runs, error)) << error;
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<ByteChange>& changes = runs[0].changes;
  ASSERT_GT(changes.size(), 0u);
  ASSERT_LT(changes.size(), kBytes);
  for (size_t i = 0; i < changes.size(); ++i)
    ASSERT_EQ(changes[i], (ByteChange{i, 'a', 'b'})) << "record " << i;
  const std::string file = dir.read("w.bin");
  ASSERT_EQ(file.size(), kBytes);
  const size_t written = file.find_first_not_of('b');
  EXPECT_LE(written, changes.size()) << "bytes written without their records";
  EXPECT_EQ(file.substr(written).find('b'), std::string::npos) << "a byte written out of order";

  // What was written goes back.
  ScriptRun u(dir, "--undo", {"w.bin"});
  EXPECT_EQ(u.status, 0) << u.err.text();
  EXPECT_EQ(dir.read("w.bin"), original);
}

// A long --write of bytes of which some keep their value, killed midway:
// --undo and --undo --all give the file back whole, wherever the kill came
// (between a batch's records and its bytes too, where the unwritten end
// holds records whose value stays).
TEST(ZebWrite, KilledWriteWithValuesThatStayIsTakenBackWhole) {
  constexpr size_t kBytes = 4 << 20;
  TempDir dir;
  std::string original(kBytes, '\0'), text(kBytes, '\0');
  for (size_t i = 0; i < kBytes; ++i) {
    original[i] = static_cast<char>(0x20 + (i * 7) % 90);
    text[i] = i % 5 == 0 ? original[i] : static_cast<char>(0x20 + (i * 13 + 3) % 90);
  }
  dir.write("w.bin", original);
  kill_write_midway(dir, text);
  if (HasFatalFailure()) return;
  const std::string killed_file = dir.read("w.bin"), killed_journal = dir.read("ZEB.JNL");
  for (bool all : {false, true}) {
    dir.write("w.bin", killed_file);
    dir.write("ZEB.JNL", killed_journal);
    std::vector<std::string> args;
    if (all) args.push_back("--all");
    args.push_back("w.bin");
    ScriptRun u(dir, "--undo", args);
    EXPECT_EQ(u.status, 0) << (all ? "--all: " : "") << u.err.text();
    EXPECT_TRUE(dir.read("w.bin") == original) << (all ? "--all" : "");
  }
}

// The file stops taking bytes after k of them (a file size limit that the
// journal lies below): the write stops there, and the journal keeps the
// records of exactly the k bytes written, in the batch the limit fell in too.
TEST(ZebWrite, FileThatStopsTakingBytesKeepsARecordForEachByteWritten) {
  constexpr size_t kAt = 4 << 20, kBytes = 2 * kJournalBatch + 1000;  // three batches; the journal lies below kAt
  for (size_t k : {size_t{0}, size_t{1}, size_t{700}, kJournalBatch, kJournalBatch + 300}) {
    TempDir dir;
    const std::string original(kAt + kBytes + 100, 'a');
    dir.write("w.bin", original);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlim_t at = kAt + k;
      const struct rlimit limit = {at, at};
      setrlimit(RLIMIT_FSIZE, &limit);
      kit::DosFs fs(dir.path());
      const int devnull = ::open("/dev/null", O_WRONLY);
      _exit(zeb_write({std::to_string(kAt), "--text", std::string(kBytes, 'b'), "w.bin"}, fs,
                      ScriptStreams{devnull, devnull}));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << k;
    std::string expected = original;
    expected.replace(kAt, k, std::string(k, 'b'));
    EXPECT_TRUE(dir.read("w.bin") == expected) << k;
    std::string records;
    for (size_t i = 0; i < k; ++i) {
      char address[24];
      std::snprintf(address, sizeof address, "%08zX", kAt + i);
      records += rec(address, "61", "62");
    }
    EXPECT_EQ(dir.read("ZEB.JNL"), run_of("w.bin", records)) << k;
  }
}

// An undo writes a run of neighbours going down in one write; when the file
// takes only the lower part of it (a file size limit inside the run), that
// part gets its old bytes back and none of the run's changes counts as
// made: no byte changes without its record, and a second undo without the
// limit takes everything back.
TEST(ZebUndo, RunGoingDownThatTheFileTakesInPartIsNotMade) {
  constexpr size_t kAt = 4 << 20, kBytes = 3000;
  TempDir dir;
  const std::string original(kAt + kBytes, 'a');
  dir.write("w.bin", original);
  ScriptRun w(dir, "--write", {std::to_string(kAt), "--text", std::string(kBytes, 'b'), "w.bin"});
  ASSERT_EQ(w.status, 0) << w.err.text();
  const std::string written = dir.read("w.bin"), journal = dir.read("ZEB.JNL");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t at = kAt + kBytes / 2;
    const struct rlimit limit = {at, at};
    setrlimit(RLIMIT_FSIZE, &limit);
    kit::DosFs fs(dir.path());
    const int devnull = ::open("/dev/null", O_WRONLY);
    _exit(zeb_undo({"w.bin"}, fs, ScriptStreams{devnull, devnull}));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(dir.read("w.bin") == written);
  EXPECT_EQ(dir.read("ZEB.JNL"), journal + run_of("w.bin", ""));
  ScriptRun u(dir, "--undo", {"w.bin"});
  EXPECT_EQ(u.status, 0) << u.err.text();
  EXPECT_TRUE(dir.read("w.bin") == original);
}

// A journal that stops taking records midway (a file size limit): the
// write stops there, with status 2, and no byte is written without its
// record.
TEST(ZebWrite, JournalFullMidwayLeavesNoByteWithoutItsRecord) {
  constexpr size_t kBytes = 64 * 1024;  // 2.4 MB of records
  constexpr rlim_t kLimit = 1 << 20;    // the journal stops at 1 MiB; the file lies below it
  TempDir dir;
  const std::string original(kBytes, 'a');
  dir.write("w.bin", original);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    kit::DosFs fs(dir.path());
    const int devnull = ::open("/dev/null", O_WRONLY);
    _exit(zeb_write({"0", "--text", std::string(kBytes, 'b'), "w.bin"}, fs, ScriptStreams{devnull, devnull}));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);

  std::vector<JournalRun> runs;
  std::string error;
  ASSERT_TRUE(read_update_journal(dir.file("ZEB.JNL"), [](std::string_view) { return true; }, runs, error)) << error;
  ASSERT_EQ(runs.size(), 1u);
  const size_t records = runs[0].changes.size();
  ASSERT_GT(records, 0u);
  ASSERT_LT(records, kBytes);
  const std::string file = dir.read("w.bin");
  EXPECT_EQ(file, std::string(records, 'b') + std::string(kBytes - records, 'a'));
  // Every whole record that fitted stayed: the journal ends less than a
  // record before the limit, on a record's end.
  const std::string journal = dir.read("ZEB.JNL");
  EXPECT_GT(journal.size() + rec("00000000", "61", "62").size(), kLimit);
  EXPECT_TRUE(journal.ends_with("\r\n"));
}

// The file changed between the plan and the write (another program): the
// writing stops at that byte, with nothing after it written or journalled.
TEST(ZebUndo, ByteChangedSinceThePlanStopsTheWriting) {
  TempDir dir;
  dir.write("a.bin", "1x3D");
  kit::DataFile file;
  ASSERT_TRUE(file.open(dir.file("a.bin"), kit::DataFile::Access::read_write));
  UpdateJournal journal;
  ASSERT_TRUE(journal.open(dir.file("ZEB.JNL")));
  std::vector<ByteChange> changes = {{2, '3', 'C'}, {1, '2', 'B'}, {0, '1', 'A'}};
  const JournalledWrite w = write_journalled(journal, file, "a.bin", changes, BeforeValue::expect);
  EXPECT_TRUE(w.changed);
  EXPECT_EQ(w.made, 1u);
  EXPECT_EQ(w.found, 'x');
  EXPECT_EQ(dir.read("a.bin"), "1xCD");
  EXPECT_EQ(dir.read("ZEB.JNL"), run_of("a.bin", rec("00000002", "33", "43")));

  std::vector<ByteChange> none = {{1, '2', 'B'}};
  const JournalledWrite w2 = write_journalled(journal, file, "a.bin", none, BeforeValue::expect);
  EXPECT_TRUE(w2.changed);
  EXPECT_EQ(w2.made, 0u);
  EXPECT_EQ(dir.read("ZEB.JNL"), run_of("a.bin", rec("00000002", "33", "43")));
}

// Two long writes of two files into one journal at once: every record
// stands under its own file's "FILE:" line, however the batches interleave,
// and --undo --all gives each file back.
TEST(ZebWrite, TwoWritesAtOnceKeepEachRecordUnderItsFile) {
  constexpr size_t kBytes = 128 * 1024;
  TempDir dir;
  const std::string original(kBytes, '.');
  dir.write("a.bin", original);
  dir.write("b.bin", original);
  pid_t pids[2];
  for (int k = 0; k < 2; ++k) {
    pids[k] = fork();
    ASSERT_GE(pids[k], 0);
    if (pids[k] == 0) {
      kit::DosFs fs(dir.path());
      const int devnull = ::open("/dev/null", O_WRONLY);
      _exit(zeb_write({"0", "--text", std::string(kBytes, k ? 'y' : 'x'), k ? "b.bin" : "a.bin"}, fs,
                      ScriptStreams{devnull, devnull}));
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<JournalRun> runs;
  std::string error;
  ASSERT_TRUE(read_update_journal(dir.file("ZEB.JNL"), [](std::string_view) { return true; }, runs, error)) << error;
  std::map<std::string, size_t> records;
  for (const JournalRun& run : runs)
    for (const ByteChange& c : run.changes) {
      ASSERT_EQ(c.after, run.file_name == "a.bin" ? 'x' : 'y') << run.file_name << " line " << run.line;
      ++records[run.file_name];
    }
  EXPECT_EQ(records["a.bin"], kBytes);
  EXPECT_EQ(records["b.bin"], kBytes);
  for (const char* name : {"a.bin", "b.bin"}) {
    ScriptRun u(dir, "--undo", {"--all", name});
    EXPECT_EQ(u.status, 0) << u.err.text();
    EXPECT_EQ(dir.read(name), original) << name;
  }
}

// The screen's own journal: two bytes overwritten, then "+" on the first.
// --undo takes the second back and stops at the first, which "+" changed
// without a record; --undo again takes the undo back.
TEST(ZebUndo, StopsAtAByteThatPlusChangedOnTheScreen) {
  ZebRun t("4a5b<Left><Left>+<Esc>");
  t.dir.write("d.bin", "ABCD");
  ASSERT_EQ(t.run({"d.bin"}), 0);
  ASSERT_EQ(t.dir.read("d.bin"), "K[CD");
  ScriptRun u(t.dir, "--undo", {"d.bin"});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.err.text().find("offset 00000000: it holds 4B, not the 4A"), std::string::npos) << u.err.text();
  EXPECT_EQ(t.dir.read("d.bin"), "KBCD");
  ScriptRun again(t.dir, "--undo", {"d.bin"});
  EXPECT_EQ(again.status, 0) << again.err.text();
  EXPECT_EQ(t.dir.read("d.bin"), "K[CD");
}

}  // namespace
}  // namespace zeb::test
