// ZEB and its files: the ways the file is chosen, files that cannot be
// opened, read-only files, a journal that cannot be written, a file that
// shrinks while it is open, a sparse file beyond 4 GiB, the break.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "common/console/keyboard.hpp"
#include "tests/needs.hpp"
#include "tests/test_zeb_support.hpp"
#include "zeb/journal/journal_reader.hpp"
#include "zeb/script/write_script.hpp"

namespace zeb::test {
namespace {

const std::string kLetters20 = "ABCDEFGHIJKLMNOPQRST";

// Creates a file of `size` bytes that holds no data blocks (a hole).
int truncate_new(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  int r = ::ftruncate(fd, size);
  ::close(fd);
  return r;
}

// Appends bytes to a file; false once the file system takes no more.
bool append_file(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// The headless backend with something done to the world just before the
// n-th key (from 1) is delivered to a blocking read, for one n or several.
class HookedTerminal : public kit::HeadlessTerminal {
 public:
  HookedTerminal(std::string_view script, int at, std::function<void()> hook)
      : HookedTerminal(script, {{at, std::move(hook)}}) {}
  HookedTerminal(std::string_view script, std::map<int, std::function<void()>> hooks)
      : HeadlessTerminal(script), hooks_(std::move(hooks)) {}
  kit::InputEvent wait_input(const kit::ScreenView& console) override {
    if (auto hook = hooks_.find(++reads_); hook != hooks_.end()) hook->second();
    return HeadlessTerminal::wait_input(console);
  }

 private:
  std::map<int, std::function<void()>> hooks_;
  int reads_ = 0;
};

// ---- choosing the file -------------------------------------------------------

TEST(ZebCommandLine, MissingFileEndsWithAMessageAndTheHeaderAlone) {
  ZebRun t;
  try {
    t.run({"nope.bin"});
    ADD_FAILURE() << "no ProgramExit";
  } catch (const kit::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "zeb: cannot open nope.bin: No such file or directory");
  }
  EXPECT_EQ(t.journal(), run_header());
  EXPECT_EQ(screen_lines(t.rig), std::string(24, '\n'));
  EXPECT_TRUE(t.rig.con.cursor_visible());
  EXPECT_TRUE(t.rig.con.guide_line_visible());
  EXPECT_EQ(t.rig.con.key_definitions(), kit::KeyData{});
}

struct BadPathCase {
  std::string name;
  std::string arg;
  std::string reason;
};
void PrintTo(const BadPathCase& c, std::ostream* os) { *os << c.name; }

class ZebBadPath : public ::testing::TestWithParam<BadPathCase> {};

TEST_P(ZebBadPath, EndsWithStatusOneAndTheReason) {
  ZebRun t;
  std::filesystem::create_directory(t.dir.file("SUB"));
  mkfifo(t.dir.file("pipe").c_str(), 0644);
  try {
    t.run({GetParam().arg});
    ADD_FAILURE() << "no ProgramExit";
  } catch (const kit::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_TRUE(e.message.ends_with(": " + GetParam().reason)) << e.message;
  }
  EXPECT_EQ(t.journal(), run_header());
}

INSTANTIATE_TEST_SUITE_P(Paths, ZebBadPath,
                         ::testing::Values(BadPathCase{"Directory", "SUB", "is a directory"},
                                           BadPathCase{"DosDirectory", "A:\\SUB", "is a directory"},
                                           BadPathCase{"Fifo", "pipe", "not a regular file"},
                                           BadPathCase{"Empty", "", "no such drive or path"},
                                           BadPathCase{"NoSuchDrive", "Z:\\X.BIN", "no such drive or path"}),
                         [](const auto& info) { return info.param.name; });

// The argument names the file as a DOS path on drive A: or as a host path;
// the journal names it as typed, in Shift-JIS.
TEST(ZebCommandLine, DosAndHostPathsBothName) {
  for (std::string arg : {"A:\\SUB\\D.BIN", "sub\\d.bin", "/SUB/D.BIN", "データ.BIN", "/データ.BIN"}) {
    ZebRun t("+<Esc>");
    std::filesystem::create_directory(t.dir.file("SUB"));
    t.dir.write("SUB/D.BIN", "q");
    t.dir.write("データ.BIN", "q");
    if (arg[0] == '/') arg = t.dir.path() + arg;
    EXPECT_EQ(t.run({arg}), 0) << arg;
    EXPECT_EQ(t.journal(), run_header() + file_line(kit::sj(arg))) << arg;
    EXPECT_EQ(t.dir.read(arg.find("データ") == std::string::npos ? "SUB/D.BIN" : "データ.BIN"), "r") << arg;
  }
}

TEST(ZebCommandLine, LauncherArgumentOpensTheSelector) {
  for (std::string arg : {"TAV", "TAV.DAT"}) {
    ZebRun t;
    t.dir.write("TAV.DAT", "x");
    t.run_until_keys_end({arg});
    EXPECT_NE(t.rig.line(23).find("編集ファイル名を選んで下さい"), std::string::npos) << arg;
  }
}

TEST(ZebCommandLine, LowerCaseTavIsAFileName) {
  ZebRun t;
  t.dir.write("tav.dat", "tav");
  t.run_until_keys_end({"tav.dat"});
  EXPECT_TRUE(t.rig.line(4).starts_with("┌─FILE:tav.dat─"));
}

TEST(ZebCommandLine, TwoArgumentsOpenTheSelector) {
  ZebRun t;
  t.dir.write("a", "x");
  t.run_until_keys_end({"a", "b"});
  EXPECT_NE(t.rig.line(23).find("編集ファイル名を選んで下さい"), std::string::npos);
}

TEST(ZebSelector, CancelEndsAtOnceLeavingCursorAndGuideLineHidden) {
  ZebRun t("<Esc>");
  t.dir.write("D.BIN", "x");
  EXPECT_EQ(t.run({"TAV"}), 0);
  EXPECT_EQ(screen_lines(t.rig), std::string(24, '\n'));
  EXPECT_FALSE(t.rig.con.cursor_visible());
  EXPECT_FALSE(t.rig.con.guide_line_visible());
  EXPECT_EQ(t.journal(), run_header());
}

TEST(ZebSelector, ChosenFileIsEditedAndNamedInTheJournal) {
  // The listing holds D.BIN only: RETURN chooses it.
  ZebRun t("<Enter>41<Esc>");
  t.dir.write("D.BIN", "xy");
  EXPECT_EQ(t.run({"TAV"}), 0);
  EXPECT_EQ(t.dir.read("D.BIN"), "Ay");
  EXPECT_EQ(t.journal(), run_header() + file_line("A:\\D.BIN") + record("00000000", "78", "41", true));
  EXPECT_FALSE(t.rig.con.cursor_visible());
  EXPECT_FALSE(t.rig.con.guide_line_visible());
}

// ---- files that cannot be changed -----------------------------------------

const std::string kEditKeys = "41<Tab>Z<Tab>+-";

// Runs body in a child process without root's right to write any file, and
// expects it to exit with status 0.
void run_unprivileged(const std::function<int()>& body) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ZebReadOnly, ViewsTheFileAndRefusesEveryChange) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  chmod(dir.file("d.bin").c_str(), 0444);
  chmod(dir.path().c_str(), 0777);
  run_unprivileged([&] {
    kit::test::Rig rig(kEditKeys);
    kit::DosFs fs(dir.path());
    try {
      zeb_main(rig.con, fs, {"d.bin"});
      return 1;
    } catch (const kit::ScriptExhausted&) {
    }
    int failed = 0;
    if (!rig.line(6).starts_with("│ 00000000 41 42 43 44 45 ")) failed |= 2;
    if (rig.line(2).find("読出し専用：変更出来ません") == std::string::npos) failed |= 4;
    if (rig.attrs().substr(81 + 52, 24) != std::string(24, '#')) failed |= 8;
    if (failed) std::fprintf(stderr, "%s\n%s\n", rig.text().c_str(), rig.attrs().c_str());
    return failed;
  });
  EXPECT_EQ(dir.read("d.bin"), kLetters20);
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header());  // no file line, no record
}

