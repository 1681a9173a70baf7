// The scripted compare (tav --compare): the same journal as the interactive
// modes byte for byte, the UTF-8 form, cmp's exit statuses, the journal that
// must not overwrite a compared file, and a journal on a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text/sjis.hpp"
#include "tav/script/compare_script.hpp"
#include "tests/locale_terminal.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

using Captured = kit::test::CapturedFd;

// One scripted compare in dir (drive A: and the start directory).
struct ScriptRun {
  Captured out, err;
  int status = -1;
  // stdin_bytes, when given, come through a pipe as standard input ("-");
  // read_at reads the files.
  ScriptRun(const TempDir& dir, const std::vector<std::string>& args, const std::string* stdin_bytes = nullptr,
            const ReadAtFn& read_at = read_fully_at, const kit::TextWriter::SyncFn& sync = nullptr) {
    kit::DosFs fs(dir.path());
    int in = -1;
    pid_t feeder = -1;
    if (stdin_bytes) {
      int p[2];
      if (::pipe(p) != 0) return;
      feeder = ::fork();
      if (feeder == 0) {
        ::close(p[0]);
        for (size_t at = 0; at < stdin_bytes->size();) {
          const ssize_t w = ::write(p[1], stdin_bytes->data() + at, stdin_bytes->size() - at);
          if (w <= 0) break;
          at += static_cast<size_t>(w);
        }
        ::_exit(0);
      }
      ::close(p[1]);
      in = p[0];
    }
    status = compare_script(args, fs, ScriptStreams{out.fd, err.fd, in < 0 ? 0 : in}, read_at, sync);
    if (in >= 0) ::close(in);
    if (feeder > 0) ::waitpid(feeder, nullptr, 0);
  }
};

// The interactive mode and the scripted compare on the same files write the
// same journal; the output stream gets it too, and --utf8 gives its UTF-8
// form with LF line ends.
TEST(CompareScript, WritesTheJournalOfTheInteractiveMode) {
  struct Case {
    std::string name;
    std::string keys;  // the interactive run: one key per differing row where it stops
    std::string journal;
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{"simple", kOpenSimple + kChooseFiles + "s", "TAV.JNL", {}},
                        Case{"before-after", kOpenBeforeAfter + kChooseFiles + "sxxx", "TAV.JN2", {"--context"}}}) {
    SCOPED_TRACE(c.name);
    ModeRun interactive(master33(), transaction33(), c.keys);
    interactive.run_until_keys_end();
    const std::string expected = interactive.dir.read(c.journal);
    ASSERT_NE(expected.find("MST-00000020"), std::string::npos) << expected;

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--journal", "OUT.JNL", "A.BIN", "B.BIN"});
    ScriptRun to_file(interactive.dir, args);
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(interactive.dir.read("OUT.JNL"), expected);

    args = c.options;
    args.insert(args.end(), {"A.BIN", "B.BIN"});
    ScriptRun to_output(interactive.dir, args);
    EXPECT_EQ(to_output.status, 1);
    EXPECT_EQ(to_output.out.text(), expected);
    EXPECT_EQ(to_output.err.text(), "");

    args.insert(args.begin(), "--utf8");
    ScriptRun utf8(interactive.dir, args);
    std::string lf = expected;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    EXPECT_EQ(utf8.out.text(), kit::utf8_from_sjis(lf) + "\n");  // a last line end for "while read"
    EXPECT_NE(utf8.out.text().find("入力ファイル：A:\\A.BIN \n"), std::string::npos);
  }
}

// A file outside drive A: is named by the drive that holds it, as the
// selector names it (C: is the root).
TEST(CompareScript, FilesOutsideDriveAAreNamedByTheirDrive) {
  TempDir dir, other;
  other.write("M.BIN", "same");
  dir.write("T.BIN", "same");
  ScriptRun r(dir, {other.file("M.BIN"), "T.BIN"});
  EXPECT_EQ(r.status, 0);
  std::string c_path = other.file("M.BIN");
  std::replace(c_path.begin(), c_path.end(), '/', '\\');
  EXPECT_EQ(r.out.text(), header_lines("C:" + c_path, "A:\\T.BIN") + kAllMatchLine);
}

