// The curses backend on a pseudo-terminal: each case runs a console in a
// child process whose terminal is the pty, types bytes into it, and checks
// the events, the exit status and the terminal modes afterwards.
#include "common/terminal/curses.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/console/console.hpp"
#include "common/console/keyboard.hpp"
#include "tests/pty_harness.hpp"

namespace kit {
namespace {

using test::drain;
using test::run_on_pty;
using test::say;
using test::terminal_is_normal;
using test::type;
using test::wait_report;

// Reports each event as "K19 " (key), "B0d " (one byte each), "BRK ".
void report_event(int fd, const InputEvent& ev) {
  char buf[16];
  switch (ev.kind) {
    case InputEvent::Kind::key:
      snprintf(buf, sizeof buf, "K%02x ", ev.key);
      say(fd, buf);
      break;
    case InputEvent::Kind::bytes:
      for (unsigned char c : ev.bytes) {
        snprintf(buf, sizeof buf, "B%02x ", c);
        say(fd, buf);
      }
      break;
    case InputEvent::Kind::brk:
      say(fd, "BRK ");
      break;
    case InputEvent::Kind::none:
      say(fd, "NONE ");
      break;
  }
}

// A console that takes the terminal over, says "ready", then reports events
// until a break; ends with 0 if the terminal was given back in its modes.
int echo_events(int report) {
  int status = 0;
  {
    CursesTerminal term("t");
    try {
      Console con(term);
      con.write_text("ready");
      con.render();
      say(report, "ready\n");
      for (;;) {
        InputEvent ev = term.wait_input(con);
        report_event(report, ev);
        if (ev.kind == InputEvent::Kind::brk) break;
      }
      term.finish(con);
    } catch (const ProgramExit& e) {
      status = e.status;
      say(report, "exit:" + e.message + "\n");
    }
  }
  if (!terminal_is_normal()) return 99;
  return status;
}

TEST(CursesTerminal, DecodesTypedKeysAndGivesTheTerminalBack) {
  auto r = run_on_pty(echo_events, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
    ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
    // Up, F1 (SS3), PageDown, a, あ (UTF-8 in, Shift-JIS out), Enter, Backspace, Alt+0, Ctrl-C.
    type(master, "\x1b[A\x1bOP\x1b[6~a\xe3\x81\x82\r\x7f\x1b" "0\x03");
  });
  EXPECT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(r.report, "ready\nK19 K01 K15 B61 B82 Ba0 B0d B08 K0a BRK ");
}

TEST(CursesTerminal, LoneEscArrivesWithoutAnotherKey) {
  auto r = run_on_pty(echo_events, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
    ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
    type(master, "\x1b");
    ASSERT_TRUE(wait_report(fd, report, "B1b ", master, screen));  // no more bytes needed
    type(master, "\x03");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "ready\nB1b BRK ");
}

TEST(CursesTerminal, SignalsEndTheProgramCleanly) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    auto r = run_on_pty(echo_events, [sig](int master, pid_t child, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
      kill(child, sig);
    });
    EXPECT_EQ(r.status, 128 + sig) << r.report;  // 99 would mean the modes were not restored
    EXPECT_EQ(r.report, "ready\nexit:\n");
  }
}

TEST(CursesTerminal, RefusesWhatIsNotATerminal) {
  struct Case {
    const char* term;
    bool stdin_null;
    std::string message;
  } cases[] = {
      {"xterm", true, "t: needs a terminal: standard input is not a terminal"},
      {"no-such-terminal-type", false, "t: needs a terminal: unknown terminal type \"no-such-terminal-type\""},
      {"", false, "t: needs a terminal: TERM is not set"},
      {"dumb", false, "t: needs a terminal: terminal type \"dumb\" cannot move the cursor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto body = [&](int report) {
      if (c.stdin_null) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
      }
      return echo_events(report);
    };
    auto r = run_on_pty(body, [](int, pid_t, int, std::string&, std::string&) {}, c.term);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.report, "exit:" + c.message + "\n");
  }
}

TEST(CursesTerminal, TextOnlyRunPrintsTheModel) {
  // Never taken over: finish prints the lines, trailing blanks and blank lines dropped.
  auto body = [](int report) {
    int out[2];
    if (pipe(out) != 0) return 98;
    dup2(out[1], 1);
    close(out[1]);
    {
      CursesTerminal term("t");
      Console con(term);
      con.cursor_to(3, 2);
      con.write_text("usage: t file   ");
      con.cursor_to(1, 4);
      con.write_text("\x82\xa0 end");
      term.finish(con);
    }
    fflush(stdout);
    close(1);
    std::string text;
    drain(out[0], text, 1000);
    say(report, text);
    return 0;
  };
  auto r = run_on_pty(body, [](int, pid_t, int, std::string&, std::string&) {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "\n  usage: t file\n\nあ end\n");
}

}  // namespace
}  // namespace kit