// No write permission bit: a viewer for every user, root included, whom the
// system itself would let write.
TEST(ZebReadOnly, NoWriteBitMeansReadOnlyForEveryUser) {
  ZebRun t("5a" + kEditKeys);
  t.dir.write("ro.bin", "ABC");
  ASSERT_EQ(chmod(t.dir.file("ro.bin").c_str(), 0444), 0);
  t.run_until_keys_end({"ro.bin"});
  EXPECT_EQ(t.dir.read("ro.bin"), "ABC");
  EXPECT_EQ(t.journal(), run_header());
  EXPECT_NE(t.rig.line(2).find("読出し専用：変更出来ません"), std::string::npos);
}

TEST(ZebReadOnly, UnreadableFileEndsWithAMessage) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  chmod(dir.file("d.bin").c_str(), 0);
  chmod(dir.path().c_str(), 0777);
  run_unprivileged([&] {
    kit::test::Rig rig;
    kit::DosFs fs(dir.path());
    try {
      zeb_main(rig.con, fs, {"d.bin"});
    } catch (const kit::ProgramExit& e) {
      if (e.status == 1 && e.message == "zeb: cannot open d.bin: Permission denied") return 0;
      std::fprintf(stderr, "%d %s\n", e.status, e.message.c_str());
    }
    return 1;
  });
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header());
}

