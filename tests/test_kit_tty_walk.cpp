// The terminal backend under a long walk, on a pseudo-terminal: a child
// process takes the pty over and polls for a key once per row, as the
// compare walks and zeb's searches do, drawing the row number whenever a
// frame is due. While it runs, the parent types a key, a lone Esc or
// Ctrl-C, sends SIGTERM or SIGHUP, or resizes the pty; each must be noticed
// promptly (a hang is a failure), end the walk the way it should, and leave
// the terminal in its normal modes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/console/console.hpp"
#include "common/terminal/tty_terminal.hpp"
#include "tests/pty_harness.hpp"

namespace kit {
namespace {

using test::ChildResult;
using test::kGuardMs;
using test::run_on_pty;
using test::say;
using test::run_console;
using test::type;
using test::wait_report;

// Reads the child's terminal output until it holds `text` after `from`
// (an empty text: until anything more came after `from`).
bool wait_screen(int master, std::string& screen, size_t from, std::string_view text) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  char buf[4096];
  while (text.empty() ? screen.size() <= from : screen.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    screen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The walk: one key_pending per row, the row number drawn on line 2 when
// frame_due says a frame would show it. The first key ends it ("key:78");
// a break or a signal ends it through ProgramExit ("exit:"). Ends with 99 if
// the terminal was not given back in its modes.
int busy_walk(int report) {
  return run_console(report, [&](TtyTerminal&, Console& con) {
    con.write_text("ready");
    con.render();
    say(report, "ready\n");
    for (uint64_t row = 0;; ++row) {
      if (row % 1024 == 0 && con.frame_due()) {
        con.cursor_to(1, 2);
        con.write_text("row " + std::to_string(row) + ";");
      }
      if (con.key_pending()) {
        char buf[16];
        snprintf(buf, sizeof buf, "key:%02x\n", con.read_key());
        say(report, buf);
        break;
      }
    }
  });
}

TEST(TtyTerminalWalk, SeesKeysBreakSignalsAndResizesWhileBusy) {
  enum class Act { type, signal, resize };
  struct Case {
    const char* name;
    Act act;
    std::string bytes;  // typed (after the resize, for Act::resize)
    int sig;
    int status;
    std::string report;
  } cases[] = {
      {"a key ends the walk", Act::type, "x", 0, 0, "ready\nkey:78\n"},
      {"a lone Esc arrives", Act::type, "\x1b", 0, 0, "ready\nkey:1b\n"},
      {"Ctrl-C breaks", Act::type, "\x03", 0, 1, "ready\nexit:\n"},
      {"SIGTERM ends it", Act::signal, "", SIGTERM, 128 + SIGTERM, "ready\nexit:\n"},
      {"SIGHUP ends it", Act::signal, "", SIGHUP, 128 + SIGHUP, "ready\nexit:\n"},
      {"a resize redraws", Act::resize, "x", 0, 0, "ready\nkey:78\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool redrawn = true;
    auto r = run_on_pty(busy_walk, [&](int master, pid_t child, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
      // Rows pass on the screen while the walk runs: frames are shown (after
      // the first, the renderer writes only the digits that changed).
      ASSERT_TRUE(wait_screen(master, screen, 0, "row ")) << "no frame while busy";
      for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(wait_screen(master, screen, screen.size(), "")) << "frames stopped while busy";
      switch (c.act) {
        case Act::type:
          type(master, c.bytes);
          break;
        case Act::signal:
          kill(child, c.sig);
          break;
        case Act::resize: {
          winsize ws{};
          ws.ws_col = 100;
          ws.ws_row = 30;
          ioctl(master, TIOCSWINSZ, &ws);
          // The whole model is drawn again, its first line included.
          redrawn = wait_screen(master, screen, screen.size(), "ready");
          type(master, c.bytes);
          break;
        }
      }
    });
    EXPECT_TRUE(redrawn) << "no full redraw after the resize";
    EXPECT_EQ(r.status, c.status) << r.report;  // 99: the modes were not restored
    EXPECT_EQ(r.report, c.report);
  }
}

}  // namespace
}  // namespace kit
