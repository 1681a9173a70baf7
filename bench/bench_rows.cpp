// The cost of a walk's screen work on the headless backend: one key_pending
// poll and one dump row drawn per 16 bytes, over 1 GiB of rows.
//   build/bench/bench_rows [MiB] [random|text]   (default 1024 random)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/widgets/dump_row.hpp"
#include "common/headless/headless.hpp"

int main(int argc, char** argv) {
  long mib = argc > 1 ? std::atol(argv[1]) : 1024;
  const long rows = mib * 1024 * 1024 / 16;
  std::vector<uint8_t> data(1 << 16);
  uint32_t seed = 12345;
  const bool text = argc > 2 && std::string(argv[2]) == "text";
  for (auto& b : data) {
    seed = seed * 1103515245 + 12345;
    b = text ? static_cast<uint8_t>(0x20 + (seed >> 24) % 0x5F) : static_cast<uint8_t>(seed >> 24);
  }

  kit::HeadlessTerminal term;
  kit::Console con(term);
  auto start = std::chrono::steady_clock::now();
  long pending = 0;
  for (long r = 0; r < rows; ++r) {
    const uint8_t* row = &data[(r * 16) & (data.size() - 1)];
    con.cursor_to(14, 8);
    kit::draw_dump_row(con, row, 16);
    pending += con.key_pending();
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("rows (%s data): %ld MiB, %ld rows, %.3f s, %.1f ns/row (key_pending + cursor_to + draw_dump_row)%s\n",
              text ? "ASCII text" : "random", mib, rows, s, s * 1e9 / static_cast<double>(rows),
              pending ? " [keys seen]" : "");
  return 0;
}
