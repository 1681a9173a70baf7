// Runs code that takes a terminal over in a child process whose terminal is a
// fresh pseudo-terminal, and lets the parent type into it, read what the
// child wrote to the terminal and to a report pipe, resize it and signal it.
// Every wait has a deadline: a case that takes that long has failed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/terminal/tty_terminal.hpp"

namespace kit::test {

// Guard against a hang only: a case that takes this long has failed.
inline constexpr int kGuardMs = 10000;

struct ChildResult {
  int status = -1;     // exit status, or 128 + signal
  std::string report;  // what the child wrote to its report pipe
  std::string screen;  // everything the child wrote to the terminal
};

// Reads from fd into out until it reaches EOF or nothing comes for ms.
inline void drain(int fd, std::string& out, int ms) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Reads what fd has within ms, once: a child that writes without a pause
// cannot keep the caller from looking at its guard.
inline void read_some(int fd, std::string& out, int ms) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) out.append(buf, static_cast<size_t>(n));
}

// Collects the report pipe and the terminal's output until done() holds or
// the guard passes; false on the guard or when the report pipe closes first.
inline bool pump_until(int fd, std::string& report, int master, std::string& screen,
                       const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  char buf[4096];
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    if (p[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return done();
      report.append(buf, static_cast<size_t>(n));
    }
    if (p[1].revents & POLLIN) {  // also keeps the pty from filling up
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) screen.append(buf, static_cast<size_t>(n));
    }
  }
  return true;
}

// Waits until the child has written `marker` to its report pipe.
inline bool wait_report(int fd, std::string& report, std::string_view marker, int master, std::string& screen) {
  return pump_until(fd, report, master, screen, [&] { return report.find(marker) != std::string::npos; });
}

// The parent's side of a run: what to type once the child reported "ready".
using Driver = std::function<void(int master, pid_t child, int report_fd, std::string& report, std::string& screen)>;

// Runs body in a child on a fresh pty of cols x rows. body gets the report fd
// and returns the exit status.
inline ChildResult run_on_pty(const std::function<int(int report)>& body, const Driver& drive,
                              const char* term = "xterm", int cols = 80, int rows = 25) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  int master = -1;
  fflush(stdout);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    close(report[0]);
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // The pty answers no cursor position request: the kind of terminal is
    // set, so no case waits for the start-up question (it has its own test).
    setenv("TAVZEB_AMBIGUOUS_WIDTH", "narrow", 1);
    _exit(body(report[1]));
  }
  close(report[1]);
  ChildResult r;
  drive(master, pid, report[0], r.report, r.screen);
  drain(report[0], r.report, 200);
  int st = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "child hung";
      break;
    }
    read_some(master, r.screen, 20);
  }
  drain(master, r.screen, 50);  // what the child wrote last, on its way out
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  close(report[0]);
  close(master);
  return r;
}

inline void say(int fd, const std::string& s) { (void)!write(fd, s.data(), s.size()); }

inline void type(int master, std::string_view bytes) {
  ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// Whether the child's terminal is back in the shell's modes: line editing,
// echo, signals.
inline bool terminal_is_normal() {
  termios t{};
  if (tcgetattr(isatty(0) ? 0 : 1, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

// A child's program on the real terminal backend (terminal type "t"): body
// draws and reads on the console, then the terminal is given back. A
// ProgramExit (a break, a stop signal) ends body: its status is the result,
// and "exit:MESSAGE" goes to report. 99 when the terminal is not back in the
// shell's modes afterwards.
inline int run_console(int report, const std::function<void(TtyTerminal&, Console&)>& body) {
  int status = 0;
  {
    TtyTerminal term("t");
    try {
      Console con(term);
      body(term, con);
      term.finish(con);
    } catch (const ProgramExit& e) {
      status = e.status;
      say(report, "exit:" + e.message + "\n");
    }
  }
  if (!terminal_is_normal()) return 99;
  return status;
}

}  // namespace kit::test
