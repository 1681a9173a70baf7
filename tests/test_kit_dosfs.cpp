// DOS drives and paths on the host: path mapping, drives from the
// environment, current directories, directory search and DOS wildcards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/dosfs.hpp"
#include "common/text/sjis.hpp"
#include "tests/fixtures.hpp"
#include "tests/needs.hpp"

namespace {

namespace fsys = std::filesystem;
using kit::DirEntry;
using kit::DosFs;

using kit::test::TempDir;

using kit::test::write_file;

// A sparse file of the given size: nothing is written, so sizes beyond 4 GiB
// cost no disk space.
void sparse_file(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, size), 0) << path;
  close(fd);
}

// Sets the modification time to a local time.
void set_mtime(const std::string& path, int year, int mon, int day, int h, int m, int s) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// Sets an environment variable for the life of a scope, then puts it back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// ---- path mapping ------------------------------------------------------------

// Drive A: with a work tree, a Japanese name, a long name and a link out of
// the drive; B: another directory, D: a directory that does not exist, and
// no E:.
struct Drives {
  TempDir a, b;
  DosFs fs;
  Drives() : fs(a.path(), {"", b.path(), "", b / "nowhere"}) {
    fsys::create_directories(a / "Work/Sub");
    write_file(a / "Work/Data.Bin");
    write_file(a / "データ.bin");
    write_file(a / "a very long file name.text");
    fsys::create_directory_symlink("/", a / "up");
    write_file(b / "B.TXT");
    fsys::create_directory(b / "Deep");
  }
};

struct PathCase {
  const char* name;
  int drive;          // current drive while the path is mapped
  const char* cwd;    // a change_directory before the mapping, or nullptr
  std::string path;   // Shift-JIS
  std::string host;   // expected; "A/" and "B/" stand for the drives' roots, "" for no mapping
};