struct StatusCase {
  std::string name;
  std::string master, transaction;  // file names in the directory
  std::vector<std::string> extra;   // options before the files
  int status;
  std::string message;  // a part of what stderr says; empty: nothing
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class CompareScriptStatus : public ::testing::TestWithParam<StatusCase> {};

// Exit statuses as cmp's: 0 equal, 1 different, 2 trouble, with the reason
// on stderr. Nothing a compare reads is ever cut by its journal.
TEST_P(CompareScriptStatus, AsCmp) {
  const StatusCase& c = GetParam();
  TempDir dir;
  dir.write("A.BIN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  dir.write("SAME.BIN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  dir.write("DIFF.BIN", "ABCDEFGHIJKLMNOpQRSTUVWXYZ");
  dir.write("LONG.BIN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
  std::filesystem::create_directory(dir.file("DIR"));
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0600), 0);
  ASSERT_EQ(::link(dir.file("A.BIN").c_str(), dir.file("LINK.BIN").c_str()), 0);
  std::vector<std::string> args = c.extra;
  args.push_back(c.master);
  if (!c.transaction.empty()) args.push_back(c.transaction);
  ScriptRun r(dir, args);
  EXPECT_EQ(r.status, c.status);
  if (c.message.empty()) EXPECT_EQ(r.err.text(), "");
  else EXPECT_NE(r.err.text().find(c.message), std::string::npos) << r.err.text();
  EXPECT_EQ(dir.read("A.BIN"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareScriptStatus,
    ::testing::Values(
        StatusCase{"Equal", "A.BIN", "SAME.BIN", {}, 0, ""},
        StatusCase{"Different", "A.BIN", "DIFF.BIN", {}, 1, ""},
        // The journal walks the master only: a longer transaction matches,
        // but the sizes differ.
        StatusCase{"TransactionLonger", "A.BIN", "LONG.BIN", {}, 1, "differ in size (26 and 27 bytes)"},
        StatusCase{"MasterLonger", "LONG.BIN", "A.BIN", {"--quiet"}, 1, "differ in size"},
        StatusCase{"MissingFile", "A.BIN", "NONE.BIN", {}, 2, "NONE.BIN: No such file or directory"},
        StatusCase{"Directory", "DIR", "A.BIN", {}, 2, "DIR: is a directory"},
        StatusCase{"JournalIsTheMaster", "A.BIN", "DIFF.BIN", {"--journal", "A.BIN"}, 2, "overwrite a compared file"},
        StatusCase{"JournalIsALinkOfTheMaster", "A.BIN", "DIFF.BIN", {"--journal", "LINK.BIN"}, 2,
                   "overwrite a compared file"},
        StatusCase{"JournalInAMissingDirectory", "A.BIN", "DIFF.BIN", {"--journal", "NO/J.JNL"}, 2,
                   "cannot create the journal"},
        StatusCase{"JournalIsAFifo", "A.BIN", "DIFF.BIN", {"--journal", "FIFO"}, 2, "cannot create the journal"},
        StatusCase{"ThreeFiles", "A.BIN", "SAME.BIN", {"DIFF.BIN"}, 2, "compares two files, not 3"},
        StatusCase{"UnknownOption", "A.BIN", "DIFF.BIN", {"--fast"}, 2, "unknown option for --compare: --fast"}),
    [](const auto& info) { return info.param.name; });

struct OptionCase {
  std::string name;
  std::vector<std::string> args;
  std::string stdin_bytes;  // standard input, a pipe, when not empty
  int status;
  std::vector<std::string> out;  // parts of standard output, in order; {""}: nothing at all
  std::string err;               // a part of stderr; empty: nothing
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class CompareScriptOptions : public ::testing::TestWithParam<OptionCase> {};

// The options as a script writer uses them: each case's status, what it
// writes and what it says.
TEST_P(CompareScriptOptions, StatusAndOutput) {
  const OptionCase& c = GetParam();
  TempDir dir;
  dir.write("A.BIN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  dir.write("DIFF.BIN", "ABCDEFGHIJKLMNOpQRSTUVWxYZ");
  dir.write("SHIFTED.BIN", "BCDEFGHIJKLMNOPQRSTUVWXYZ");
  dir.write("LONG.BIN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
  dir.write("-x.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  ScriptRun r(dir, c.args, c.stdin_bytes.empty() ? nullptr : &c.stdin_bytes);
  EXPECT_EQ(r.status, c.status);
  const std::string out = r.out.text();
  size_t at = 0;
  for (const std::string& part : c.out) {
    if (part.empty()) {
      EXPECT_EQ(out, "");
      continue;
    }
    const size_t found = out.find(part, at);
    EXPECT_NE(found, std::string::npos) << "no " << part << " in\n" << kit::utf8_from_sjis(out);
    if (found != std::string::npos) at = found + part.size();
  }
  if (c.err.empty()) EXPECT_EQ(r.err.text(), "");
  else EXPECT_NE(r.err.text().find(c.err), std::string::npos) << r.err.text();
}

const std::string kFullRecordAt0 = "MST-00000000 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareScriptOptions,
    ::testing::Values(
        // A file whose name begins with "-" needs "--" before it, as with cmp.
        OptionCase{"AFileLikeAnOption", {"-s", "A.BIN", "-x.bin"}, "", 2, {""}, "unknown option for --compare: -x"},
        OptionCase{"DashDashEndsTheOptions", {"-s", "--", "A.BIN", "-x.bin"}, "", 0, {""}, ""},
        OptionCase{"SilentDifferent", {"--silent", "A.BIN", "DIFF.BIN"}, "", 1, {""}, ""},
        // A master alone is compared with standard input, as cmp does.
        OptionCase{"MasterAloneEqualToStandardInput", {"-s", "A.BIN"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, {""}, ""},
        OptionCase{"MasterAloneAgainstStandardInput", {"-l", "A.BIN"}, "ABCDEFGHIJKLMNOpQRSTUVWxYZ", 1,
                   {"0000000F 50 70\n00000017 58 78\n"}, ""},
        OptionCase{"SilentSizesDiffer", {"-s", "A.BIN", "LONG.BIN"}, "", 1, {""}, ""},
        OptionCase{"List", {"-l", "A.BIN", "DIFF.BIN"}, "", 1, {"0000000F 50 70\n00000017 58 78\n"}, ""},
        OptionCase{"ListWithSkips", {"--list", "-i", "1:0", "A.BIN", "SHIFTED.BIN"}, "", 0, {""}, ""},
        OptionCase{"ListNamesTheMastersOffsets", {"-l", "-i1:0", "A.BIN", "DIFF.BIN"}, "", 1,
                   {"00000001 42 41\n", "00000019 5A 59\n"}, "differ in size (25 and 26 bytes)"},
        OptionCase{"LimitBeforeTheDifference", {"-n", "15", "A.BIN", "DIFF.BIN"}, "", 0,
                   {kit::sj("入力・対象ファイルは全て一致しています。")}, ""},
        OptionCase{"LimitWithSuffix", {"-s", "--bytes=1K", "A.BIN", "DIFF.BIN"}, "", 1, {""}, ""},
        // The journal's rows at the files' own offsets, each its own.
        OptionCase{"SkipsInTheJournal", {"-i", "0x10:16", "A.BIN", "DIFF.BIN"}, "", 1,
                   {"MST-00000010 : 51 52 53 54 55 56 57 58", "TRN-00000010 : 51 52 53 54 55 56 57 78"}, ""},
        OptionCase{"TwoSkipsInTheJournal", {"-i", "2:1", "-n", "14", "A.BIN", "DIFF.BIN"}, "", 1,
                   {"MST-00000002 : 43 44", "TRN-00000001 : 42 43"}, ""},
        OptionCase{"StandardInputIsNamedDash", {"-", "A.BIN"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0,
                   {kit::sj("入力ファイル：- \r\n"), kit::sj("対象ファイル：A:\\A.BIN \r\n")}, ""},
        OptionCase{"StandardInputAsTransaction", {"-l", "A.BIN", "-"}, "ABCDEFGHIJKLMNOpQRSTUVWXYZ", 1,
                   {"0000000F 50 70\n"}, ""},
        OptionCase{"StandardInputLonger", {"A.BIN", "-"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0", 1, {},
                   "- is longer than A.BIN (26 bytes)"},
        OptionCase{"StandardInputShorter", {"-s", "LONG.BIN", "-"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, {""}, ""},
        OptionCase{"StandardInputWithALimit", {"-s", "-n", "4", "-", "A.BIN"}, "ABCDxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0,
                   {""}, ""},
        OptionCase{"StandardInputTwice", {"-", "-"}, "AB", 2, {""}, "one stream cannot be read as both files"},
        OptionCase{"UnknownShortOption", {"-x", "A.BIN", "DIFF.BIN"}, "", 2, {""},
                   "unknown option for --compare: -x"},
        OptionCase{"NotANumber", {"-n", "12Q", "A.BIN", "DIFF.BIN"}, "", 2, {""}, "not a number for -n: 12Q"},
        OptionCase{"BadSkips", {"-i", "1:", "A.BIN", "DIFF.BIN"}, "", 2, {""}, "not a number for -i: 1:"},
        OptionCase{"SilentAndList", {"-s", "-l", "A.BIN", "DIFF.BIN"}, "", 2, {""}, "does not go with --list"},
        OptionCase{"SilentAndJournal", {"-s", "--journal", "J", "A.BIN", "DIFF.BIN"}, "", 2, {""},
                   "does not go with --journal"},
        OptionCase{"JournalOptionWithoutValue", {"A.BIN", "DIFF.BIN", "--journal"}, "", 2, {""},
                   "option --journal needs a value"},
        OptionCase{"UsageNamesHelp", {"--fast", "A.BIN", "DIFF.BIN"}, "", 2, {""}, "Try 'tav --help'"},
        OptionCase{"JournalToDevNull", {"--journal", "/dev/null", "A.BIN", "DIFF.BIN"}, "", 1, {""}, ""},
        OptionCase{"JournalToDevFull", {"--journal=/dev/full", "A.BIN", "DIFF.BIN"}, "", 2, {""},
                   "cannot write the journal"}),
    [](const auto& info) { return info.param.name; });

// On a terminal the journal is shown in the terminal's encoding, with LF
// line ends and a last line end; a file keeps the DOS journal.
TEST(CompareScript, JournalOnATerminalIsInItsEncoding) {
  TempDir dir;
  dir.write("A.BIN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  dir.write("DIFF.BIN", std::string("ABCDEFGHIJKLMNOp\x93\xfa\x96\x7bUVWXYZ", 26));
  ScriptRun to_file(dir, {"--journal", "J.JNL", "A.BIN", "DIFF.BIN"});
  const std::string dos = dir.read("J.JNL");
  ASSERT_NE(dos.find("\r\n"), std::string::npos);
  std::string lf = dos;
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  lf += "\n";
  const kit::test::ShownCase cases[] = {
      {{"C.UTF-8", ""}, kit::utf8_from_sjis(lf)},
      {{"C", ""}, kit::utf8_from_sjis(lf)},  // ASCII: drawn in UTF-8, as the screens are
      {{"ja_JP.eucJP", "EUC-JP"}, kit::test::iconv_text(lf, "EUC-JP", "SHIFT_JIS")},
      {{"ja_JP.SJIS", "SHIFT_JIS"}, lf},
  };
  const int ran = kit::test::expect_shown_in_locales(cases, 1, [&](int terminal, int null) {
    kit::DosFs fs(dir.path());
    return compare_script({"A.BIN", "DIFF.BIN"}, fs, ScriptStreams{terminal, null});
  });
  if (ran < 4) GTEST_SKIP() << "only " << ran << " of the 4 locales could be built here (localedef)";
}

// A failed read of either file is trouble (status 2) with its reason, and
// no difference is told from the failed byte on: past a failed read of the
// transaction the walk compares the fixed value of missing bytes, which
// would be a difference at every byte that is not that value. The journal
// holds what a run without the failure holds, up to the failure: the one
// real difference, before it.
TEST(CompareScript, AFailedReadIsTroubleWithItsReasonAndNoDifferenceIsToldPastIt) {
  constexpr uint64_t kMiB = CompareWalk::kBlockBytes;
  std::string m(3 * kMiB, 'M');
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<char>('A' + i % 23);
  std::string t = m;
  t[100] = '!';
  struct Case {
    const char* name;
    const char* failing;  // the file whose reads fail from fail_from on
    uint64_t fail_from;
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{"TransactionMidBlock", "T.BIN", 2 * kMiB + 5, {}},
                        Case{"TransactionAtABlock", "T.BIN", kMiB, {}},
                        Case{"TransactionSilent", "T.BIN", 2 * kMiB + 5, {"-s"}},
                        Case{"Master", "M.BIN", 2 * kMiB + 5, {}}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("M.BIN", m);
    dir.write("T.BIN", c.options.empty() ? t : m);  // -s: the failure comes before any difference
    const std::string failing = dir.file(c.failing);
    const uint64_t fail_from = c.fail_from;
    const ReadAtFn failing_reader = [&failing, fail_from](const DataFile& file, uint8_t* buf, size_t len,
                                                          uint64_t offset) -> ssize_t {
      struct stat there {};
      const bool that_file =
          ::stat(failing.c_str(), &there) == 0 && file.identity() == kit::FileIdentity{there.st_dev, there.st_ino};
      if (that_file && offset + len > fail_from) {
        if (offset >= fail_from) {
          errno = EIO;
          return -1;
        }
        len = static_cast<size_t>(fail_from - offset);  // the bytes before the fault arrive
      }
      return read_fully_at(file, buf, len, offset);
    };
    std::vector<std::string> args = c.options;
    if (c.options.empty()) args.insert(args.end(), {"--journal", "J.JNL"});
    args.insert(args.end(), {"M.BIN", "T.BIN"});
    ScriptRun r(dir, args, nullptr, failing_reader);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.text(), std::string("tav: ") + c.failing + ": read error: " + std::strerror(EIO) + "\n");
    if (!c.options.empty()) continue;
    const std::string journal = dir.read("J.JNL");
    ScriptRun whole(dir, {"--journal", "J0.JNL", "M.BIN", "T.BIN"});
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(journal, dir.read("J0.JNL"));
  }
}

// The journal's disk is full: the status says so, and the journal holds
// only whole records.
TEST(CompareScript, FullDiskForTheJournalIsTrouble) {
  TempDir dir;
  std::string m(64 * 1024, 'A'), t(64 * 1024, 'B');
  dir.write("M.BIN", m);
  dir.write("T.BIN", t);
  dir.write("J.JNL", "");
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  kit::DosFs fs(dir.path());
  const int status = compare_script({"--journal", "J.JNL", "M.BIN", "T.BIN"}, fs, ScriptStreams{1, err_pipe[1]});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  ::close(err_pipe[1]);
  char buf[512] = {};
  const ssize_t got = ::read(err_pipe[0], buf, sizeof buf - 1);
  ::close(err_pipe[0]);
  EXPECT_EQ(status, 2);
  EXPECT_NE(std::string(buf, got > 0 ? static_cast<size_t>(got) : 0).find("cannot write the journal"),
            std::string::npos);
  const std::string journal = dir.read("J.JNL");
  EXPECT_LE(journal.size(), 100000u);
  // Header, then whole records of eight lines each.
  const std::string record_start = kColumnHeaderLine;
  const size_t header = header_lines("A:\\M.BIN", "A:\\T.BIN").size();
  ASSERT_GT(journal.size(), header);
  EXPECT_EQ((journal.size() - header) % (journal.find(record_start, header + 1) - header), 0u);
}

// A 5 GiB sparse pair that differs at 0x1_0000_0012: the journal, in
// Shift-JIS and with --utf8, names the row with all its digits, as -l names
// the byte.
TEST(CompareScriptLarge, RowsPastFourGibAreTheTrueOnes) {
  constexpr uint64_t kSize = 5 * (uint64_t{1} << 30);
  LargeFileDir large;
  SKIP_WITHOUT_SPARSE_FILES(large.path(), kSize);
  ASSERT_TRUE(make_sparse_file(large.file("A.BIN"), kSize, 0x100000012ull, 'A'));
  ASSERT_TRUE(make_sparse_file(large.file("B.BIN"), kSize, 0x100000012ull, 'C'));
  TempDir dir;
  const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00 00";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8);
    std::vector<std::string> args = {large.file("A.BIN"), large.file("B.BIN")};
    if (utf8) args.insert(args.begin(), "--utf8");
    ScriptRun r(dir, args);
    EXPECT_EQ(r.status, 1);
    const std::string end = utf8 ? "\n" : "\r\n";
    EXPECT_NE(r.out.text().find(end + "MST-100000010: 00 00 41" + zeros + " ..A............." + end), std::string::npos)
        << r.out.text();
    EXPECT_NE(r.out.text().find(end + "TRN-100000010: 00 00 43" + zeros + " ..C............." + end), std::string::npos);
  }
  ScriptRun listed(dir, {"-l", large.file("A.BIN"), large.file("B.BIN")});
  EXPECT_EQ(listed.out.text(), "100000012 41 43\n");
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

// A file cut short or grown while it is walked is never "all equal": the
// sizes are taken at the walk's end. A size difference is status 1, as cmp
// gives; a master that has bytes past where the walk ended (it grew after
// the walk found its end) was not read to its end, status 2. The files are
// zeros, so that the bytes missing past a cut transaction (0x00) compare
// equal and only the sizes can tell. The change is made by the reader,
// once, at a fixed point of the walk.
TEST(CompareScript, AFileCutOrGrownWhileWalkedIsNeverAllEqual) {
  constexpr uint64_t kMiB = CompareWalk::kBlockBytes;
  constexpr uint64_t kSize = 3 * kMiB + kMiB / 2;  // the last block is short
  struct Case {
    const char* name;
    const char* changed;  // the file that is cut or grown
    uint64_t new_size;
    bool at_the_end;  // after the master's read at its end, not before any read past 2 MiB
    int status;
    std::string message;
  };
  const std::string size = std::to_string(kSize);
  const Case cases[] = {
      {"MasterCut", "M.BIN", 2 * kMiB + 100, false, 1,
       "tav: M.BIN and T.BIN differ in size (2097252 and " + size + " bytes)\n"},
      {"TransactionCut", "T.BIN", 2 * kMiB + 100, false, 1,
       "tav: M.BIN and T.BIN differ in size (" + size + " and 2097252 bytes)\n"},
      {"TransactionGrown", "T.BIN", kSize + 100, false, 1,
       "tav: M.BIN and T.BIN differ in size (" + size + " and " + std::to_string(kSize + 100) + " bytes)\n"},
      {"MasterGrownBehindTheWalk", "M.BIN", kSize + 100, true, 2,
       "tav: M.BIN: changed while it was compared: not read to its end (" + size + " bytes read, " +
           std::to_string(kSize + 100) + " bytes now)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("M.BIN", std::string(kSize, '\0'));
    dir.write("T.BIN", std::string(kSize, '\0'));
    const std::string changed = dir.file(c.changed), master = dir.file("M.BIN");
    std::once_flag once;
    auto change = [&] { std::call_once(once, [&] { std::filesystem::resize_file(changed, c.new_size); }); };
    auto is = [](const DataFile& file, const std::string& path) {
      struct stat st {};
      return ::stat(path.c_str(), &st) == 0 && file.identity() == kit::FileIdentity{st.st_dev, st.st_ino};
    };
    const ReadAtFn changing = [&](const DataFile& file, uint8_t* buf, size_t len, uint64_t offset) -> ssize_t {
      if (!c.at_the_end && offset >= 2 * kMiB) change();
      const ssize_t got = read_fully_at(file, buf, len, offset);
      // The read of the piece that finds the master's end (not the one-byte
      // look that follows a short read): the walk has its end then.
      if (c.at_the_end && offset == kSize && len > 1 && is(file, master)) change();
      return got;
    };
    ScriptRun r(dir, {"--journal", "J.JNL", "M.BIN", "T.BIN"}, nullptr, changing);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.text(), c.message);
    ScriptRun now(dir, {"-s", "M.BIN", "T.BIN"});  // the files as they are now
    EXPECT_EQ(now.status, 1);
  }
}

// A file of /sys reports a size of 4096 and its reads give less: it is read
// to where its reads end and compared as cmp compares it, as the master and
// as the transaction.
TEST(CompareScript, ASysfsFileIsReadToItsEndAndEqualsItsCopy) {
  std::string path, bytes;
  for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                                "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat st {};
    const int fd = ::open(candidate, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[4096];
    const ssize_t got = ::stat(candidate, &st) == 0 ? ::read(fd, buf, sizeof buf) : -1;
    ::close(fd);
    if (got > 0 && st.st_size > got) {
      path = candidate;
      bytes.assign(buf, static_cast<size_t>(got));
      break;
    }
  }
  if (path.empty()) GTEST_SKIP() << "no /sys file here whose size is more than its reads give";
  TempDir dir;
  dir.write("COPY", bytes);
  ScriptRun as_master(dir, {"--journal", "J1.JNL", path, "COPY"});
  EXPECT_EQ(as_master.status, 0);
  EXPECT_EQ(as_master.err.text(), "");
  ScriptRun as_transaction(dir, {"--journal", "J2.JNL", "COPY", path});
  EXPECT_EQ(as_transaction.status, 0);
  EXPECT_EQ(as_transaction.err.text(), "");
  for (const char* journal : {"J1.JNL", "J2.JNL"}) {
    const std::string text = dir.read(journal);
    EXPECT_TRUE(text.ends_with(kAllMatchLine)) << journal;
  }
  dir.write("LONGER", bytes + "x");
  ScriptRun longer(dir, {"-s", path, "LONGER"});
  EXPECT_EQ(longer.status, 1);
}

// The journal is synced before the run ends: a sync that fails is a journal
// that was not written, status 2 with the reason. The sync is the writer's
// seam; a sync that works is called once, at the end.
TEST(CompareScript, TheJournalIsSyncedAndAFailedSyncIsTrouble) {
  TempDir dir;
  dir.write("M.BIN", master33());
  dir.write("T.BIN", transaction33());
  int calls = 0;
  const kit::TextWriter::SyncFn working = [&calls](int fd) {
    ++calls;
    return ::fdatasync(fd);
  };
  ScriptRun ok(dir, {"--journal", "J.JNL", "M.BIN", "T.BIN"}, nullptr, read_fully_at, working);
  EXPECT_EQ(ok.status, 1);
  EXPECT_EQ(ok.err.text(), "");
  EXPECT_EQ(calls, 1);
  const kit::TextWriter::SyncFn failing = [](int) {
    errno = EIO;
    return -1;
  };
  for (const bool equal : {false, true}) {
    ScriptRun failed(dir, {"--journal", "J.JNL", "M.BIN", equal ? "M.BIN" : "T.BIN"}, nullptr, read_fully_at,
                     failing);
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.err.text(), std::string("tav: J.JNL: cannot write the journal: ") + std::strerror(EIO) + "\n");
  }
}

// A journal that another run holds locked (a zeb or tav writing it now), or
// that is zeb's update journal, is never cut: status 2 with the reason, and
// the file keeps every byte.
TEST(CompareScript, NeverCutsAJournalInUseNorZebsJournal) {
  const std::string zeb_journal = "\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:A.BIN\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool locked;
    std::string reason;
  };
  for (const Case& c : {Case{"Locked", "a journal being written\r\n", true, "in use: another run holds it locked"},
                        Case{"LockedAndEmpty", "", true, "in use: another run holds it locked"},
                        Case{"ZebsJournal", zeb_journal, false, "begins as another program's file (not cut)"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("M.BIN", master33());
    dir.write("T.BIN", transaction33());
    dir.write("J.JNL", c.bytes);
    // The lock of another process: a child holds it until told to go.
    int go[2], held[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(held), 0);
    pid_t holder = -1;
    if (c.locked) {
      holder = ::fork();
      if (holder == 0) {
        const int fd = ::open(dir.file("J.JNL").c_str(), O_RDONLY);
        char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'x';
        (void)!::write(held[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
      }
      char byte = 0;
      ASSERT_EQ(::read(held[0], &byte, 1), 1);
      ASSERT_EQ(byte, 'L');
    }
    ScriptRun r(dir, {"--journal", "J.JNL", "M.BIN", "T.BIN"});
    if (holder > 0) {
      (void)!::write(go[1], "g", 1);
      ::waitpid(holder, nullptr, 0);
    }
    for (int fd : {go[0], go[1], held[0], held[1]}) ::close(fd);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.text(), "tav: J.JNL: cannot create the journal: " + c.reason + "\n");
    EXPECT_EQ(dir.read("J.JNL"), c.bytes);
  }
  // Free again, and not zeb's: cut and written.
  TempDir dir;
  dir.write("M.BIN", master33());
  dir.write("J.JNL", "\r\nZEB Version 4.5 COMMAND-SHELL\r\n");
  ScriptRun free(dir, {"--journal", "J.JNL", "M.BIN", "M.BIN"});
  EXPECT_EQ(free.status, 0);
  EXPECT_EQ(dir.read("J.JNL"), header_lines("A:\\M.BIN", "A:\\M.BIN") + kAllMatchLine);
}


// A size limit in the middle of the records made on the reader threads: the
// journal keeps every whole record that fits, exactly the start of the
// journal that a run without the limit writes, up to its last record end
// within the limit. Both a named journal and the output redirected to a
// file.
TEST(CompareScript, ASizeLimitKeepsEveryWholeRecordThatFits) {
  std::string m(256 * 1024, 'A'), t = m;
  for (size_t row = 0; row < t.size(); row += 64) t[row + 3] = 'B';  // one row in four differs
  TempDir dir;
  dir.write("M.BIN", m);
  dir.write("T.BIN", t);
  ScriptRun whole(dir, {"--journal", "J0.JNL", "M.BIN", "T.BIN"});
  ASSERT_EQ(whole.status, 1);
  const std::string full = dir.read("J0.JNL");
  constexpr size_t kLimit = 100'003;
  ASSERT_GT(full.size(), 2 * kLimit);
  // The ends of the header and of each record: where a record starts.
  size_t kept = 0;
  for (size_t at = full.find(kColumnHeaderLine); at != std::string::npos && at <= kLimit;
       at = full.find(kColumnHeaderLine, at + 1))
    kept = at;
  ASSERT_GT(kept, 65'536u);  // past the first write-out of the buffer
  for (const bool to_output : {false, true}) {
    SCOPED_TRACE(to_output ? "output" : "--journal");
    dir.write("J.JNL", "");
    const int out = ::open(dir.file("J.JNL").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    Captured err;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = kLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    kit::DosFs fs(dir.path());
    const std::vector<std::string> args =
        to_output ? std::vector<std::string>{"M.BIN", "T.BIN"} : std::vector<std::string>{"--journal", "J.JNL", "M.BIN", "T.BIN"};
    const int status = compare_script(args, fs, ScriptStreams{out, err.fd});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    ::close(out);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.text().find(std::strerror(EFBIG)), std::string::npos) << err.text();
    const std::string journal = dir.read("J.JNL");
    EXPECT_EQ(journal.size(), kept);
    EXPECT_TRUE(journal == full.substr(0, kept));
  }
}
}  // namespace
}  // namespace tav::test