TEST(ZebNoJournal, JournalThatCannotBeOpenedMeansViewOnly) {
  ZebRun t(kEditKeys);
  std::filesystem::create_directory(t.dir.file("ZEB.JNL"));
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  EXPECT_TRUE(t.rig.line(6).starts_with("│ 00000000 41 42 43 44 45 "));
  EXPECT_NE(t.rig.line(2).find("ジャーナル異常：変更出来ません"), std::string::npos);
  EXPECT_EQ(t.dir.read("d.bin"), kLetters20);
}

TEST(ZebNoJournal, JournalThatCannotBeWrittenMeansViewOnly) {
  ZebRun t(kEditKeys);
  std::filesystem::create_symlink("/dev/full", t.dir.file("ZEB.JNL"));
  t.dir.write("d.bin", kLetters20);
  t.run_until_keys_end({"d.bin"});
  EXPECT_NE(t.rig.line(2).find("ジャーナル異常：変更出来ません"), std::string::npos);
  EXPECT_EQ(t.dir.read("d.bin"), kLetters20);
}

// A "\ZEB.JNL" that is a link to nothing is not followed (its target is
// never created), and a drive without write bits gets no journal, whoever
// runs zeb: both make the run a viewer.
TEST(ZebNoJournal, NoJournalIsCreatedThroughALinkOrInAClosedDirectory) {
  for (std::string kind : {"dangling", "closed"}) {
    SCOPED_TRACE(kind);
    ZebRun t(kEditKeys);
    t.dir.write("d.bin", kLetters20);
    if (kind == "dangling") std::filesystem::create_symlink(t.dir.file("elsewhere"), t.dir.file("ZEB.JNL"));
    else ::chmod(t.dir.path().c_str(), 0555);
    t.run_until_keys_end({"d.bin"});
    ::chmod(t.dir.path().c_str(), 0755);
    EXPECT_NE(t.rig.line(2).find("ジャーナル異常：変更出来ません"), std::string::npos);
    EXPECT_EQ(t.dir.read("d.bin"), kLetters20);
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("elsewhere")));
    if (kind == "closed") {
      EXPECT_FALSE(std::filesystem::exists(t.dir.file("ZEB.JNL")));
    }
  }
}

