// Running command lines and family tools: the line reaches the interpreter as
// typed, a tool's arguments never become shell syntax, failures leave the
// caller working.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>

#include "common/process/run_command.hpp"
#include "common/text/sjis.hpp"
#include "tests/fixtures.hpp"
#include "tests/recording_terminal.hpp"
#include "tests/rig.hpp"

using kit::test::EnvVar;
using kit::test::TempDir;

namespace {




}  // namespace

TEST(RunCommand, TheLineRunsAsTypedThroughTheShell) {
  TempDir d;
  kit::test::Rig rig;
  // Without this, a COMSPEC inherited from the caller's environment could choose another
  // interpreter.
  unsetenv("COMSPEC");
  // A Shift-JIS line: the kanji reaches the shell as UTF-8.
  int status = kit::run_command(rig.con, kit::sj("echo 漢字 > '" + d.path() + "/out' && exit 3"));
  // The result is a wait status, not an exit code; WEXITSTATUS means something only after a normal
  // exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(kit::test::read_file(d.path() + "/out"), "漢字\n");
}

TEST(RunCommand, ComspecNamesTheInterpreterWhenItIsExecutable) {
  TempDir d;
  kit::test::Rig rig;
  const std::string interp = d.path() + "/interp";
  // The stub joins its first two arguments with a bar, so "-c|dir a:" proves that the line arrived
  // as one argument. The temporary stream closes the file at the end of the statement; a script
  // still open for writing could not be executed.
  std::ofstream(interp) << "#!/bin/sh\necho \"$1|$2\" > '" << d.path() << "/seen'\n";
  chmod(interp.c_str(), 0755);
  {
    EnvVar comspec("COMSPEC", interp);
    kit::run_command(rig.con, "dir a:");
    EXPECT_EQ(kit::test::read_file(d.path() + "/seen"), "-c|dir a:\n");
  }
  {
    EnvVar comspec("COMSPEC", "C:\\COMMAND.COM");  // not a host program: the standard shell
    int status = kit::run_command(rig.con, "exit 5");
    EXPECT_EQ(WEXITSTATUS(status), 5);
  }
}

TEST(RunCommand, FamilyToolArgumentsAreNeverShellSyntax) {
  TempDir d;
  kit::test::Rig rig;
  const std::string tool = d.path() + "/faketool";
  // Prints one argument per line, so an argument split at its blanks would show as extra lines.
  std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << d.path() << "/args'\n";
  chmod(tool.c_str(), 0755);
  // The two leading colons are empty entries, which a shell would read as the working directory;
  // the search has to get past them to the real directory.
  EnvVar path("PATH", std::string("::") + d.path() + ":/usr/bin:/bin");
  EXPECT_EQ(kit::find_family_tool("faketool"), tool);
  kit::run_family_tool(rig.con, "faketool", {"TAV", "x; touch " + d.path() + "/pwned"});
  EXPECT_EQ(kit::test::read_file(d.path() + "/args"), "TAV\nx; touch " + d.path() + "/pwned\n");
  // This file would exist if a shell had parsed the semicolon.
  EXPECT_NE(access((d.path() + "/pwned").c_str(), F_OK), 0);
}

TEST(RunCommand, MissingToolRunsNothingAndFailingChildrenLeaveTheCallerWorking) {
  kit::test::Rig rig;
  EXPECT_EQ(kit::find_family_tool("no-such-family-tool-here"), "");
  EXPECT_EQ(kit::run_family_tool(rig.con, "no-such-family-tool-here", {"TAV"}), -1);
  unsetenv("COMSPEC");
  // $$ is the shell's own process id, so the shell kills itself and the status reports a signal,
  // not an exit.
  int killed = kit::run_command(rig.con, "kill -TERM $$");
  ASSERT_TRUE(WIFSIGNALED(killed));
  EXPECT_EQ(WTERMSIG(killed), SIGTERM);
  int missing = kit::run_command(rig.con, "no-such-program-anywhere 2>/dev/null");
  // 127 is the shell's own answer for an unknown command: the shell did start, unlike the -1 for a
  // tool that was not found.
  EXPECT_EQ(WEXITSTATUS(missing), 127);
}

