// The terminal backend on a pseudo-terminal: each case runs a console in a
// child process whose terminal is the pty, types bytes into it, and checks
// the events, the exit status and the terminal modes afterwards.
#include "common/terminal/tty_terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/console/console.hpp"
#include "common/console/keyboard.hpp"
#include "common/terminal/width_probe.hpp"
#include "tests/pty_harness.hpp"
#include "tests/vt_screen.hpp"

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

// A console that takes the terminal over, draws what draw puts into it and
// "ready", says "ready", then reports events until a break; ends with 0 if
// the terminal was given back in its modes.
int events_after(int report, const std::function<void(Console&)>& draw) {
  int status = 0;
  {
    TtyTerminal term("t");
    try {
      Console con(term);
      draw(con);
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

int echo_events(int report) {
  return events_after(report, [](Console&) {});
}

TEST(TtyTerminal, DecodesTypedKeysAndGivesTheTerminalBack) {
  auto r = run_on_pty(echo_events, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
    ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
    // Up, F1 (SS3), PageDown, a, あ (UTF-8 in, Shift-JIS out), Enter, Backspace, Alt+0, Ctrl-C.
    type(master, "\x1b[A\x1bOP\x1b[6~a\xe3\x81\x82\r\x7f\x1b" "0\x03");
  });
  EXPECT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(r.report, "ready\nK19 K01 K15 B61 B82 Ba0 B0d B08 K0a BRK ");
}

TEST(TtyTerminal, LoneEscArrivesWithoutAnotherKey) {
  auto r = run_on_pty(echo_events, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
    ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
    type(master, "\x1b");
    ASSERT_TRUE(wait_report(fd, report, "B1b ", master, screen));  // no more bytes needed
    type(master, "\x03");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "ready\nB1b BRK ");
}

TEST(TtyTerminal, SignalsEndTheProgramCleanly) {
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

TEST(TtyTerminal, RefusesWhatIsNotATerminal) {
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

TEST(TtyTerminal, TextOnlyRunPrintsTheModel) {
  // Never taken over: finish prints the lines, trailing blanks and blank lines dropped.
  auto body = [](int report) {
    int out[2];
    if (pipe(out) != 0) return 98;
    dup2(out[1], 1);
    close(out[1]);
    {
      TtyTerminal term("t");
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

namespace kit {
namespace {

// A console that draws a frame line of three box pieces at the top left and
// reports events as echo_events does. setting is the value of the width
// variable for the run ("" unset: the terminal is asked).
int frame_then_events(int report, const std::string& setting) {
  if (setting.empty()) unsetenv(kAmbiguousWidthVariable);
  else setenv(kAmbiguousWidthVariable, setting.c_str(), 1);
  return events_after(report, [](Console& con) {
    con.cursor_to(1, 1);
    con.direct_write("\x86\xAE\x86\xA2\x86\xB2");  // ┌ ─ ┐, two cells each
    con.cursor_to(1, 3);
  });
}

// The start-up question: the backend asks the terminal where the cursor is
// after one ambiguous-width character and draws box pieces as one wide glyph
// each where the terminal drew it two columns wide, as two narrow glyphs
// where it drew it one wide or gave no answer; the variable decides without
// asking. Keys typed after it work as before (a lone Esc included).
TEST(TtyTerminal, AsksWhetherAmbiguousCharactersAreWide) {
  struct Case {
    const char* name;
    std::string setting;
    std::string answer;  // what the terminal answers to the request; empty: nothing
    bool asked;
    std::string frame;   // the frame line as drawn
  } cases[] = {
      {"wide terminal", "", "\x1b[1;3R", true, "┌─┐"},
      {"narrow terminal", "", "\x1b[1;2R", true, "┌────┐"},
      {"no answer", "", "", true, "┌────┐"},
      {"forced wide", "wide", "", false, "┌─┐"},
      {"forced narrow", "NARROW", "", false, "┌────┐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_on_pty([&](int report) { return frame_then_events(report, c.setting); },
                        [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
                          if (c.asked && !c.answer.empty()) {
                            ASSERT_TRUE(test::pump_until(fd, report, master, screen, [&] {
                              return screen.find("\x1b[6n") != std::string::npos;
                            })) << "no question";
                            type(master, c.answer);
                          }
                          ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
                          type(master, "\x1b");
                          ASSERT_TRUE(wait_report(fd, report, "B1b ", master, screen));
                          type(master, "\x03");
                        });
    EXPECT_EQ(r.status, 0) << r.report;
    EXPECT_EQ(r.report, "ready\nB1b BRK ");
    EXPECT_EQ(r.screen.find("\x1b[6n") != std::string::npos, c.asked);
    // What the terminal shows: the screen after the last clear, read as a
    // terminal of that kind reads it.
    test::VtScreen vt(80, 25, c.frame == "┌─┐");
    vt.feed(r.screen);
    EXPECT_TRUE(vt.line(1).starts_with(c.frame)) << vt.line(1);
  }
}

}  // namespace
}  // namespace kit
