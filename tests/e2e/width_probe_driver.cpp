// The ambiguous-width probe alone on the real terminal, for
// e2e/test_xterm_screens.sh: the terminal in raw mode, the probe written, the
// answer read until the probe's deadline, the terminal restored, and what the
// probe found printed on one line.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/terminal/width_probe.hpp"

namespace {

// The monotonic clock doesn't jump when the wall clock is set, so the probe's deadline keeps its
// length; 5 s and 250000000 ns give 5250.
int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const char* outcome_name(kit::WidthProbe::Outcome o) {
  using O = kit::WidthProbe::Outcome;
  switch (o) {
    case O::waiting: return "waiting";
    case O::moved_one: return "moved one column";
    case O::moved_two: return "moved two columns";
    case O::odd: return "odd answer";
    case O::no_answer: return "no answer";
  }
  return "?";
}

}  // namespace

int main() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::perror("tcgetattr");
    return 1;
  }
  termios raw = saved;
  // The terminal's answer ends in no newline, so line mode would hold it back; with echo on, it
  // would also show up on the screen.
  raw.c_lflag &= ~(ICANON | ECHO);
  // With both counts at zero, read returns at once with whatever is there, so only poll below ever
  // waits.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  kit::WidthProbe probe(now_ms());
  const std::string request = kit::WidthProbe::request();
  if (write(STDOUT_FILENO, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::perror("write");
    return 1;
  }
  std::string other;
  while (!probe.done()) {
    // The deadline is read again on each turn, so input that arrives early doesn't lengthen the
    // wait. A negative timeout would make poll wait forever, so a deadline already past is passed
    // as 0.
    const int64_t wait = *probe.deadline() - now_ms();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, wait > 0 ? static_cast<int>(wait) : 0) > 0) {
      char buf[256];
      const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got > 0) probe.feed(std::string_view(buf, static_cast<size_t>(got)), now_ms());
    } else {
      // Nothing came in time, so the probe is only told the time, which lets it give up and end
      // the loop.
      probe.advance(now_ms());
    }
    other += probe.take_other_input();
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::printf("ambiguous width: %s (%s), other input: %zu bytes\n",
              probe.width() == kit::AmbiguousWidth::wide ? "wide" : "narrow", outcome_name(probe.outcome()),
              other.size());
  return 0;
}
