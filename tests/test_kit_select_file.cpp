// The file selector on the headless console: the first page, moving and
// scrolling, subdirectories, the prefix filter, the drive change, the ways
// out, and how names and sizes fit the columns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/widgets/select_file.hpp"
#include "common/text/sjis.hpp"
#include "tests/fixtures.hpp"
#include "tests/needs.hpp"
#include "tests/rig.hpp"

namespace {
using kit::test::split_lines;
using kit::test::rtrim;
using kit::test::fenced;

namespace fsys = std::filesystem;

using kit::test::TempDir;

// A file of the given size (sparse, so large sizes cost nothing) dated
// 12 May 1993, 10:20:30 local time.
void make_file(const std::string& path, off_t size = 0) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("cannot make " + path);
  close(fd);
  struct tm tm {};
  tm.tm_year = 93;
  tm.tm_mon = 4;
  tm.tm_mday = 12;
  tm.tm_hour = 10;
  tm.tm_min = 20;
  tm.tm_sec = 30;
  tm.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Files F01.BIN, F02.BIN... (n of them, F0001.BIN... beyond 99) of 100 bytes each.
void numbered_files(const TempDir& dir, int n) {
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, n > 99 ? "F%04d.BIN" : "F%02d.BIN", i);
    make_file(dir / name, 100);
  }
}

std::string screen(const kit::test::Rig& rig) {
  std::string out;
  bool first = true;
  for (const std::string& l : split_lines(rig.text())) {
    out += (first ? "" : "\n") + rtrim(l);
    first = false;
  }
  return out;
}

// One run of the selector with drive A: (and B:) on fresh directories.
struct Session {
  TempDir a, b;
  kit::DosFs fs{a.path(), {"", b.path(), "", b / "nowhere"}};
  kit::test::Rig rig;
  std::string result = "keep";
  bool exhausted = false;

  // Runs the selector on the keys (TAV's or ZEB's); a script that runs out
  // leaves the screen as it waits for the next key.
  void select(std::string_view script, int mode = 1, bool zeb = false, kit::HelpBoxFn help = nullptr) {
    rig.keys(script);
    auto table = zeb ? kit::zeb_key_table() : kit::tav_key_table();
    rig.con.key_data_transfer(kit::KeyTransfer::write, table);
    try {
      kit::select_file(rig.con, fs, result, mode, zeb ? kit::kZebSelectorKeys : kit::kTavSelectorKeys, help);
    } catch (const kit::ScriptExhausted&) {
      exhausted = true;
    }
  }

  // List line n (1 to 15): screen columns 4 to 52, trailing blanks dropped;
  // the frame's full-width blanks, where no entry was drawn, count as blanks.
  std::string list_line(int n) const {
    std::string line = rig.line(4 + n);
    size_t left = line.find("│");
    size_t right = line.find("│", left + 1);
    line = line.substr(left + 5, right - left - 5);  // the bar, then columns 2 and 3
    for (size_t at; (at = line.find("　")) != std::string::npos;) line.replace(at, 3, "  ");
    return rtrim(line);
  }
  std::vector<std::string> list() const {
    std::vector<std::string> out;
    for (int n = 1; n <= 15; ++n) out.push_back(list_line(n));
    return out;
  }
  // The reverse-video columns of the screen as "line:from-to" runs.
  std::string reverse() const {
    std::string out;
    std::vector<std::string> attrs = split_lines(rig.attrs());
    for (size_t y = 0; y < attrs.size(); ++y)
      for (size_t x = 0; x < attrs[y].size(); ++x) {
        if (attrs[y][x] != '#') continue;
        size_t end = x;
        while (end + 1 < attrs[y].size() && attrs[y][end + 1] == '#') ++end;
        out += (out.empty() ? "" : " ") + std::to_string(y + 1) + ":" + std::to_string(x + 1) + "-" +
               std::to_string(end + 1);
        x = end;
      }
    return out;
  }
  // The reverse-video runs in the list area only.
  std::string list_reverse() const {
    std::string out;
    std::stringstream runs(reverse());
    for (std::string run; runs >> run;) {
      int y = std::stoi(run), x = std::stoi(run.substr(run.find(':') + 1));
      if (y >= 5 && y <= 19 && x <= 52) out += (out.empty() ? "" : " ") + run;
    }
    return out;
  }
  // The name on list line n.
  std::string name_on(int n) const {
    std::string l = list_line(n);
    size_t first = l.find_first_not_of(' ');
    return first == std::string::npos ? "" : l.substr(first, l.find(' ', first) - first);
  }
};

