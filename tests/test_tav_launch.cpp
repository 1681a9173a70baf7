// TAV's application menu (F1) and shell command (F2) on the headless backend:
// the menu's texts, highlights and moves, the ways back, and what happens
// around a child program. The children really run: stand-in tools on PATH
// and a stand-in interpreter named by COMSPEC record what they were given;
// the terminal below records the console as it is handed over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "common/console/keyboard.hpp"
#include "common/headless/headless.hpp"
#include "tests/recording_terminal.hpp"
#include "tests/test_tav_support.hpp"

namespace tav::test {
namespace {

using kit::test::EnvVar;
using kit::test::HandOver;
using kit::test::RecordingTerminal;
using kit::test::user_keys;

// What a child leaves behind when it redefines the keys: ROLL UP types "x".
kit::KeyData keys_left_by_child() {
  kit::KeyData keys{};
  keys[kit::key_area_offset(kit::kRollUp)] = 'x';
  return keys;
}

// One run of TAV with drive A: on a fresh temporary directory, the user's
// keys installed, and a directory of stand-in tools that is all of PATH
// (with the standard directories the stand-ins need after it).
struct LaunchRun {
  TempDir dir;
  TempDir bin;
  RecordingTerminal term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  EnvVar path{"PATH", bin.path() + ":/usr/bin:/bin"};

  explicit LaunchRun(std::string_view script) {
    term.con = &con;
    term.add_script(script);
    kit::KeyData keys = user_keys();
    con.key_data_transfer(kit::KeyTransfer::write, keys);
  }

  // A stand-in tool: writes its arguments, one a line, to <name>.args, then
  // runs body (a shell command line: its way of ending).
  void tool(std::string_view name, std::string_view body = "exit 0") {
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + bin.file(std::string(name) + ".args") + "'\n" +
                         std::string(body) + "\n";
    bin.write(name, script);
    chmod(bin.file(name).c_str(), 0755);
  }
  std::string args_of(std::string_view name) const { return bin.read(std::string(name) + ".args"); }

  int run() { return tav_main(con, fs, {}); }
  void run_until_keys_end() { EXPECT_THROW(tav_main(con, fs, {}), kit::ScriptExhausted); }

  std::string screen() const {
    std::string out;
    for (const std::string& l : split_lines(kit::screen_text(con))) {
      if (!out.empty()) out += '\n';
      out += rtrim(l);
    }
    return out;
  }
  std::string line(int y) const { return rtrim(kit::screen_line(con, y)); }
  // The columns of line y in reverse white, as "x-x" ranges.
  std::string reverse_columns(int y) const {
    std::string attrs = split_lines(kit::screen_attrs(con))[static_cast<size_t>(y - 1)];
    std::string out;
    for (size_t x = 0; x < attrs.size(); ++x) {
      if (attrs[x] != '#') continue;
      size_t end = x;
      while (end + 1 < attrs.size() && attrs[end + 1] == '#') ++end;
      if (!out.empty()) out += ' ';
      out += std::to_string(x + 1) + "-" + std::to_string(end + 1);
      x = end;
    }
    return out;
  }
};

// The application menu in the frame on lines 19 to 25.
const std::string kAppMenuFrame = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│ ［TAVアプリケーションメニュー］                                              │
|│                                                                              │
|│ ZEB起動        QAF起動        　終　了　                                     │
|│                                                                              │
|│                                                                              │
|└──────────────────────────────────────────────────────────────────────────────┘)";

// F1 over the start screen: the banner stays, only the frame is drawn anew.
const std::string kAppMenuOverStart =
    kTitleBar + times(6, kBlankLine) + kBanner + times(2, kBlankLine) + kAppMenuFrame;
// The application menu after a tool: the whole screen drawn anew.
const std::string kAppMenuScreen = kTitleBar + times(15, kBlankLine) + kAppMenuFrame;

// The shell prompt box over the start screen.
const std::string kPromptOverStart = kTitleBar + kBlankLine + R"(
|    ┌──────────────────────────────────────────────────────────────────────────┐
|    │ 起動するコマンドを入れて下さい。(７０文字以内)　　　　　　　　　　　　　 │
|    │                                                                       　 │
|    └──────────────────────────────────────────────────────────────────────────┘)" +
                                     kBlankLine + kBanner + times(2, kBlankLine) + kMenuFrame;

