// The scripted compare (tav --compare): the same journal as the interactive
// modes byte for byte, the UTF-8 form, cmp's exit statuses, the journal that
// must not overwrite a compared file, and a journal on a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sjis.hpp"
#include "tav/compare_script.hpp"
#include "tests/test_tav_compare_support.hpp"

namespace tav::test {
namespace {

using Captured = kit::test::CapturedFd;

// One scripted compare in dir (drive A: and the start directory).
struct ScriptRun {
  Captured out, err;
  int status = -1;
  ScriptRun(const TempDir& dir, const std::vector<std::string>& args) {
    kit::DosFs fs(dir.path());
    status = compare_script(args, fs, ScriptStreams{out.fd, err.fd});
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
        StatusCase{"OneFileOnly", "A.BIN", "", {}, 2, "needs a master and a transaction file"},
        StatusCase{"UnknownOption", "A.BIN", "DIFF.BIN", {"--fast"}, 2, "unknown option for --compare: --fast"}),
    [](const auto& info) { return info.param.name; });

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

}  // namespace
}  // namespace tav::test