TEST(RunCommand, TheInterpreterIsComspecOnlyWhenItIsAnAbsoluteExecutable) {
  TempDir d;
  const std::string interp = d.path() + "/interp";
  std::ofstream(interp) << "#!/bin/sh\n";
  chmod(interp.c_str(), 0755);
  const std::string plain = d.path() + "/plain";
  std::ofstream(plain) << "#!/bin/sh\n";
  chmod(plain.c_str(), 0644);
  struct Case {
    const char* comspec;  // nullptr: unset
    std::string expected;
  };
  // /tmp has its execute bits set but is a directory, and plain is a file without them, so neither
  // test alone is enough. The c_str() pointers stay valid because both strings outlive the array.
  const Case cases[] = {
      {nullptr, "/bin/sh"},         {"", "/bin/sh"},
      {"C:\\COMMAND.COM", "/bin/sh"}, {"sh", "/bin/sh"},  // a bare name is not looked up anywhere
      {"/tmp", "/bin/sh"},          {plain.c_str(), "/bin/sh"},
      {interp.c_str(), interp},
  };
  for (const Case& c : cases) {
    // Declared outside the if so that the variable is still set when command_interpreter() runs.
    std::optional<EnvVar> comspec;
    if (c.comspec) comspec.emplace("COMSPEC", c.comspec);
    else unsetenv("COMSPEC");
    EXPECT_EQ(kit::command_interpreter(), c.expected) << (c.comspec ? c.comspec : "(unset)");
  }
}

TEST(RunCommand, TheInterpreterRunsWithNoArgumentsForANestedShell) {
  TempDir d;
  kit::test::Rig rig;
  const std::string interp = d.path() + "/interp";
  // $# counts the arguments: 0 rules out both a -c and an empty string.
  std::ofstream(interp) << "#!/bin/sh\necho \"$#\" > '" << d.path() << "/argc'\nexit 4\n";
  chmod(interp.c_str(), 0755);
  EnvVar comspec("COMSPEC", interp);
  int status = kit::run_interpreter(rig.con);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_EQ(kit::test::read_file(d.path() + "/argc"), "0\n");
}

TEST(RunCommand, ALineWithoutAnExactUtf8FormIsNotStarted) {
  TempDir d;
  kit::test::Rig rig;
  const std::string interp = d.path() + "/interp";
  // The stub only leaves a mark that it was started; the rm lines below are never carried out.
  std::ofstream(interp) << "#!/bin/sh\ntouch '" << d.path() << "/ran'\n";
  chmod(interp.c_str(), 0755);
  EnvVar comspec("COMSPEC", interp);
  // A lead byte with a byte that cannot follow it, and a lone lead byte at the end.
  for (std::string_view line : {std::string_view("rm \x81\x0D"), std::string_view("rm x\x81")}) {
    EXPECT_EQ(kit::run_command(rig.con, line), -1);
    EXPECT_NE(access((d.path() + "/ran").c_str(), F_OK), 0);
  }
  // The counterpart: a valid line does leave the mark, so its absence above means that nothing was
  // started.
  EXPECT_TRUE(WIFEXITED(kit::run_command(rig.con, "rm x")));
  EXPECT_EQ(access((d.path() + "/ran").c_str(), F_OK), 0);
}

TEST(RunCommand, RelativeNamesAreNeverTakenFromTheWorkingDirectory) {
  TempDir d;
  const std::string tool = d.path() + "/faketool";
  std::ofstream(tool) << "#!/bin/sh\n";
  chmod(tool.c_str(), 0755);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  {
    // Each entry is relative or empty, and an executable faketool does lie in the working
    // directory, so a search that honoured them would find it.
    EnvVar path("PATH", ".::faketool-dir:./");
    EXPECT_EQ(kit::find_family_tool("faketool"), "");
    // Nor is a relative COMSPEC taken from the working directory.
    EnvVar comspec("COMSPEC", "faketool");
    EXPECT_EQ(kit::command_interpreter(), "/bin/sh");
  }
  // The working directory belongs to the whole process. The block above uses only EXPECT, so a
  // failure there still reaches this line, and the directory is left before d goes away.
  ASSERT_EQ(chdir(cwd), 0);
}