// The screen text of a blank screen: 25 lines of 80 blanks.
std::string blank_screen_text() {
  std::string out;
  for (int y = 1; y <= 25; ++y) out += std::string(80, ' ') + (y < 25 ? "\n" : "");
  return out;
}

// Answer columns on line 22: "ZEB起動", "QAF起動", the ten columns of the third.
constexpr const char* kAnswerColumns[] = {"", "3-9", "18-24", "33-42"};

// ---- the application menu ---------------------------------------------------------

TEST(TavApplicationMenu, DrawsItsTextsInTheFrameWithZebHighlighted) {
  LaunchRun t("<F1>");
  t.run_until_keys_end();
  EXPECT_EQ(t.screen(), fenced(kAppMenuOverStart));
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(t.reverse_columns(y), y == 22 ? "3-9" : "") << "line " << y;
  EXPECT_TRUE(t.term.hand_overs.empty());
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

struct MoveCase {
  std::string name;
  std::string keys;  // after F1
  int answer;        // highlighted afterwards
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class TavApplicationMenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TavApplicationMenuMoves, HighlightTheExpectedAnswer) {
  LaunchRun t("<F1>" + GetParam().keys);
  t.run_until_keys_end();
  EXPECT_EQ(t.reverse_columns(22), kAnswerColumns[GetParam().answer]);
  // The third answer is drawn with full-width blanks, highlighted with half-width ones.
  const std::string back = GetParam().answer == 3 ? "  終　了  " : "　終　了　";
  EXPECT_EQ(t.line(22), "│ ZEB起動        QAF起動        " + back + "                                     │");
  EXPECT_EQ(t.line(20), "│ ［TAVアプリケーションメニュー］                                              │");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TavApplicationMenuMoves,
    ::testing::Values(MoveCase{"Opens", "", 1}, MoveCase{"RightOnce", "<Right>", 2},
                      MoveCase{"RightTwice", "<Right><Right>", 3},
                      MoveCase{"RightStopsAtThree", "<Right><Right><Right>", 3},
                      MoveCase{"LeftAtOneStays", "<Left>", 1}, MoveCase{"RightThenLeft", "<Right><Left>", 1},
                      MoveCase{"LeftFromThree", "<Right><Right><Left>", 2},
                      MoveCase{"DigitsSixAndFour", "664", 2}, MoveCase{"FourAtOneStays", "4", 1},
                      // ROLL UP delivers 0xE1 and then '6': no flush, so its second byte moves.
                      MoveCase{"RollUpSecondByteMoves", "<PgDn>", 2},
                      MoveCase{"RollUpTwiceMovesTwice", "<PgDn><PgDn>", 3},
                      MoveCase{"OtherKeysIgnored", "<Right>x<Up><Down><F5>5<BS>", 2}),
    [](const auto& info) { return info.param.name; });

struct BackCase {
  std::string name;
  std::string keys;  // from the start screen, ending in the application menu's way back
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class TavApplicationMenuBack : public ::testing::TestWithParam<BackCase> {};

TEST_P(TavApplicationMenuBack, RedrawsTheMainMenuAtItemOneAndStartsNothing) {
  LaunchRun t(GetParam().keys);
  t.run_until_keys_end();
  EXPECT_EQ(t.screen(), fenced(kStartScreen));  // the banner was never cleared
  EXPECT_EQ(t.reverse_columns(22), item_columns(1));
  EXPECT_TRUE(t.term.hand_overs.empty());
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

// The main menu goes on from item 1 afterwards.
TEST(TavApplicationMenu, MainMenuGoesOnFromItemOne) {
  LaunchRun t("<Right><Right><Right><F1><Right><Esc><Right>");
  t.run_until_keys_end();
  EXPECT_EQ(t.reverse_columns(22), item_columns(2));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TavApplicationMenuBack,
    ::testing::Values(BackCase{"EscOnZeb", "<F1><Esc>"}, BackCase{"EscOnQaf", "<F1><Right><Esc>"},
                      BackCase{"ReturnOnBack", "<F1><Right><Right><Enter>"},
                      BackCase{"SpaceOnBack", "<F1><Right><Right><Space>"},
                      BackCase{"FromItemFour", "<Right><Right><Right><F1><Esc>"}),
    [](const auto& info) { return info.param.name; });

// ---- starting a tool ----------------------------------------------------------------

struct ToolCase {
  std::string name;
  std::string keys;
  std::string tool;  // the one that runs
  std::string other;
  int answer;
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class TavStartTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(TavStartTool, HandsOverABlankScreenAndTheUserKeysThenRedrawsEverything) {
  const ToolCase& c = GetParam();
  LaunchRun t(c.keys);
  t.tool(c.tool);
  t.tool(c.other);
  t.run_until_keys_end();

  EXPECT_EQ(t.args_of(c.tool), "TAV\n");  // exactly one argument, TAV
  EXPECT_EQ(t.args_of(c.other), "");      // the other tool did not run
  ASSERT_EQ(t.term.hand_overs.size(), 1u);
  const HandOver& h = t.term.hand_overs[0];
  EXPECT_EQ(h.screen, blank_screen_text());  // all blank
  EXPECT_EQ(h.keys, user_keys());
  EXPECT_FALSE(h.cursor_visible);  // the cursor stays hidden as TAV has it
  EXPECT_EQ(h.window, kit::Rect{});

  EXPECT_EQ(t.screen(), fenced(kAppMenuScreen));
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(t.reverse_columns(y), y == 22 ? kAnswerColumns[c.answer] : "") << y;
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
  EXPECT_FALSE(t.con.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Answers, TavStartTool,
                         ::testing::Values(ToolCase{"ZebByReturn", "<F1><Enter>", "zeb", "qaf", 1},
                                           ToolCase{"ZebBySpace", "<F1><Space>", "zeb", "qaf", 1},
                                           ToolCase{"QafByReturn", "<F1><Right><Enter>", "qaf", "zeb", 2},
                                           ToolCase{"QafAfterMoves", "<F1><Right><Right><Left><Space>", "qaf",
                                                    "zeb", 2}),
                         [](const auto& info) { return info.param.name; });

TEST(TavStartTool, StaysInTheMenuWithTavKeysWorking) {
  LaunchRun t("<F1><Enter><Enter><Right>");
  t.tool("zeb");
  t.run_until_keys_end();
  EXPECT_EQ(t.term.hand_overs.size(), 2u);  // the menu stayed on answer 1
  EXPECT_EQ(t.reverse_columns(22), kAnswerColumns[2]);
}

TEST(TavStartTool, EscThenDrawsTheMainMenuOverTheNewScreen) {
  LaunchRun t("<F1><Enter><Esc>");
  t.tool("zeb");
  t.run_until_keys_end();
  EXPECT_EQ(t.screen(), fenced(kMenuScreen));
  EXPECT_EQ(t.reverse_columns(22), item_columns(1));
}

TEST(TavStartTool, MissingToolRunsNothingAndSaysNothing) {
  LaunchRun t("<F1><Right><Enter>");
  t.tool("zeb");  // no qaf anywhere
  t.run_until_keys_end();
  EXPECT_TRUE(t.term.hand_overs.empty());
  EXPECT_EQ(t.args_of("zeb"), "");
  // The screen is drawn anew as after a run.
  EXPECT_EQ(t.screen(), fenced(kAppMenuScreen));
  EXPECT_EQ(t.reverse_columns(22), kAnswerColumns[2]);
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

TEST(TavStartTool, MissingToolThenThePresentOne) {
  LaunchRun t("<F1><Right><Enter><Left><Enter>");
  t.tool("zeb");
  t.run_until_keys_end();
  EXPECT_EQ(t.term.hand_overs.size(), 1u);
  EXPECT_EQ(t.args_of("zeb"), "TAV\n");
  EXPECT_EQ(t.reverse_columns(22), kAnswerColumns[1]);
}

class TavFailingTool : public ::testing::TestWithParam<std::string> {};

TEST_P(TavFailingTool, LeavesTavWorking) {
  LaunchRun t("<F1><Enter><Right>");
  t.tool("zeb", GetParam());
  t.run_until_keys_end();
  EXPECT_EQ(t.term.hand_overs.size(), 1u);
  EXPECT_EQ(t.screen(), fenced(kAppMenuScreen));
  EXPECT_EQ(t.reverse_columns(22), kAnswerColumns[2]);
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

INSTANTIATE_TEST_SUITE_P(Endings, TavFailingTool,
                         ::testing::Values("exit 3", "kill -KILL $$", "kill -TERM $$", "kill -INT $$"));

// ---- the shell command ------------------------------------------------------------------

TEST(TavShellCommand, ShowsThePromptBoxWithTheUserKeysAndTheCursor) {
  LaunchRun t("<F2>");
  t.run_until_keys_end();
  EXPECT_EQ(t.screen(), fenced(kPromptOverStart));
  for (int y = 1; y <= 25; ++y) {
    const char* expected = y == 7 ? "7-76" : y == 22 ? "3-8" : "";
    EXPECT_EQ(t.reverse_columns(y), expected) << "line " << y;
  }
  EXPECT_TRUE(t.con.cursor_visible());
  EXPECT_EQ(t.con.cursor_screen(), (kit::Pos{7, 7}));
  EXPECT_EQ(t.con.key_definitions(), user_keys());  // active while typing
}

// A stand-in interpreter named by COMSPEC writes its two arguments.
struct Interpreter {
  TempDir dir;
  std::string seen = dir.file("seen");
  EnvVar comspec{"COMSPEC", dir.file("interp")};
  explicit Interpreter(std::string_view body = "exit 0") {
    dir.write("interp", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > '" + seen + "'\n" + std::string(body) + "\n");
    chmod(dir.file("interp").c_str(), 0755);
  }
  bool ran() const { return std::filesystem::exists(seen); }
  std::string line() const { return dir.read("seen"); }
};

struct LineCase {
  std::string name;
  std::string keys;  // after F2
  std::string seen;  // "-c|<the line as UTF-8>"
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TavShellCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TavShellCommandLine, ReachesTheInterpreterAsTypedThenTheScreenIsWhole) {
  Interpreter interp;
  LaunchRun t("<F2>" + GetParam().keys);
  t.run_until_keys_end();
  EXPECT_EQ(interp.line(), GetParam().seen);
  ASSERT_EQ(t.term.hand_overs.size(), 1u);
  const HandOver& h = t.term.hand_overs[0];
  EXPECT_EQ(h.screen, blank_screen_text());  // blank: no pause, no output kept
  EXPECT_TRUE(h.cursor_visible);
  EXPECT_EQ(h.keys, user_keys());
  EXPECT_EQ(t.screen(), fenced(kMenuScreen));
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(t.reverse_columns(y), y == 22 ? item_columns(1) : "") << y;
  EXPECT_FALSE(t.con.cursor_visible());
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TavShellCommandLine,
    ::testing::Values(LineCase{"Return", "dir a:<Enter>", "-c|dir a:"},
                      LineCase{"EscRunsTheTypedLine", "dir a:<Esc>", "-c|dir a:"},
                      LineCase{"ShellSyntaxUntouched", "echo '$HOME' \"; x\" | y<Enter>",
                               "-c|echo '$HOME' \"; x\" | y"},
                      LineCase{"ShiftJisBecomesUtf8", "echo 漢字ｶﾅ<Enter>", "-c|echo 漢字ｶﾅ"},
                      LineCase{"UserKeysWhileTyping", "<F1> x<Enter>", "-c|dir x"},
                      LineCase{"Backspace", "ab<BS>c<Enter>", "-c|ac"},
                      LineCase{"SeventyOneCharactersKeepSeventy", times(71, "a") + "<Enter>",
                               "-c|" + times(70, "a")},
                      LineCase{"ThirtyFiveKanjiFill", times(36, "字") + "<Enter>", "-c|" + times(35, "字")}),
    [](const auto& info) { return info.param.name; });

class TavShellCommandNothing : public ::testing::TestWithParam<std::string> {};

TEST_P(TavShellCommandNothing, RunsNothingAndRedrawsTheMenu) {
  Interpreter interp;
  LaunchRun t("<F2>" + GetParam());
  t.run_until_keys_end();
  EXPECT_FALSE(interp.ran());
  EXPECT_TRUE(t.term.hand_overs.empty());
  EXPECT_EQ(t.screen(), fenced(kMenuScreen));
  EXPECT_EQ(t.reverse_columns(22), item_columns(1));
  EXPECT_FALSE(t.con.cursor_visible());
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

// An empty line, and a line with a byte pair that has no UTF-8 form (a
// stand-in character could be shell syntax, so it is not started at all).
INSTANTIATE_TEST_SUITE_P(Lines, TavShellCommandNothing,
                         ::testing::Values("<Enter>", "<Esc>", "a<BS><Enter>", "rm <hex:810D><Enter>"));

struct EndingCase {
  std::string name;
  std::string command;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class TavShellCommandEnding : public ::testing::TestWithParam<EndingCase> {};

// With the standard shell: the command runs in the start directory (drive
// A:), and however it ends, TAV takes the terminal back and goes on.
TEST_P(TavShellCommandEnding, LeavesTavWorking) {
  unsetenv("COMSPEC");
  LaunchRun t("");
  const std::string command = "printf made >" + t.dir.file("O") + ";" + GetParam().command;
  ASSERT_LE(command.size(), 70u);
  t.term.add_script("<F2>" + command + "<Enter><Right>");
  t.run_until_keys_end();
  EXPECT_EQ(t.dir.read("O"), "made");
  EXPECT_EQ(t.term.hand_overs.size(), 1u);
  EXPECT_EQ(t.reverse_columns(22), item_columns(2));
  EXPECT_EQ(t.screen(), fenced(kMenuScreen));
  EXPECT_EQ(t.con.key_definitions(), kit::tav_key_table());
}

INSTANTIATE_TEST_SUITE_P(Endings, TavShellCommandEnding,
                         ::testing::Values(EndingCase{"Success", "true"}, EndingCase{"Failure", "exit 3"},
                                           EndingCase{"Killed", "kill -KILL $$"},
                                           EndingCase{"Interrupted", "kill -INT $$"},
                                           EndingCase{"MissingProgram", "no-such-program 2>&-"}),
                         [](const auto& info) { return info.param.name; });

// ---- the user's keys across a child ---------------------------------------------------------

class TavKeysAfterChild : public ::testing::TestWithParam<std::string> {};

// Keys that a child redefines for good are the ones TAV gives back at its end.
TEST_P(TavKeysAfterChild, AreTheOnesRestoredAtTheEnd) {
  Interpreter interp;
  LaunchRun t(GetParam() + "<Esc><Right><Enter>");
  t.tool("zeb");
  t.term.child_keys = keys_left_by_child();
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.term.hand_overs.size(), 1u);
  EXPECT_EQ(t.con.key_definitions(), keys_left_by_child());
}

INSTANTIATE_TEST_SUITE_P(Children, TavKeysAfterChild, ::testing::Values("<F1><Enter><Esc>", "<F2>true<Enter>"));

}  // namespace
}  // namespace tav::test