// ---- the first page -----------------------------------------------------------

TEST(SelectFileScreen, FirstPageListsTheRootOfTheCurrentDrive) {
  Session r;
  numbered_files(r.a, 20);
  fsys::create_directory(r.a / "SUB");
  ASSERT_TRUE(r.fs.change_directory("\\SUB"));  // every call starts at the root
  r.rig.con.cursor_to(3, 2);
  r.rig.con.write_text("TITLE BAR");
  r.select("");
  EXPECT_TRUE(r.exhausted);
  EXPECT_EQ(screen(r.rig), fenced(R"(
|
|  TITLE BAR
|
|┌────────────────────────────────────────────────────┐
|│        F01.BIN            100 1993/05/12 10:20:30  │
|│        F02.BIN            100 1993/05/12 10:20:30  │
|│        F03.BIN            100 1993/05/12 10:20:30  │
|│        F04.BIN            100 1993/05/12 10:20:30  │
|│        F05.BIN            100 1993/05/12 10:20:30  │
|│        F06.BIN            100 1993/05/12 10:20:30  │　　　　選択：上下
|│        F07.BIN            100 1993/05/12 10:20:30  │        中止：ESC
|│        F08.BIN            100 1993/05/12 10:20:30  │　　　　決定：リターン
|│        F09.BIN            100 1993/05/12 10:20:30  │ドライブ変更：F1
|│        F10.BIN            100 1993/05/12 10:20:30  │
|│        F11.BIN            100 1993/05/12 10:20:30  │
|│        F12.BIN            100 1993/05/12 10:20:30  │
|│        F13.BIN            100 1993/05/12 10:20:30  │
|│        F14.BIN            100 1993/05/12 10:20:30  │
|│        F15.BIN            100 1993/05/12 10:20:30  │
|└────────────────────────────────────────────────────┘
|
|
|   入力ファイル名を選んで下さい
|   現在のディレクトリ：\
|)"));
  EXPECT_EQ(r.reverse(), "5:4-51");
  // The list area is the text window while the selector waits.
  EXPECT_EQ(r.rig.con.window(), (kit::Rect{4, 5, 52, 19}));
}

TEST(SelectFileScreen, ModeChoosesTheTitle) {
  const std::pair<int, std::string> cases[] = {
      {1, "入力ファイル名を選んで下さい"},
      {2, "対象ファイル名を選んで下さい"},
      {3, "編集ファイル名を選んで下さい"},
      {0, ""},
      {4, ""},
  };
  for (const auto& [mode, title] : cases) {
    SCOPED_TRACE(mode);
    Session r;
    numbered_files(r.a, 1);
    r.select("", mode);
    EXPECT_EQ(rtrim(r.rig.line(23)), title.empty() ? "" : "   " + title);
  }
}

// ---- moving the highlight ---------------------------------------------------------

std::string times(int n, std::string_view key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

struct MoveCase {
  const char* name;
  int files;
  std::string script;
  int line;                 // the highlight's list line
  std::string highlighted;  // the name there
  std::string top, bottom;  // names on list lines 1 and 15 ("" for a blank line)
  bool zeb = false;
};

TEST(SelectFileMoves, HighlightMovesAndTheListScrollsByOneLine) {
  const MoveCase cases[] = {
      {"Down", 16, "<Down><Down>", 3, "F03.BIN", "F01.BIN", "F15.BIN"},
      {"UpAtTheFirstDoesNothing", 16, "<Up>8", 1, "F01.BIN", "F01.BIN", "F15.BIN"},
      {"DigitsAndSpace", 16, "2 8 ", 3, "F03.BIN", "F01.BIN", "F15.BIN"},
      {"FifteenFillTheArea", 15, times(16, "<Down>"), 15, "F15.BIN", "F01.BIN", "F15.BIN"},
      {"SixteenthScrollsUp", 16, times(15, "<Down>"), 15, "F16.BIN", "F02.BIN", "F16.BIN"},
      {"DownAtTheLastDoesNothing", 16, times(17, "<Down>"), 15, "F16.BIN", "F02.BIN", "F16.BIN"},
      {"UpInsideAfterScroll", 16, times(15, "<Down>") + times(14, "<Up>"), 1, "F02.BIN", "F02.BIN", "F16.BIN"},
      {"UpAtTopScrollsDown", 16, times(15, "<Down>") + times(15, "<Up>"), 1, "F01.BIN", "F01.BIN", "F15.BIN"},
      {"FewerThanALine", 3, times(5, "<Down>"), 3, "F03.BIN", "F01.BIN", ""},
      {"At1500TheListEnds", 1501, times(1505, "<Down>"), 15, "F1500.BIN", "F1486.BIN", "F1500.BIN"},
      {"ZebKeys", 16, "<Down><Down><Up>", 2, "F02.BIN", "F01.BIN", "F15.BIN", true},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session r;
    numbered_files(r.a, c.files);
    r.select(c.script, 1, c.zeb);
    ASSERT_TRUE(r.exhausted);
    EXPECT_EQ(r.name_on(c.line), c.highlighted);
    EXPECT_EQ(r.name_on(1), c.top);
    EXPECT_EQ(r.name_on(15), c.bottom);
    EXPECT_EQ(r.reverse(), std::to_string(4 + c.line) + ":4-51");
  }
}

TEST(SelectFileMoves, ScrollingKeepsEveryLineInOrder) {
  Session r;
  numbered_files(r.a, 40);
  r.select(times(20, "<Down>") + times(17, "<Up>"));
  // Highlight on F04 at the top; F04 to F18 below it.
  for (int n = 1; n <= 15; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "F%02d.BIN", n + 3);
    EXPECT_EQ(r.list_line(n), std::string(6, ' ') + name + "            100 1993/05/12 10:20:30") << n;
  }
  EXPECT_EQ(r.reverse(), "5:4-51");
}

// ---- subdirectories ---------------------------------------------------------------

// A:\ROOT.TXT, A:\SUB\INNER.BIN, A:\SUB\DEEP\X.BIN
struct Tree : Session {
  Tree() {
    make_file(a / "ROOT.TXT", 10);
    fsys::create_directories(a / "SUB/DEEP");
    make_file(a / "SUB/INNER.BIN", 20);
    make_file(a / "SUB/DEEP/X.BIN", 30);
  }
};

struct DirCase {
  const char* name;
  std::string script;
  std::string result;            // "keep" while the selector still waits
  std::string directory_line;    // line 24 while it waits
  std::vector<std::string> names;  // the names listed while it waits
};

TEST(SelectFileDirectories, EnterListAndChoose) {
  const std::string dir_label = "   現在のディレクトリ：";
  const DirCase cases[] = {
      {"ChooseAtRoot", "<Enter>", "A:\\ROOT.TXT", "", {}},
      {"EnterShowsDotsFirst", "<Down><Enter>", "keep", "A:\\SUB\\", {".", "..", "DEEP", "INNER.BIN"}},
      {"DotStays", "<Down><Enter><Enter>", "keep", "A:\\SUB\\", {".", "..", "DEEP", "INNER.BIN"}},
      {"DotDotToTheParent", "<Down><Enter><Down><Enter>", "keep", "A:\\", {"ROOT.TXT", "SUB"}},
      {"ChooseInSubdirectory", "<Down><Enter><Down><Down><Down><Enter>", "A:\\SUB\\INNER.BIN", "", {}},
      {"TwoDown", "<Down><Enter><Down><Down><Enter><Down><Down><Enter>", "A:\\SUB\\DEEP\\X.BIN", "", {}},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree r;
    r.select(c.script);
    EXPECT_EQ(r.result, c.result);
    if (c.result != "keep") {
      EXPECT_FALSE(r.exhausted);
      continue;
    }
    ASSERT_TRUE(r.exhausted);
    EXPECT_EQ(rtrim(r.rig.line(24)), dir_label + c.directory_line);
    std::vector<std::string> names;
    for (int n = 1; n <= 15 && !r.name_on(n).empty(); ++n) names.push_back(r.name_on(n));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(r.reverse(), c.names[0].front() == '.' ? "5:4-31" : "5:4-51");  // a directory: 28 columns
  }
}

TEST(SelectFileDirectories, ChoiceLeavesTheDirectoryAndDriveA) {
  Tree r;
  r.select("<F1>a<Down><Enter><Down><Down><Enter><Down><Down><Enter>");
  ASSERT_EQ(r.result, "A:\\SUB\\DEEP\\X.BIN");
  EXPECT_EQ(r.fs.host_path(r.result), r.a / "SUB/DEEP/X.BIN");
  EXPECT_EQ(r.fs.current_drive(), 0);
  EXPECT_EQ(r.fs.current_directory(), "A:\\SUB\\DEEP");  // where the file was chosen
  EXPECT_EQ(r.rig.con.window(), kit::Rect{});
  EXPECT_EQ(screen(r.rig), std::string(24, '\n'));
  EXPECT_EQ(r.reverse(), "");
}

// ---- the prefix filter ------------------------------------------------------------

struct FilterCase {
  const char* name;
  std::string script;
  std::vector<std::string> names;  // listed, or empty for the two-line message
  int line = 1;                    // the highlight's line
  std::string directory = "A:\\";  // on the directory line
};

// List lines 1 and 2 of the empty-listing display.
const std::string kNoFile = "│  ファイルが存在しないか        " + std::string(20, ' ') + "│";
const std::string kWrongDrive = "│  　　　ドライブが違います。　　" + std::string(20, ' ') + "│";

TEST(SelectFileFilter, ListsNamesBeginningWithTheKey) {
  const std::vector<std::string> all = {"2x.bin", "6z.bin", "8y.bin", "Alpha", "apple", "Avocado", "banana"};
  const FilterCase cases[] = {
      {"Letter", "a", {"Alpha", "apple", "Avocado"}},
      {"UpperCaseLetter", "A", {"Alpha", "apple", "Avocado"}},
      {"Digit", "6", {"6z.bin"}},
      {"BackslashListsAll", "a\\", all},
      {"EachKeyReplacesThePrefix", "ab", {"banana"}},
      {"TwoAndEightMove", "2228", all, 3, "\\"},  // no filter: the line is as at start-up
      {"NothingMatches", "q", {}},
      {"MovesAndReturnDoNothingOnTheMessage", "q<Down>2<Up><Enter>", {}},
      {"FilterAfterTheMessage", "qb", {"banana"}},
      {"NotRememberedIntoADirectory", "A<Enter><Down><Enter>", all},
      // The loop does not flush: ROLL UP's second byte, '6', arrives as a key.
      {"RollUpsSecondByteFilters", "<PgDn>", {"6z.bin"}},
      {"InsSecondByteMovesUp", "<Down><Down><Ins>", all, 2, "\\"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session r;
    for (const char* f : {"2x.bin", "6z.bin", "8y.bin", "apple", "Avocado", "banana"}) make_file(r.a / f);
    fsys::create_directory(r.a / "Alpha");
    r.select(c.script);
    ASSERT_TRUE(r.exhausted);
    EXPECT_EQ(rtrim(r.rig.line(24)), "   現在のディレクトリ：" + c.directory);  // never the prefix
    if (c.names.empty()) {
      EXPECT_EQ(rtrim(r.rig.line(5)), kNoFile);
      EXPECT_EQ(rtrim(r.rig.line(6)), kWrongDrive);
      EXPECT_EQ(r.reverse(), "");
      continue;
    }
    std::vector<std::string> names;
    for (int n = 1; n <= 15 && !r.name_on(n).empty(); ++n) names.push_back(r.name_on(n));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(r.name_on(c.line), c.names[static_cast<size_t>(c.line - 1)]);
  }
}

// ---- the drive change -------------------------------------------------------------

struct DriveCase {
  const char* name;
  std::string script;
  std::string directory_line;      // line 24 while the selector waits
  std::vector<std::string> names;  // listed, or empty for the two-line message
  int current;                     // the current drive while it waits
};

TEST(SelectFileDrives, DriveKeyListsThatRoot) {
  const DriveCase cases[] = {
      {"Letter", "<F1>b", "b:\\", {"B1.TXT", "B2.TXT"}, 1},
      {"UpperCase", "<F1>B", "B:\\", {"B1.TXT", "B2.TXT"}, 1},
      {"KanaKey", "<F1><hex:BA>", "B:\\", {"B1.TXT", "B2.TXT"}, 1},
      {"KanaKeyOfA", "<F1>b<F1><hex:C1>", "A:\\", {"A.BIN", "DIR"}, 0},
      {"BackToA", "<F1>b<F1>a", "a:\\", {"A.BIN", "DIR"}, 0},
      {"DriveStartsAtItsRoot", "<Down><Enter><F1>a", "a:\\", {"A.BIN", "DIR"}, 0},
      {"DriveNotSet", "<F1>e", "e:\\", {}, 0},
      {"DrivePointingNowhere", "<F1>d", "d:\\", {}, 3},
      {"BeyondK", "<F1>z", "z:\\", {}, 0},
      {"NotALetter", "<F1>.", ".:\\", {}, 0},
      {"ControlKeyShownSafely", "<F1><Esc>", "?:\\", {}, 0},
      {"LeadByteShownSafely", "<F1><hex:82>", "?:\\", {}, 0},
      {"FailedChangeKeepsTheDrive", "<F1>b<F1>e\\", "B:\\", {"B1.TXT", "B2.TXT"}, 1},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session r;
    make_file(r.a / "A.BIN");
    fsys::create_directory(r.a / "DIR");
    make_file(r.b / "B1.TXT");
    make_file(r.b / "B2.TXT");
    r.select(c.script);
    ASSERT_TRUE(r.exhausted);
    EXPECT_EQ(rtrim(r.rig.line(24)), "   現在のディレクトリ：" + c.directory_line);
    EXPECT_EQ(rtrim(r.rig.line(23)), "");  // the title does not come back
    EXPECT_EQ(r.fs.current_drive(), c.current);
    if (c.names.empty()) {
      EXPECT_EQ(rtrim(r.rig.line(5)), kNoFile);
      EXPECT_EQ(rtrim(r.rig.line(6)), kWrongDrive);
      continue;
    }
    std::vector<std::string> names;
    for (int n = 1; n <= 15 && !r.name_on(n).empty(); ++n) names.push_back(r.name_on(n));
    EXPECT_EQ(names, c.names);
  }
}

TEST(SelectFileDrives, PromptOverTheTitle) {
  Session r;
  numbered_files(r.a, 3);
  r.select("<F1>");
  ASSERT_TRUE(r.exhausted);
  EXPECT_EQ(rtrim(r.rig.line(23)), "   選択ドライブを入れて下さい");
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(r.list_line(n), "") << n;  // the list area is cleared first
}

TEST(SelectFileDrives, ChoiceOnAnotherDriveAndTheNextCallStartsAtA) {
  Session r;
  make_file(r.a / "A.BIN");
  make_file(r.b / "B1.TXT");
  make_file(r.b / "B2.TXT");
  r.select("<F1>b<Down><Enter>");
  EXPECT_EQ(r.result, "B:\\B2.TXT");
  EXPECT_EQ(r.fs.current_drive(), 0);
  r.result.clear();
  r.select("");
  EXPECT_EQ(r.name_on(1), "A.BIN");
  EXPECT_EQ(rtrim(r.rig.line(24)), "   現在のディレクトリ：\\");
}

// ---- the ways out --------------------------------------------------------------------

TEST(SelectFileCancel, EscLeavesTheResultAndDriveA) {
  const std::string scripts[] = {"<Esc>",      "<Down><Down><Esc>", "a<Esc>", "q<Esc>", "<F1>b<Esc>",
                                 "<F1>z<Esc>", times(20, "<Down>") + "<Enter><Esc>"};
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    Session r;
    numbered_files(r.a, 20);
    fsys::create_directory(r.a / "SUB");
    make_file(r.b / "B1.TXT");
    r.rig.con.cursor_to(1, 2);
    r.rig.con.write_text("TITLE BAR");
    r.select(script);
    EXPECT_FALSE(r.exhausted);
    EXPECT_EQ(r.result, "keep");
    EXPECT_EQ(r.fs.current_drive(), 0);
    EXPECT_EQ(screen(r.rig), "\nTITLE BAR" + std::string(23, '\n'));
    EXPECT_EQ(r.reverse(), "");
    EXPECT_EQ(r.rig.con.window(), kit::Rect{});
  }
}

TEST(SelectFileCancel, EmptyRootReturnsAtOnce) {
  Session r;  // drive A: holds only a hidden file
  make_file(r.a / ".profile");
  make_file(r.b / "B1.TXT");
  r.select("");
  EXPECT_FALSE(r.exhausted);  // no key was read
  EXPECT_EQ(r.result, "keep");
  EXPECT_EQ(r.rig.con.window(), kit::Rect{});
  EXPECT_EQ(rtrim(r.rig.line(4)), "┌────────────────────────────────────────────────────┐");
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(r.list_line(n), "") << n;

  // The current drive is not changed on this way out.
  Session d;
  ASSERT_TRUE(d.fs.set_current_drive(3));  // D: points nowhere
  d.select("");
  EXPECT_FALSE(d.exhausted);
  EXPECT_EQ(d.result, "keep");
  EXPECT_EQ(d.fs.current_drive(), 3);
}

// The help box hook runs between two keys: it lets a test change the files
// while the selector shows its listing.
std::function<void(kit::Console&)> g_help;
void help_hook(kit::Console& con) { g_help(con); }

TEST(SelectFileCancel, FilesVanishingBetweenListingAndChoosing) {
  {
    SCOPED_TRACE("directory");
    Tree r;
    g_help = [&](kit::Console&) { fsys::remove_all(r.a / "SUB"); };
    r.select("<Down><End><Enter>", 1, false, help_hook);
    ASSERT_TRUE(r.exhausted);
    // SUB cannot be entered: the root is listed again, without it.
    EXPECT_EQ(rtrim(r.rig.line(24)), "   現在のディレクトリ：A:\\");
    EXPECT_EQ(r.name_on(1), "ROOT.TXT");
    EXPECT_EQ(r.name_on(2), "");
    EXPECT_EQ(r.fs.current_directory(), "A:\\");
  }
  {
    SCOPED_TRACE("file");
    Tree r;
    g_help = [&](kit::Console&) { fsys::remove(r.a / "ROOT.TXT"); };
    r.select("<End><Enter>", 1, false, help_hook);
    // The path is handed back; the caller's open fails, which is its cancel.
    EXPECT_EQ(r.result, "A:\\ROOT.TXT");
    EXPECT_EQ(std::fopen(r.fs.host_path(r.result).c_str(), "rb"), nullptr);
  }
}

TEST(SelectFileHelp, TavShowsItsHelpBoxZebIgnoresHelp) {
  for (bool zeb : {false, true}) {
    SCOPED_TRACE(zeb ? "ZEB" : "TAV");
    Session r;
    numbered_files(r.a, 5);
    int calls = 0;
    g_help = [&](kit::Console& con) {
      ++calls;
      EXPECT_EQ(con.window(), kit::Rect{});
      EXPECT_EQ(con.stream_attr(), kit::kNormalWhite);
      EXPECT_EQ(con.key_pending(), false);  // the second byte of HELP is flushed
    };
    r.rig.con.set_colour(4, 7);  // the help box gets (3,7) whatever the caller left
    r.select("<Down><End><Down>", 1, zeb, help_hook);
    ASSERT_TRUE(r.exhausted);
    EXPECT_EQ(calls, zeb ? 0 : 1);
    EXPECT_EQ(r.name_on(3), "F03.BIN");
    EXPECT_EQ(r.list_reverse(), "7:4-51");
    EXPECT_EQ(r.rig.con.window(), (kit::Rect{4, 5, 52, 19}));
  }
}

// ---- names and sizes in the columns ------------------------------------------------

struct ShowCase {
  const char* name;
  std::string host;  // the host name of the only entry
  int64_t size;      // -1: a directory
  std::string line;  // list line 1 (UTF-8, from screen column 4)
  std::string dos;   // the name in the path handed back (Shift-JIS)
};

TEST(SelectFileColumns, NamesAndSizesStayInTheirColumns) {
  // A cut name ends in the shortening mark "～", one wide glyph in its two
  // columns, with no blank drawn beside it.
  const std::string when = " 1993/05/12 10:20:30";
  const ShowCase cases[] = {
      {"Short", "A.TXT", 123, "        A.TXT" "            123" + when, "A.TXT"},
      {"Twelve", "ABCDEFGH.TXT", 0, " ABCDEFGH.TXT" "              0" + when, "ABCDEFGH.TXT"},
      {"Thirteen", "ABCDEFGHI.TXT", 0, " ABCDEFGHI.TXT" "             0" + when, "ABCDEFGHI.TXT"},
      {"Eighteen", "ABCDEFGHIJKLMN.TXT", 0, " ABCDEFGHIJKLMN.TXT" "        0" + when, "ABCDEFGHIJKLMN.TXT"},
      {"NineteenIsCut", "ABCDEFGHIJKLMNO.TXT", 0, " ABCDEFGHIJKLMNO.～" "        0" + when, "ABCDEFGHIJKLMNO.TXT"},
      {"LongName", "a very long file name.text", 0, " a very long file～" "        0" + when,
       "a very long file name.text"},
      {"Japanese", "データ.bin", 9, "   データ.bin" "              9" + when, kit::sj("データ.bin")},
      {"LongJapaneseCutAtACharacter", "aあいうえおかきくけこ", 0, " aあいうえおかき～" "         0" + when,
       kit::sj("aあいうえおかきくけこ")},
      {"NoShiftJis", "caf\xC3\xA9", 0, "         caf?" "              0" + when, "caf?"},
      {"ControlBytes", "a\x1B[2J\x07", 0, "       a?[2J?" "              0" + when, "a?[2J?"},
      {"LargestExact", "max.bin", 99'999'999, "      max.bin" "       99999999" + when, "max.bin"},
      {"Scaled", "big.bin", 100'000'000, "      big.bin" "         97656K" + when, "big.bin"},
      {"OverFourGiB", "huge.bin", 5LL << 30, "     huge.bin" "       5242880K" + when, "huge.bin"},
      {"InMiB", "vast.bin", 10LL << 30, "     vast.bin" "         10240M" + when, "vast.bin"},
      {"LongDirectory", "a directory with a long name", -1, " a directory with～ <DIRECT>",
       "a directory with a long name"},
  };
  // Two cases are sparse files of 5 and 10 GiB.
  SKIP_WITHOUT_SPARSE_FILES(std::filesystem::temp_directory_path().string(), 10ULL << 30);
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session r;
    if (c.size < 0) fsys::create_directory(r.a / c.host);
    else make_file(r.a / c.host, c.size);
    r.select("");
    EXPECT_EQ(r.list_line(1), c.line);
    r.select("<Enter>");
    if (c.size < 0) {
      EXPECT_EQ(r.reverse(), "5:4-31");
      EXPECT_EQ(rtrim(r.rig.line(24)), "   現在のディレクトリ：A:\\" + kit::utf8_from_sjis(c.dos) + "\\");
      continue;
    }
    // The name is handed back whole, and leads back to the host file.
    EXPECT_EQ(r.result, "A:\\" + c.dos);
    EXPECT_EQ(r.fs.host_path(r.result), r.a / c.host);
  }
}

