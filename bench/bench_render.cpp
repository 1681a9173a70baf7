// The terminal renderer's frame cost on a pseudo-terminal: a frame after one
// changed row (a walk's typical frame), after a change of every cell, and
// after one changed row inside a frame of box pieces with Japanese text (the
// cost of placing every glyph of disputed width).
//   build/bench/bench_render [frames]      (default 2000)
// The pty's output is drained by a thread and counted.
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/console/console.hpp"
#include "common/console/frames.hpp"
#include "common/widgets/dump_row.hpp"
#include "common/text/sjis.hpp"
#include "common/terminal/tty_terminal.hpp"

namespace {

double time_frames(kit::Console& con, int frames, bool whole_screen) {
  uint8_t row[16];
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int k = 0; k < 16; ++k) row[k] = static_cast<uint8_t>(f * 7 + k * 13);
    int first = whole_screen ? 1 : 8 + f % 8, last = whole_screen ? 25 : first;
    for (int y = first; y <= last; ++y) {
      con.cursor_to(3, y);
      con.direct_write(std::to_string(f % 100000000));
      con.cursor_to(14, y);
      kit::draw_dump_row(con, row, 16);
    }
    con.render();
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / frames;
}

// One row inside a frame: its sides, a kanji label and a changing number.
double time_framed_rows(kit::Console& con, int frames) {
  kit::draw_wide_frame(con, 4, 22);
  con.render();
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    const int y = 5 + f % 16;
    con.cursor_to(3, y);
    con.write_text("\x83\x8A\x83\x5C\x81\x5B\x83\x58 ");  // リソース
    con.write_text(std::to_string(f % 100000000) + " \x81\xA6");  // ※
    con.render();
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::atomic<long> bytes{0};
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buf[65536];
    while (!done) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      bytes += n;
    }
  });
  int saved_out = dup(1), saved_in = dup(0);
  dup2(slave, 0);
  dup2(slave, 1);
  setenv("TERM", "xterm-256color", 1);
  double row_us, full_us, framed_us;
  long row_bytes, full_bytes, framed_bytes;
  {
    kit::TtyTerminal term("bench");
    kit::Console con(term);
    con.render();
    long b0 = bytes;
    row_us = time_frames(con, frames, false);
    usleep(100000);
    row_bytes = (bytes - b0) / frames;
    b0 = bytes;
    full_us = time_frames(con, frames / 4, true);
    usleep(100000);
    full_bytes = (bytes - b0) / (frames / 4);
    b0 = bytes;
    framed_us = time_framed_rows(con, frames);
    usleep(100000);
    framed_bytes = (bytes - b0) / frames;
  }
  dup2(saved_out, 1);
  dup2(saved_in, 0);
  done = true;
  close(slave);
  close(master);
  drain.join();
  std::printf(
      "render: one changed row %.1f us/frame (%ld bytes), every cell changed %.1f us/frame (%ld bytes), "
      "one framed row %.1f us/frame (%ld bytes)\n",
      row_us, row_bytes, full_us, full_bytes, framed_us, framed_bytes);
  return 0;
}