// A FIFO named "\ZEB.JNL" would hold the open until something reads it; a
// device is no journal either. Both make the run a viewer at once.
TEST(ZebNoJournal, JournalThatIsNoRegularFileMeansViewOnly) {
  for (std::string kind : {"fifo", "device"}) {
    SCOPED_TRACE(kind);
    ZebRun t(kEditKeys);
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(t.dir.file("ZEB.JNL").c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink("/dev/null", t.dir.file("ZEB.JNL"));
    }
    t.dir.write("d.bin", kLetters20);
    t.run_until_keys_end({"d.bin"});
    EXPECT_NE(t.rig.line(2).find("ジャーナル異常：変更出来ません"), std::string::npos);
    EXPECT_EQ(t.dir.read("d.bin"), kLetters20);
  }
}

// Control bytes of the file's name reach the journal as '?': printing the
// journal runs no escape sequence, and the FILE line stays one line.
TEST(ZebJournalName, ControlBytesOfTheNameAreWrittenAsQuestionMarks) {
  const std::string name = "a\x1b[2Jb\nc\x7f.bin";
  ZebRun t("41");
  t.dir.write(name, "q");
  t.run_until_keys_end({name});
  EXPECT_EQ(t.dir.read(name), "A");
  EXPECT_EQ(t.journal(), run_header() + file_line("a?[2Jb?c?.bin") + record("00000000", "71", "41", true));
}

// A name whose bytes are no UTF-8 (0xFF 0xFE) shows and is journalled with
// one '?' per invalid byte and everything after them kept.
TEST(ZebJournalName, InvalidNameBytesBecomeOneQuestionMarkEach) {
  const std::string name = "\xFF\xFE.BIN";
  ZebRun t("41");
  t.dir.write(name, "q");
  t.run_until_keys_end({name});
  EXPECT_EQ(t.dir.read(name), "A");
  EXPECT_TRUE(t.rig.line(4).starts_with("┌─FILE:??.BIN ─")) << t.rig.line(4);
  EXPECT_EQ(t.journal(), run_header() + file_line("??.BIN") + record("00000000", "71", "41", true));
}

TEST(ZebNoJournal, JournalFullMidRunStopsChangesWithoutARecord) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  // From the third key on the journal can grow no more.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  HookedTerminal term("61" "72" "73<Tab>Z", 3, [&] {
    rlimit limit = saved;
    limit.rlim_cur = std::filesystem::file_size(dir.file("ZEB.JNL"));
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(dir.read("d.bin"), "a" + kLetters20.substr(1));
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin") + record("00000000", "41", "61", true));
  // The refused byte shows as the file holds it.
  EXPECT_TRUE(kit::screen_line(con, 6).starts_with("│ 00000000 61 42 43 ")) << kit::screen_line(con, 6);
  EXPECT_NE(kit::screen_line(con, 2).find("ジャーナル異常：変更出来ません"), std::string::npos);
}

// A full disk: the data file lies on a small file system that is full, and
// its bytes are a hole, so that overwriting them needs room. The change is
// not made, its record is taken back, the sign says so and the row shows
// what the file holds; later changes are refused.
TEST(ZebFullDisk, FailedWriteIsShownAndLeavesNoRecord) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir mount_point;
  if (mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  const std::string data = mount_point.file("d.bin");
  ASSERT_EQ(truncate_new(data, 20), 0);
  std::string filler(4096, 'f');
  for (int i = 0; i < 64 && append_file(mount_point.file("filler"), filler); ++i) {
  }

  ZebRun t("41" "<Right>42" "<Tab>Z");
  t.run_until_keys_end({data});
  EXPECT_EQ(kit::test::read_file(data), std::string(20, '\0'));
  // The run header and the file line, no record.
  const std::string journal = t.journal();
  EXPECT_TRUE(journal.starts_with(run_header() + "FILE:")) << journal;
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3) << journal;
  EXPECT_NE(t.rig.line(2).find("ファイルに書き込めません：変更出来ません"), std::string::npos) << t.rig.line(2);
  EXPECT_TRUE(t.rig.line(6).starts_with("│ 00000000 00 00 00 ")) << t.rig.line(6);
}

// ---- a journal shared with other runs ---------------------------------------

