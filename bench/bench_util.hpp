// What the benchmarks share: a clock, the page cache warmed for a file, and
// the time of a standard tool run through the shell.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Reads a file once so that both tools find it in the page cache.
inline void warm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buf(1 << 20);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
  }
}

// Seconds a command line takes; its status is not looked at (cmp answers 1
// for files that differ, grep 1 for no match).
inline double time_command(const std::string& command) {
  auto start = Clock::now();
  int status = std::system(command.c_str());
  (void)status;
  return seconds(start, Clock::now());
}

}  // namespace bench