TEST(DosFsPath, MapsDosAndHostPaths) {
  EnvVar home("HOME", "/home/dos-user");
  const std::string h = "/home/dos-user";
  const PathCase cases[] = {
      {"FullPath", 0, nullptr, "A:\\WORK\\DATA.BIN", "A/Work/Data.Bin"},
      {"LowerCaseAndSlashes", 1, nullptr, "a:/work/data.bin", "A/Work/Data.Bin"},
      {"RootRelativeOnCurrentDrive", 1, nullptr, "\\B.TXT", "B/B.TXT"},
      {"RootRelativeIgnoresCwd", 0, "\\WORK\\SUB", "\\WORK\\DATA.BIN", "A/Work/Data.Bin"},
      {"RelativeToCwd", 0, "\\WORK", "DATA.BIN", "A/Work/Data.Bin"},
      {"DriveRelativeToThatDrivesCwd", 1, "A:\\WORK", "A:DATA.BIN", "A/Work/Data.Bin"},
      {"DotDotInside", 0, "\\WORK\\SUB", "..\\DATA.BIN", "A/Work/Data.Bin"},
      {"DotStays", 0, nullptr, "A:\\WORK\\.\\SUB\\.", "A/Work/Sub"},
      {"NewFileKeepsItsName", 0, nullptr, "\\TAV.JNL", "A/TAV.JNL"},
      {"Root", 0, nullptr, "A:\\", "A"},
      {"DotDotAtRoot", 0, nullptr, "A:\\..", ""},
      {"DotDotAtRootRelative", 0, nullptr, "..", ""},
      {"DotDotAboveRootFromBelow", 0, "\\WORK", "..\\..\\X", ""},
      {"DotDotThroughLinkStaysInDrive", 0, nullptr, "A:\\UP\\..", "A"},
      {"DotDotThroughLinkNeverAbove", 0, nullptr, "A:\\UP\\..\\..", ""},
      {"LinkIsFollowed", 0, nullptr, "A:\\UP\\TMP", "A/up/tmp"},
      {"DriveC", 0, nullptr, "C:\\", "/"},
      {"DriveCBelow", 0, nullptr, "c:\\tmp", "/tmp"},
      {"DriveNowhereStillMaps", 0, nullptr, "D:\\X.BIN", "B/nowhere/X.BIN"},
      {"DriveNotSet", 0, nullptr, "E:\\X", ""},
      {"LetterBeyondK", 0, nullptr, "L:\\X", ""},
      {"NotALetter", 0, nullptr, "1:\\X", ""},
      {"JapaneseName", 0, nullptr, kit::sj("A:\\データ.bin"), "A/データ.bin"},
      {"LongNameWhole", 0, nullptr, "A:\\A VERY LONG FILE NAME.TEXT", "A/a very long file name.text"},
      {"NulNeverMaps", 0, nullptr, std::string("A:\\WORK\0\\..\\..", 14), ""},
      {"HostAbsolute", 0, nullptr, "/etc/../x", "/etc/../x"},
      {"HostRelative", 0, "\\WORK", "./x", "./x"},
      {"HostTypedInShiftJis", 0, nullptr, kit::sj("/tmp/データ"), "/tmp/データ"},
      {"HostHome", 0, nullptr, "~/x", h + "/x"},
      {"HostUnknownUser", 0, nullptr, "~no-such-user-here/x", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    Drives d;
    ASSERT_TRUE(d.fs.set_current_drive(c.drive));
    if (c.cwd) {
      ASSERT_TRUE(d.fs.change_directory(c.cwd));
    }
    std::string expected = c.host;
    if (expected.rfind("A", 0) == 0 && (expected.size() == 1 || expected[1] == '/'))
      expected = d.a.path() + expected.substr(1);
    else if (expected.rfind("B/", 0) == 0)
      expected = d.b.path() + expected.substr(1);
    EXPECT_EQ(d.fs.host_path(c.path), expected);
  }
}

struct CdCase {
  const char* name;
  std::vector<std::string> steps;  // change_directory calls in order
  std::vector<bool> results;
  std::string a_dir, b_dir;  // current directories of A: and B: afterwards
  int current;               // the current drive, which no cd changes
};

TEST(DosFsPath, ChangeDirectoryKeepsOneDirectoryPerDrive) {
  const CdCase cases[] = {
      {"Into", {"WORK"}, {true}, "A:\\WORK", "B:\\", 0},
      {"IntoCaseBlind", {"\\work\\sub"}, {true}, "A:\\work\\sub", "B:\\", 0},
      {"UpAgain", {"\\WORK\\SUB", ".."}, {true, true}, "A:\\WORK", "B:\\", 0},
      {"NotAboveRoot", {"\\WORK", "..\\.."}, {true, false}, "A:\\WORK", "B:\\", 0},
      {"NotAFile", {"\\WORK\\DATA.BIN"}, {false}, "A:\\", "B:\\", 0},
      {"NotMissing", {"\\NONE"}, {false}, "A:\\", "B:\\", 0},
      {"OtherDrive", {"B:\\DEEP", "A:\\WORK"}, {true, true}, "A:\\WORK", "B:\\DEEP", 0},
      {"NoDrive", {"E:\\"}, {false}, "A:\\", "B:\\", 0},
      {"DriveNowhereHasItsRoot", {"D:\\", "D:\\X"}, {true, false}, "A:\\", "B:\\", 0},
      {"RootAlways", {"\\WORK", "\\"}, {true, true}, "A:\\", "B:\\", 0},
      {"Empty", {""}, {false}, "A:\\", "B:\\", 0},
  };
  for (const CdCase& c : cases) {
    SCOPED_TRACE(c.name);
    Drives d;
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(d.fs.change_directory(c.steps[i]), c.results[i]) << i;
    EXPECT_EQ(d.fs.current_drive(), c.current);
    // Names are kept as typed: the host's case is found when the path is used.
    EXPECT_EQ(d.fs.current_directory(), c.a_dir);
    ASSERT_TRUE(d.fs.set_current_drive(1));
    EXPECT_EQ(d.fs.current_directory(), c.b_dir);
  }
  // The host working directory never changes.
  char before[4096], after[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  Drives d;
  ASSERT_TRUE(d.fs.change_directory("A:\\WORK\\SUB"));
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
}

TEST(DosFsPath, DriveWithoutRootCannotBecomeCurrent) {
  Drives d;
  EXPECT_FALSE(d.fs.set_current_drive(4));   // E: not set
  EXPECT_FALSE(d.fs.set_current_drive(11));  // beyond K:
  EXPECT_FALSE(d.fs.set_current_drive(-1));
  EXPECT_EQ(d.fs.current_drive(), 0);
  EXPECT_TRUE(d.fs.set_current_drive(3));  // D: is set, even if it points nowhere
  EXPECT_TRUE(d.fs.find_entries("*.*", kit::kAttrDirectory, 1500).empty());
}

// ---- drives from the environment ----------------------------------------------

TEST(DosFsDrives, EnvironmentSetsDrivesAndChildSeesTheSame) {
  TempDir start, b;
  EnvVar va("DOS_DRIVE_A", nullptr), vb("DOS_DRIVE_B", b.path().c_str()), vc("DOS_DRIVE_C", nullptr),
      vd("DOS_DRIVE_D", "sub/"), ve("DOS_DRIVE_E", ""), vk("DOS_DRIVE_K", "/k/"), vh("DOS_DRIVE_H", "~/h"),
      home("HOME", "/home/dos-user");
  DosFs fs = DosFs::from_environment(start.path());
  const std::string expected[kit::kDriveCount] = {
      start.path(), b.path(), "/", start / "sub", "", "", "", "/home/dos-user/h", "", "", "/k"};
  for (int d = 0; d < kit::kDriveCount; ++d) EXPECT_EQ(fs.drive_root(d), expected[d]) << char('A' + d);

  // A child started with the exported environment sees the same drives, its
  // drive A: included, wherever it starts.
  fs.export_drives();
  DosFs child = DosFs::from_environment("/somewhere/else");
  for (int d = 0; d < kit::kDriveCount; ++d) EXPECT_EQ(child.drive_root(d), expected[d]) << char('A' + d);
  EXPECT_STREQ(std::getenv("DOS_DRIVE_E"), "");  // no drive: left as it was
}

// ---- directory search -----------------------------------------------------------

// Files of every kind in one root, with a subdirectory.
// The listing holds a sparse file of 5 GiB; tests that make one skip where
// the file system cannot.
constexpr uint64_t kListingBig = (5ULL << 30) + 7;
#define SKIP_WITHOUT_LISTING() SKIP_WITHOUT_SPARSE_FILES(std::filesystem::temp_directory_path().string(), kListingBig)

struct Listing {
  TempDir a;
  DosFs fs{a.path()};
  Listing() {
    write_file(a / "b.txt", "abc");
    write_file(a / "A.TXT", "12345");
    write_file(a / ".hidden");
    write_file(a / "ro.bin", "x");
    chmod((a / "ro.bin").c_str(), 0444);
    sparse_file(a / "big.bin", kListingBig);
    fsys::create_directory(a / "Zeta");
    fsys::create_directory(a / "alpha");
    fsys::create_directory(a / ".git");
    write_file(a / "Zeta/inner.bin", "inner");
    fsys::create_directory_symlink(a / "Zeta", a / "linkdir");
    fsys::create_symlink(a / "missing", a / "dead");
    mkfifo((a / "pipe").c_str(), 0644);
    set_mtime(a / "A.TXT", 1993, 5, 12, 10, 20, 31);
  }
};

struct Expected {
  std::string name;
  uint8_t attribute;
  int64_t size;
};

TEST(DosFsSearch, ListsInNameOrderWithAttributes) {
  SKIP_WITHOUT_LISTING();
  Listing l;
  const std::vector<Expected> root = {
      {"A.TXT", 0x00, 5},      {"alpha", 0x10, 0}, {"b.txt", 0x00, 3},  {"big.bin", 0x00, (5LL << 30) + 7},
      {"linkdir", 0x10, 0},    {"ro.bin", 0x01, 1}, {"Zeta", 0x10, 0},
  };
  std::vector<DirEntry> got = l.fs.find_entries("A:\\*.*", kit::kAttrDirectory, 1500);
  ASSERT_EQ(got.size(), root.size()) << ::testing::PrintToString(names_of(got));
  for (size_t i = 0; i < root.size(); ++i) {
    SCOPED_TRACE(root[i].name);
    EXPECT_EQ(got[i].name, root[i].name);
    EXPECT_EQ(got[i].attribute, root[i].attribute);
    EXPECT_EQ(got[i].size, root[i].size);
  }
  // The packed time stamp, seconds in two-second steps.
  EXPECT_EQ(got[0].date, (13 << 9) | (5 << 5) | 12);
  EXPECT_EQ(got[0].time, (10 << 11) | (20 << 5) | 15);
}

struct SearchCase {
  const char* name;
  const char* cwd;  // current directory of A: before the search
  const char* pattern;
  uint8_t mask;
  size_t max;
  std::vector<std::string> names;
};

TEST(DosFsSearch, PatternsMasksAndSubdirectories) {
  const SearchCase cases[] = {
      {"FilesOnly", nullptr, "*.*", 0x00, 1500, {"A.TXT", "b.txt", "big.bin", "ro.bin"}},
      {"Prefix", nullptr, "\\A*.*", 0x10, 1500, {"A.TXT", "alpha"}},
      {"Extension", nullptr, "A:\\*.TXT", 0x10, 1500, {"A.TXT", "b.txt"}},
      {"OneCharacter", nullptr, "?.txt", 0x10, 1500, {"A.TXT", "b.txt"}},
      {"DriveOnly", nullptr, "A:B*.*", 0x10, 1500, {"b.txt", "big.bin"}},
      {"Max", nullptr, "*.*", 0x10, 3, {"A.TXT", "alpha", "b.txt"}},
      {"MaxSkipsWhatIsNotReturned", nullptr, "*.*", 0x10, 5, {"A.TXT", "alpha", "b.txt", "big.bin", "linkdir"}},
      {"DotsFirstInSubdirectory", nullptr, "A:\\ZETA\\*.*", 0x10, 1500, {".", "..", "inner.bin"}},
      {"DotsNeedTheMask", nullptr, "A:\\ZETA\\*.*", 0x00, 1500, {"inner.bin"}},
      {"DotsCountTowardsMax", nullptr, "A:\\ZETA\\*.*", 0x10, 2, {".", ".."}},
      {"RelativeToCwd", "\\LINKDIR", "*.*", 0x10, 1500, {".", "..", "inner.bin"}},
      {"PrefixHidesDots", "\\ZETA", "I*.*", 0x10, 1500, {"inner.bin"}},
      {"NoMatch", nullptr, "Q*.*", 0x10, 1500, {}},
      {"NoDirectory", nullptr, "\\NONE\\*.*", 0x10, 1500, {}},
      {"AboveRoot", nullptr, "\\..\\*.*", 0x10, 1500, {}},
      {"NoDrive", nullptr, "E:\\*.*", 0x10, 1500, {}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    SKIP_WITHOUT_LISTING();
    Listing l;
    if (c.cwd) {
      ASSERT_TRUE(l.fs.change_directory(c.cwd));
    }
    EXPECT_EQ(names_of(l.fs.find_entries(c.pattern, c.mask, c.max)), c.names);
  }
}

TEST(DosFsSearch, UnreadableDirectoryListsNothingAndCannotBeEntered) {
  SKIP_WITHOUT_LISTING();
  Listing l;
  fsys::create_directory(l.a / "locked");
  write_file(l.a / "locked/secret");
  chmod((l.a / "locked").c_str(), 0);
  if (geteuid() == 0) {
    // The superuser reads every directory; a directory that is gone is the
    // unreadable one it can have.
    chmod((l.a / "locked").c_str(), 0755);
    fsys::remove_all(l.a / "locked");
    fsys::create_symlink(l.a / "locked", l.a / "locked");  // a link to itself
  }
  EXPECT_TRUE(l.fs.find_entries("\\LOCKED\\*.*", 0x10, 1500).empty());
  EXPECT_FALSE(l.fs.change_directory("\\LOCKED"));
  EXPECT_EQ(l.fs.current_directory(), "A:\\");
  chmod((l.a / "locked").c_str(), 0755);
}

// Host names with no DOS form of their own are listed under stand-ins, shown
// safely, and lead back to the host name.
struct NameCase {
  const char* name;
  std::string host;  // UTF-8 or raw bytes
  std::string dos;   // Shift-JIS as listed
};

TEST(DosFsSearch, NamesWithoutShiftJisFormLeadBackWhole) {
  const NameCase cases[] = {
      {"Japanese", "データ.bin", kit::sj("データ.bin")},
      {"Greek", "Ω.dat", kit::sj("Ω.dat")},
      {"LongName", "a very long file name.text", "a very long file name.text"},
      {"NoShiftJis", "caf\xC3\xA9.txt", "caf?.txt"},
      {"Emoji", "\xF0\x9F\x98\x80.txt", "?.txt"},
      {"InvalidUtf8", "\xFF\xFEz.bin", "??z.bin"},
      {"TruncatedSequence", "x\xE3\x81", "x??"},
      {"ControlByte", "a\x01" "b", "a?b"},
      {"Escape", "a\x1B[2J", "a?[2J"},
      {"Backslash", "a\\b", "a?b~1"},  // after "a\x01b", which took "a?b"
      {"StandInTakenByRealName", "x\x7Fy", "x?y~1"},
      {"RealNameWithQuestionMark", "x?y", "x?y"},
      {"FullWidthTilde", "\xEF\xBD\x9E.txt", kit::sj("～") + ".txt"},
      {"WaveDash", "\xE3\x80\x9C.txt", kit::sj("～") + "~1.txt"},  // U+301C: 0x8160 leads back to U+FF5E
  };
  TempDir a;
  for (const NameCase& c : cases) write_file(a / c.host, c.host);
  DosFs fs(a.path());
  std::vector<DirEntry> got = fs.find_entries("*.*", 0x10, 1500);
  std::vector<std::string> listed = names_of(got);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.dos), listed.end())
        << ::testing::PrintToString(listed);
    EXPECT_EQ(fs.host_path("A:\\" + c.dos), a / c.host);
    // Nothing that would act on the screen or split a path.
    for (char ch : c.dos) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << c.dos;
  }
  // The same stand-ins on every listing, and a filter sees them too.
  EXPECT_EQ(names_of(fs.find_entries("*.*", 0x10, 1500)), listed);
  EXPECT_EQ(names_of(fs.find_entries("A?B*.*", 0x10, 1500)), (std::vector<std::string>{"a?b", "a?b~1"}));
  // A stand-in path works before any listing, in a fresh file system.
  DosFs fresh(a.path());
  EXPECT_EQ(fresh.host_path("A:\\caf?.txt"), a / "caf\xC3\xA9.txt");
}