// Another zeb on the same drive: its own open of "\ZEB.JNL" (its own lock
// and end), its run header, its file line and one record.
void other_run_appends(const TempDir& dir) {
  UpdateJournal other;
  ASSERT_TRUE(other.open(dir.file("ZEB.JNL")));
  ASSERT_TRUE(other.write_run_header());
  ASSERT_TRUE(other.write_file_line("b.bin"));
  ASSERT_TRUE(other.write_record(5, 0x30, 0x31, AfterForm::with_blank));
}

// A record never lands under another run's file line: when another run
// appended since this run's last record, its header and file line come again.
TEST(ZebSharedJournal, EachRecordStandsUnderItsOwnFileLine) {
  TempDir dir;
  dir.write("a.bin", kLetters20);
  HookedTerminal term("41" "42", 3, [&] { other_run_appends(dir); });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"a.bin"}), kit::ScriptExhausted);
  EXPECT_EQ(dir.read("a.bin"), "AB" + kLetters20.substr(2));
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("a.bin") + record("00000000", "41", "41", true) +
                                     run_header() + file_line("b.bin") + record("00000005", "30", "31", true) +
                                     run_header() + file_line("a.bin") + record("00000001", "42", "42", true));
}

// A change the file does not take is taken back out of the journal, and
// only that: the other run's header, file line and record stay whole.
TEST(ZebSharedJournal, TakingBackARecordNeverCutsAnotherRunsRecords) {
  TempDir dir;
  dir.write("a.bin", kLetters20);
  HookedTerminal term("61" "62" "<Tab>Z", 3, [&] {
    other_run_appends(dir);
    chmod(dir.file("a.bin").c_str(), 0444);  // the next write-back fails, root's too
  });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"a.bin"}), kit::ScriptExhausted);
  EXPECT_EQ(dir.read("a.bin"), "a" + kLetters20.substr(1));
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("a.bin") + record("00000000", "41", "61", true) +
                                     run_header() + file_line("b.bin") + record("00000005", "30", "31", true));
  EXPECT_NE(kit::screen_line(con, 2).find("ファイルに書き込めません：変更出来ません"), std::string::npos);
}

// Two hex digits, as typed or as zeb --write takes them.
std::string hex_text(uint8_t b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

// Another run of the same drive that takes the journal's lock in a process
// of its own and keeps it until told: it says when it has the lock, and on
// release first does what it was given to do under the lock.
class LockHolder {
 public:
  LockHolder(const TempDir& dir, std::function<void(UpdateJournal&)> under_lock) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      UpdateJournal other;
      if (!other.open(dir.file("ZEB.JNL"))) _exit(3);
      const UpdateJournal::Hold hold(other.shared());
      if (!hold.ok()) _exit(4);
      char c = 'l';
      if (::write(ready[1], &c, 1) != 1) _exit(5);
      pollfd wait{release[0], POLLIN, 0};
      ::poll(&wait, 1, 30'000);  // never longer, whatever the test does
      if (under_lock) under_lock(other);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    locked_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  bool locked() const { return locked_; }
  // Lets it go on, and waits until it has ended; its status.
  int release() {
    if (release_ >= 0) {
      ::close(release_);
      release_ = -1;
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
  int status_ = -1;
};

// A byte that another run journals and writes while this zeb waits for
// the lock, in the row this zeb changes, stays: zeb reads the row under the
// lock and writes only the byte the user changed.
TEST(ZebSharedJournal, ByteAnotherRunWroteWhileThisOneWaitedStays) {
  TempDir dir;
  dir.write("d.bin", std::string(64, '\0'));
  std::unique_ptr<LockHolder> other;
  std::thread releaser;
  HookedTerminal term("42", 2, [&] {
    other = std::make_unique<LockHolder>(dir, [&](UpdateJournal& journal) {
      kit::DataFile file;
      const uint8_t aa = 0xAA;
      if (!journal.write_run_header() || !journal.write_file_line("d.bin") ||
          !journal.write_record(5, 0x00, 0xAA, AfterForm::with_blank) ||
          !file.open(dir.file("d.bin"), kit::DataFile::Access::read_write) || file.write_inside(5, &aa, 1) != 1)
        _exit(6);
    });
    ASSERT_TRUE(other->locked());
    // Lets it go on a little after zeb has begun to wait for the lock.
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      other->release();
    });
  });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted);
  ASSERT_TRUE(releaser.joinable());
  releaser.join();
  EXPECT_EQ(other->release(), 0);
  std::string expected(64, '\0');
  expected[0] = 0x42;
  expected[5] = static_cast<char>(0xAA);
  EXPECT_TRUE(dir.read("d.bin") == expected);
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin") + run_header() + file_line("d.bin") +
                                     record("00000005", "00", "AA", true) + run_header() + file_line("d.bin") +
                                     record("00000000", "00", "42", true));
  EXPECT_TRUE(kit::screen_line(con, 6).starts_with("│ 00000000 42 00 00 00 00 AA 00 ")) << kit::screen_line(con, 6);
}