TEST(SelectFileColumns, LongCurrentDirectoryIsCutOnTheDirectoryLine) {
  const std::string deep = "DIRECTORY-NUMBER-ONE/DIRECTORY-NUMBER-TWO/DIRECTORY-NUMBER-THREE";
  const std::string down_three = "<Enter><Down><Down><Enter><Down><Down><Enter>";
  {
    Session r;
    fsys::create_directories(r.a / deep);
    make_file(r.a / (deep + "/END.BIN"), 1);
    r.select(down_three);
    ASSERT_TRUE(r.exhausted);
    // "A:\", "～" and the end of the directory text: 50 columns.
    EXPECT_EQ(rtrim(r.rig.line(24)), "   現在のディレクトリ：A:\\～\\DIRECTORY-NUMBER-TWO\\DIRECTORY-NUMBER-THREE\\");
    EXPECT_EQ(r.name_on(3), "END.BIN");
  }
  {
    Session r;
    fsys::create_directories(r.a / deep);
    make_file(r.a / (deep + "/END.BIN"), 1);
    r.select(down_three + "<Down><Down><Enter>");
    EXPECT_EQ(r.result, "A:\\DIRECTORY-NUMBER-ONE\\DIRECTORY-NUMBER-TWO\\DIRECTORY-NUMBER-THREE\\END.BIN");
    EXPECT_EQ(r.fs.host_path(r.result), r.a / (deep + "/END.BIN"));
  }
}

}  // namespace