TEST(DosFsSearch, StopsAtMaxInNameOrder) {
  // 1600 names: the search stops at max, in name order.
  TempDir a;
  for (int i = 1600; i >= 1; --i) write_file(a / ("F" + std::to_string(10000 + i)));
  DosFs fs(a.path());
  std::vector<DirEntry> got = fs.find_entries("*.*", 0x10, 1500);
  ASSERT_EQ(got.size(), 1500u);
  EXPECT_EQ(got.front().name, "F10001");
  EXPECT_EQ(got.back().name, "F11500");
}

// ---- wildcards ------------------------------------------------------------------

struct MatchCase {
  std::string pattern, name;
  bool match;
};

TEST(DosFsWildcard, MatchesLikeDosWithoutRegardToCase) {
  const MatchCase cases[] = {
      {"*.*", "DATA.BIN", true},
      {"*.*", "README", true},
      {"*.*", "archive.tar.gz", true},
      {"*", "X", true},
      {"*.*", "", false},
      {"A*.*", "apple", true},
      {"A*.*", "Alpha.TXT", true},
      {"A*.*", "banana", false},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "notes.txt.bak", false},
      {"?.BIN", "x.bin", true},
      {"?.BIN", "xy.bin", false},
      {"DATA.*", "DATA", true},
      {"DATA.*", "DATABASE", false},
      {"D?TA", "data", true},
      {"*A*", "bAnana", true},
      {"**.*", "x", true},
      {kit::sj("デ*.*"), kit::sj("データ.bin"), true},
      {kit::sj("?ータ.bin"), kit::sj("データ.bin"), true},  // one double-byte character, one '?'
      {kit::sj("??ータ.bin"), kit::sj("データ.bin"), false},
      {"\x83\x61", "\x83\x41", false},  // the second byte of a pair never folds
      {"\xB1*.*", "\xB1X", true},       // half-width katakana as it stands
      {"1*.*", "1st", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(DosFs::wildcard_match(c.pattern, c.name), c.match) << "'" << c.pattern << "' '" << c.name << "'";
  }
}

}  // namespace