// A lock kept past the whole wait fails that one change, with the sign; the
// next change, once the lock is free, is made and the sign goes.
TEST(ZebSharedJournal, LockKeptPastTheWaitFailsThatChangeOnly) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  std::unique_ptr<LockHolder> other;
  kit::Console* shown = nullptr;
  HookedTerminal term("41" "42", {{2, [&] {
                                      other = std::make_unique<LockHolder>(dir, nullptr);
                                      ASSERT_TRUE(other->locked());
                                    }},
                                   {3, [&] {
                                      EXPECT_EQ(dir.read("d.bin"), kLetters20);
                                      EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin"));
                                      EXPECT_NE(kit::screen_line(*shown, 2).find("ジャーナル異常：変更出来ません"),
                                                std::string::npos);
                                      EXPECT_TRUE(kit::screen_line(*shown, 6).starts_with("│ 00000000 41 42 "));
                                      EXPECT_EQ(other->release(), 0);
                                    }}});
  kit::Console con(term);
  shown = &con;
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted);
  EXPECT_EQ(dir.read("d.bin"), "B" + kLetters20.substr(1));
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin") + record("00000000", "41", "42", true));
  EXPECT_EQ(kit::screen_line(con, 2).find("ジャーナル異常"), std::string::npos) << kit::screen_line(con, 2);
}

// Real processes at once on one file and one journal: a zeb typing over
// bytes 0 to 7 and looping zeb --write runs over bytes 8 to 15 of the same
// row. Every record starts from what the record before it left, and every
// byte holds what its last record says.
TEST(ZebSharedJournal, BytesAndRecordsAgreeWithSeveralWritersOnOneRow) {
  TempDir dir;
  dir.write("d.bin", std::string(32, '\0'));
  std::string script;
  for (int round = 0; round < 250; ++round) {
    for (int b = 0; b < 8; ++b) script += hex_text(static_cast<uint8_t>(round * 8 + b));
    for (int b = 0; b < 8; ++b) script += "<Left>";
  }
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(done[1]);
    kit::DosFs fs(dir.path());
    const int devnull = ::open("/dev/null", O_WRONLY);
    for (int round = 0;; ++round) {
      pollfd ended{done[0], POLLIN, 0};
      if (::poll(&ended, 1, 0) != 0 || round > 100000) _exit(0);
      std::string bytes;
      for (int b = 0; b < 8; ++b) bytes += hex_text(static_cast<uint8_t>(0x80 + (round + b) % 0x70));
      if (zeb_write({"8", bytes, "d.bin"}, fs, ScriptStreams{devnull, devnull}) != 0) _exit(7);
    }
  }
  ::close(done[0]);
  {
    kit::test::Rig rig(script);
    kit::DosFs fs(dir.path());
    EXPECT_THROW(zeb_main(rig.con, fs, {"d.bin"}), kit::ScriptExhausted);
  }
  ::close(done[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<JournalRun> runs;
  std::string error;
  ASSERT_TRUE(read_update_journal(dir.file("ZEB.JNL"), [](std::string_view) { return true; }, runs, error)) << error;
  // Each record's before value is what the record before it for the same
  // byte left there: no run wrote a byte behind the others' records.
  std::map<uint64_t, uint8_t> last;
  size_t breaks = 0;
  for (const JournalRun& run : runs)
    for (const ByteChange& c : run.changes) {
      const auto known = last.find(c.offset);
      const uint8_t was = known == last.end() ? 0 : known->second;
      if (c.before != was && breaks++ < 5) ADD_FAILURE() << "byte " << c.offset << " held " << int{c.before} << ", its last record left " << int{was};
      last[c.offset] = c.after;
    }
  EXPECT_EQ(breaks, 0u);
  const std::string file = dir.read("d.bin");
  ASSERT_EQ(last.size(), 16u);
  for (const auto& [offset, after] : last)
    EXPECT_EQ(static_cast<uint8_t>(file[offset]), after) << "byte " << offset;
}

// ---- a file that changes under the editor ----------------------------------

TEST(ZebShrink, ByteGoneBeforeTheSecondDigitIsNotWritten) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  // Byte 0x12 is edited; the file loses its last four bytes meanwhile.
  HookedTerminal term("<Down><Right><Right>7" "a", 5, [&] { truncate(dir.file("d.bin").c_str(), 16); });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted);
  EXPECT_EQ(dir.read("d.bin"), kLetters20.substr(0, 16));
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin"));
  EXPECT_TRUE(kit::screen_line(con, 7).starts_with("│ 00000010 ･･ ･･ ･･")) << kit::screen_line(con, 7);
}

