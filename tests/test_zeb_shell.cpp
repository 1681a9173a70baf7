// ZEB's nested command shell (F10) on the headless backend. The shell really
// runs: COMSPEC names a stand-in interpreter that records how it was started;
// the terminal below records the console as it is handed over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "common/console/keyboard.hpp"
#include "common/headless/headless.hpp"
#include "tests/english.hpp"
#include "tests/recording_terminal.hpp"
#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

using kit::test::HandOver;
using kit::test::RecordingTerminal;
using kit::test::user_keys;

kit::KeyData keys_left_by_shell() {
  kit::KeyData keys{};
  keys[kit::key_area_offset(kit::kF10)] = 'x';
  return keys;
}

// One run of ZEB on DATA.BIN (64 counting bytes) with the user's keys
// installed and COMSPEC naming a stand-in interpreter, which writes its
// argument count to "argc" and then runs body.
struct ShellRun {
  TempDir dir;
  TempDir bin;
  RecordingTerminal term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  std::string old_comspec;
  bool had_comspec = std::getenv("COMSPEC") != nullptr;

  explicit ShellRun(std::string_view script, std::string_view body = "exit 0") {
    if (had_comspec) old_comspec = std::getenv("COMSPEC");
    term.con = &con;
    term.add_script(script);
    kit::KeyData keys = user_keys();
    con.key_data_transfer(kit::KeyTransfer::write, keys);
    dir.write("DATA.BIN", counting(64));
    bin.write("shell", "#!/bin/sh\necho $# > '" + bin.file("argc") + "'\n" + std::string(body) + "\n");
    chmod(bin.file("shell").c_str(), 0755);
    setenv("COMSPEC", bin.file("shell").c_str(), 1);
  }
  ~ShellRun() {
    if (had_comspec) setenv("COMSPEC", old_comspec.c_str(), 1);
    else unsetenv("COMSPEC");
  }

  int run() { return zeb_main(con, fs, {"DATA.BIN"}); }
  void run_until_keys_end() { EXPECT_THROW(zeb_main(con, fs, {"DATA.BIN"}), kit::ScriptExhausted); }
  std::string argc() const { return bin.read("argc"); }
};

// The screen of F10 as the shell starts: the two banner lines, nothing else.
std::string shell_banner_screen(std::string_view hint = "EXITと入れるとZEBに戻ります。") {
  std::string out;
  for (int y = 1; y <= 25; ++y) {
    std::string line = y == 1 ? "ZEB Version 4.5 COMMAND-SHELL" : y == 2 ? std::string(hint) : "";
    // The banner's texts take as many columns as their Shift-JIS bytes.
    line += std::string(static_cast<size_t>(80 - static_cast<int>(kit::sj(line).size())), ' ');
    out += line + (y < 25 ? "\n" : "");
  }
  return out;
}

// Keys that bring the cursor to the ASCII side of byte 2 on dump line 2.
constexpr std::string_view kToTextSide = "<Down><Down><Right><Right><Tab>";

TEST(ZebShell, HandsTheBannerTheUserKeysTheCursorAndTheGuideLineToTheInterpreter) {
  ShellRun t(std::string(kToTextSide) + "<F10>");
  t.run_until_keys_end();
  ASSERT_EQ(t.term.hand_overs.size(), 1u);
  const HandOver& h = t.term.hand_overs[0];
  EXPECT_EQ(h.screen, shell_banner_screen());
  EXPECT_EQ(h.keys, user_keys());
  EXPECT_TRUE(h.cursor_visible);
  EXPECT_TRUE(h.guide_line_visible);
  EXPECT_EQ(h.cursor, (kit::Pos{1, 3}));
  EXPECT_EQ(t.argc(), "0\n");  // the interpreter itself, with no command
}

// In English the hint is English, in the same cells; the cursor waits where
// it waits under the design's hint.
TEST(ZebShell, TheBannerInEnglish) {
  kit::test::EnglishScreens english("zeb");
  ShellRun t(std::string(kToTextSide) + "<F10>");
  t.run_until_keys_end();
  ASSERT_EQ(t.term.hand_overs.size(), 1u);
  EXPECT_EQ(t.term.hand_overs[0].screen, shell_banner_screen("Type EXIT to go back to ZEB."));
  EXPECT_EQ(t.term.hand_overs[0].cursor, (kit::Pos{1, 3}));
}

class ZebShellEnding : public ::testing::TestWithParam<std::string> {};

// However the shell ends, the same page is back, the cursor on the first HEX
// cell of its line, with the editor's keys and the guide line hidden.
TEST_P(ZebShellEnding, GivesBackTheSamePage) {
  ShellRun before(kToTextSide);
  before.run_until_keys_end();

  ShellRun t(std::string(kToTextSide) + "<F10>", GetParam());
  t.run_until_keys_end();
  EXPECT_EQ(t.term.hand_overs.size(), 1u);
  EXPECT_EQ(kit::screen_text(t.con), kit::screen_text(before.con));
  EXPECT_EQ(kit::screen_attrs(t.con), kit::screen_attrs(before.con));
  EXPECT_EQ(before.con.cursor_screen(), (kit::Pos{63, 8}));
  EXPECT_EQ(t.con.cursor_screen(), (kit::Pos{12, 8}));
  EXPECT_TRUE(t.con.cursor_visible());
  EXPECT_FALSE(t.con.guide_line_visible());
  EXPECT_EQ(t.con.key_definitions(), kit::zeb_key_table());
}

INSTANTIATE_TEST_SUITE_P(Endings, ZebShellEnding,
                         ::testing::Values("exit 0", "exit 7", "kill -KILL $$", "kill -INT $$"));

// The editor is on the HEX side afterwards: "41" overwrites byte 0 of the row
// (on the text side it would have written '4' and '1' as text).
TEST(ZebShell, PutsTheEditorOnTheHexSide) {
  ShellRun t(std::string(kToTextSide) + "<F10>41<Esc>");
  EXPECT_EQ(t.run(), 0);
  std::string expected = counting(64);
  expected[32] = 0x41;
  EXPECT_EQ(t.dir.read("DATA.BIN"), expected);
}

// Keys the user redefined in the shell are the ones given back at the end.
TEST(ZebShell, KeysLeftByTheShellAreRestoredAtTheEnd) {
  ShellRun t("<F10><Esc>");
  t.term.child_keys = keys_left_by_shell();
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.con.key_definitions(), keys_left_by_shell());
}

}  // namespace
}  // namespace zeb::test
