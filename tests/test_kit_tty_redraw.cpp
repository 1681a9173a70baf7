// The real terminal's own duties, on a pseudo-terminal: the notice on a
// terminal smaller than 80 x 25, the whole screen drawn again after a resize
// and after a stop and continue, keys thrown away while the terminal is too
// small while Ctrl-C still ends the program. The child draws a label on
// every line; a redraw counts only if every label is written again after
// the event, so a backend that redraws nothing, or only part, fails.
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/terminal/tty_terminal.hpp"
#include "tests/pty_harness.hpp"

namespace kit {
namespace {

using test::ChildResult;
using test::pump_until;
using test::run_on_pty;
using test::say;
using test::run_console;
using test::type;
using test::wait_report;

// The status a break ends the child with: neither 0 nor a signal's.
constexpr int kBreakStatus = 5;

// Two labels on line y, at its start and past its middle; no label holds a
// run of one character, which the terminal could be sent in a shorter form.
std::string head_label(int y) {
  char buf[16];
  snprintf(buf, sizeof buf, "L%02d<head", y);
  return buf;
}
std::string tail_label(int y) {
  char buf[16];
  snprintf(buf, sizeof buf, "tail>%02dL", y);
  return buf;
}

// Whether every label of the screen is in out.
bool whole_screen_in(std::string_view out) {
  for (int y = 1; y <= kLines; ++y)
    if (out.find(head_label(y)) == std::string_view::npos || out.find(tail_label(y)) == std::string_view::npos)
      return false;
  return true;
}

// The notice for a terminal of cols x rows, as it must appear: where the
// terminal is narrower than the text, in pieces of one line each.
bool notice_in(std::string_view out, int cols, int rows) {
  char msg[80];
  snprintf(msg, sizeof msg, "Terminal too small: %dx%d needed, now %dx%d", kColumns, kLines, cols, rows);
  const std::string text = msg;
  for (size_t at = 0; at < text.size(); at += static_cast<size_t>(cols))
    if (out.find(text.substr(at, static_cast<size_t>(cols))) == std::string_view::npos) return false;
  return true;
}

// A console that draws the labels, says "ready", then reports every byte it
// reads as "R61 " until the break ends it ("exit:"). Ends with the break's status if
// the terminal was given back in its modes, 99 if not.
int labelled_screen(int report) {
  return run_console(report, [&](TtyTerminal&, Console& con) {
    con.set_break_status(kBreakStatus);
    for (int y = 1; y <= kLines; ++y) {
      con.cursor_to(1, y);
      con.write_text(head_label(y));
      con.cursor_to(60, y);
      con.write_text(tail_label(y));
    }
    con.render();
    say(report, "ready\n");
    for (;;) {
      char buf[8];
      snprintf(buf, sizeof buf, "R%02x ", con.read_key());
      say(report, buf);
    }
  });
}

// Gives the pty a new size; the kernel signals the change, and so do we, as
// a terminal emulator's SIGWINCH may come on its own.
void resize(int master, pid_t child, int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  kill(child, SIGWINCH);
}

// Waits until what the child writes to the terminal from `from` on
// satisfies seen.
template <typename Seen>
bool wait_screen(int fd, std::string& report, int master, std::string& screen, size_t from, Seen seen) {
  return pump_until(fd, report, master, screen, [&] { return seen(std::string_view(screen).substr(from)); });
}

struct Size {
  int cols, rows;
};

// Shrunk below 80 x 25: the notice with the new size; keys typed then are
// thrown away, Ctrl-C still ends the program. The terminal given back in
// its modes (else 99), so the break's status is the exit status.
TEST(TtyRedraw, TooSmallShowsTheNoticeAndDropsKeysButNotTheBreak) {
  struct Case {
    Size start;  // the pty at the start
    Size small;  // then, if it differs, shrunk to this
  } cases[] = {
      {{80, 25}, {79, 25}},
      {{80, 25}, {80, 24}},
      {{80, 25}, {60, 20}},
      {{80, 25}, {30, 10}},   // narrower than the notice: it goes on over lines
      {{70, 30}, {70, 30}},   // too small from the start
      {{100, 20}, {100, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.small.cols) + "x" + std::to_string(c.small.rows));
    const bool shrink = c.start.cols != c.small.cols || c.start.rows != c.small.rows;
    auto drive = [&](int master, pid_t child, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
      if (shrink) {
        ASSERT_TRUE(wait_screen(fd, report, master, screen, 0, whole_screen_in)) << screen;
        size_t mark = screen.size();
        resize(master, child, c.small.cols, c.small.rows);
        ASSERT_TRUE(wait_screen(fd, report, master, screen, mark,
                                [&](std::string_view out) { return notice_in(out, c.small.cols, c.small.rows); }))
            << screen.substr(mark);
      } else {
        ASSERT_TRUE(wait_screen(fd, report, master, screen, 0,
                                [&](std::string_view out) { return notice_in(out, c.small.cols, c.small.rows); }))
            << screen;
        EXPECT_FALSE(whole_screen_in(screen)) << "the model was drawn on a terminal too small for it";
      }
      // Letters, a special key and a character from an input method, then the
      // break, in one write: all of it reaches the child before the break.
      type(master, "ab\x1b[A\xe3\x81\x82\r\x03");
    };
    ChildResult r = run_on_pty(labelled_screen, drive, "xterm", c.start.cols, c.start.rows);
    EXPECT_EQ(r.status, kBreakStatus);
    EXPECT_EQ(r.report, "ready\nexit:\n");  // not one key reached the program, then the break
  }
}

// Back to 80 x 25 or larger: every line drawn again, and keys reach the
// program again.
TEST(TtyRedraw, ResizeBackRedrawsTheWholeScreen) {
  struct Case {
    Size small, back;
  } cases[] = {
      {{79, 25}, {80, 25}},
      {{80, 24}, {80, 25}},
      {{60, 20}, {120, 40}},
      {{80, 25}, {81, 26}},  // a resize that stays large enough redraws too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.small.cols) + "x" + std::to_string(c.small.rows) + " -> " +
                 std::to_string(c.back.cols) + "x" + std::to_string(c.back.rows));
    const bool too_small = c.small.cols < kColumns || c.small.rows < kLines;
    auto drive = [&](int master, pid_t child, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
      ASSERT_TRUE(wait_screen(fd, report, master, screen, 0, whole_screen_in)) << screen;
      size_t mark = screen.size();
      resize(master, child, c.small.cols, c.small.rows);
      if (too_small) {
        ASSERT_TRUE(wait_screen(fd, report, master, screen, mark,
                                [&](std::string_view out) { return notice_in(out, c.small.cols, c.small.rows); }))
            << screen.substr(mark);
      } else {
        ASSERT_TRUE(wait_screen(fd, report, master, screen, mark, whole_screen_in)) << screen.substr(mark);
      }
      mark = screen.size();
      resize(master, child, c.back.cols, c.back.rows);
      ASSERT_TRUE(wait_screen(fd, report, master, screen, mark, whole_screen_in)) << screen.substr(mark);
      type(master, "c");
      ASSERT_TRUE(wait_report(fd, report, "R63 ", master, screen));
      type(master, "\x03");
    };
    ChildResult r = run_on_pty(labelled_screen, drive);
    EXPECT_EQ(r.status, kBreakStatus);
    EXPECT_EQ(r.report, "ready\nR63 exit:\n");
  }
}

// Stopped and continued. SIGSTOP cannot be seen: the terminal is put back
// in the shell's modes meanwhile (as a shell does when its job stops). A
// stop request (SIGTSTP, from kill, or a job control key the terminal sent
// while the program ran cooked) gives the terminal back in the shell's modes
// and off the alternate screen before the program stops. Either way the keys
// are raw again and every line is drawn again once it continues.
TEST(TtyRedraw, StopAndContinueRedrawsAndTakesTheKeysBack) {
  for (int sig : {SIGSTOP, SIGTSTP}) {
    SCOPED_TRACE(sig == SIGSTOP ? "SIGSTOP" : "SIGTSTP");
    auto drive = [sig](int master, pid_t child, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
      ASSERT_TRUE(wait_screen(fd, report, master, screen, 0, whole_screen_in)) << screen;
      int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      ASSERT_GE(slave, 0);
      termios raw{};
      ASSERT_EQ(tcgetattr(slave, &raw), 0);
      EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG)) << "the program did not take the keys raw";

      size_t mark = screen.size();
      ASSERT_EQ(kill(child, sig), 0);
      int st = 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kGuardMs);
      pid_t got = 0;
      while ((got = waitpid(child, &st, WUNTRACED | WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        test::read_some(master, screen, 20);
      ASSERT_EQ(got, child) << "did not stop";
      ASSERT_TRUE(WIFSTOPPED(st));
      if (sig == SIGTSTP) {
        test::drain(master, screen, 100);
        EXPECT_NE(screen.find("\x1b[?1049l", mark), std::string::npos) << "still on the alternate screen";
        EXPECT_NE(screen.find("\x1b[?1l\x1b>", mark), std::string::npos) << "still in keypad-transmit mode";
        termios stopped{};
        ASSERT_EQ(tcgetattr(slave, &stopped), 0);
        EXPECT_TRUE((stopped.c_lflag & ICANON) && (stopped.c_lflag & ECHO) && (stopped.c_lflag & ISIG))
            << "the shell's modes are not back while stopped";
      } else {
        termios cooked = raw;
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_iflag |= ICRNL;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
      }
      mark = screen.size();
      ASSERT_EQ(kill(child, SIGCONT), 0);

      ASSERT_TRUE(wait_screen(fd, report, master, screen, mark, whole_screen_in)) << screen.substr(mark);
      EXPECT_NE(screen.find("\x1b[?1h\x1b=", mark), std::string::npos) << "keypad-transmit mode not set again";
      termios now{};
      ASSERT_EQ(tcgetattr(slave, &now), 0);
      EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG)) << "the keys are not raw again";
      close(slave);
      // In the shell's modes "x" would wait for a line end and Ctrl-C would be
      // SIGINT (status 130), not the break.
      type(master, "x");
      ASSERT_TRUE(wait_report(fd, report, "R78 ", master, screen));
      type(master, "\x03");
    };
    ChildResult r = run_on_pty(labelled_screen, drive);
    EXPECT_EQ(r.status, kBreakStatus);
    EXPECT_EQ(r.report, "ready\nR78 exit:\n");
  }
}

}  // namespace
}  // namespace kit