TEST(ZebShrink, WriteBackNeverLengthensTheFile) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  // Byte 0x11 is edited; the file shrinks to 0x13 bytes meanwhile: the
  // byte still exists, the row's last byte no longer does.
  HookedTerminal term("<Down><Right>7" "a", 4, [&] { truncate(dir.file("d.bin").c_str(), 19); });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted);
  EXPECT_EQ(dir.read("d.bin"), kLetters20.substr(0, 17) + "zS");
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("d.bin") + record("00000011", "52", "7A", true));
}

TEST(ZebShrink, RowChangedDuringTheWaitIsShownAsTheFileHoldsIt) {
  TempDir dir;
  dir.write("d.bin", kLetters20);
  HookedTerminal term("7a", 2, [&] { truncate(dir.file("d.bin").c_str(), 3); });
  kit::Console con(term);
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(con, fs, {"d.bin"}), kit::ScriptExhausted);
  EXPECT_EQ(dir.read("d.bin"), "zBC");
  EXPECT_TRUE(kit::screen_line(con, 6).starts_with("│ 00000000 7A 42 43 ･･ ･･")) << kit::screen_line(con, 6);
  EXPECT_NE(kit::screen_line(con, 6).find("  zBC  "), std::string::npos) << kit::screen_line(con, 6);
}

// ---- beyond 4 GiB ------------------------------------------------------------

TEST(ZebLargeFile, RowsPastFourGiBAreReadAndWrittenAtTheirTrueOffsets) {
  TempDir dir;
  const std::string path = dir.file("big.bin");
  constexpr off_t kSize = 5LL << 30;
  constexpr off_t kLastRow = kSize - 16;       // 0x13FFFFFF0
  constexpr off_t kAlias = kLastRow & 0xFFFFFFFF;  // the same low 32 bits
  SKIP_WITHOUT_SPARSE_FILES(dir.path(), kSize);
  {
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    ASSERT_EQ(pwrite(fd, "ABCDEFGHIJKLMNOP", 16, kLastRow), 16);
    close(fd);
  }
  kit::test::Rig rig("<End><Up>" "<Down>7a");
  kit::DosFs fs(dir.path());
  EXPECT_THROW(zeb_main(rig.con, fs, {"big.bin"}), kit::ScriptExhausted);
  // The address column shows every digit: the ninth over the frame's edge.
  EXPECT_TRUE(rig.line(6).starts_with(" 13FFFFFE0 00 00 ")) << rig.line(6);
  EXPECT_TRUE(rig.line(7).starts_with(" 13FFFFFF0 7A 42 43 44 ")) << rig.line(7);
  EXPECT_TRUE(rig.line(8).starts_with(" 140000000 ･･ ･･ ")) << rig.line(8);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char got[16], alias[16];
  ASSERT_EQ(pread(fd, got, 16, kLastRow), 16);
  ASSERT_EQ(pread(fd, alias, 16, kAlias), 16);
  struct stat st {};
  fstat(fd, &st);
  close(fd);
  EXPECT_EQ(std::string(got, 16), "zBCDEFGHIJKLMNOP");
  EXPECT_EQ(std::string(alias, 16), std::string(16, '\0'));
  EXPECT_EQ(st.st_size, kSize);
  EXPECT_EQ(dir.read("ZEB.JNL"), run_header() + file_line("big.bin") + record("13FFFFFF0", "41", "7A", true));
}

// F6 takes the eight digits of a 5 GiB file's row numbers; the rows past
// 4 GiB show their ninth digit over the frame's left edge, and the edge comes
// back wherever a row below 4 GiB moves in: by a scroll either way, by HOME.
TEST(ZebLargeFile, PagePastFourGiBShowsItsAddressesWhole) {
  TempDir dir;
  constexpr off_t kSize = 5LL << 30;
  SKIP_WITHOUT_SPARSE_FILES(dir.path(), kSize);
  {
    int fd = open(dir.file("big.bin").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    close(fd);
  }
  kit::DosFs fs(dir.path());
  const std::string cells = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................";
  auto run = [&](const std::string& keys) {
    auto rig = std::make_unique<kit::test::Rig>(keys);
    EXPECT_THROW(zeb_main(rig->con, fs, {"big.bin"}), kit::ScriptExhausted);
    return rig;
  };
  {
    auto rig = run("<F6>10000000");
    EXPECT_EQ(split_lines(rig->attrs())[6], std::string(6, '.') + std::string(8, '#') + std::string(66, '.'));
  }
  {
    auto rig = run("<F6>10000000<Enter>");
    EXPECT_EQ(rtrim(rig->line(6)), " 100000000 " + cells + "　 │");
    EXPECT_EQ(rtrim(rig->line(21)), " 1000000F0 " + cells + "　 │");
  }
  {
    // One row back: the row before 4 GiB comes in at the top with the edge.
    auto rig = run("<F6>10000000<Enter><Up>");
    EXPECT_TRUE(rig->line(6).starts_with("│ FFFFFFF0 00 ")) << rig->line(6);
    EXPECT_TRUE(rig->line(7).starts_with(" 100000000 00 ")) << rig->line(7);
    EXPECT_TRUE(rig->line(21).starts_with(" 1000000E0 00 ")) << rig->line(21);
  }
  {
    // The last page below 4 GiB, then one row forward from its bottom line.
    auto rig = run("<F6>FFFFFF0<Enter>" + times(15, "<Down>") + "<Down>");
    EXPECT_TRUE(rig->line(6).starts_with("│ FFFFFF10 00 ")) << rig->line(6);
    EXPECT_TRUE(rig->line(20).starts_with("│ FFFFFFF0 00 ")) << rig->line(20);
    EXPECT_TRUE(rig->line(21).starts_with(" 100000000 00 ")) << rig->line(21);
  }
  {
    auto rig = run("<F6>10000000<Enter><Home>");
    for (int y = 6; y <= 21; ++y) EXPECT_TRUE(rig->line(y).starts_with("│ 00000")) << rig->line(y);
  }
}

// ---- the break -----------------------------------------------------------------

TEST(ZebBreak, CtrlCEndsWithStatus130AndTouchesNothing) {
  ZebRun t("4<C-c>");
  t.dir.write("d.bin", kLetters20);
  try {
    t.run({"d.bin"});
    ADD_FAILURE() << "no ProgramExit";
  } catch (const kit::ProgramExit& e) {
    EXPECT_EQ(e.status, 130);
  }
  EXPECT_EQ(t.dir.read("d.bin"), kLetters20);
  EXPECT_EQ(t.journal(), run_header() + file_line("d.bin"));
}

}  // namespace
}  // namespace zeb::test
