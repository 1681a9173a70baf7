// The simple compare mode against cmp, side by side in one run, on files of
// 1 GiB (page cache warm for both):
//   1. two identical files: compare_simple from the start key to the result,
//      against `cmp A B`;
//   2. files that differ in one byte of every 4 KiB, the journal written,
//      against `cmp -l A C > file`.
// The walk runs on the headless backend with a key script; the time is taken
// from the start key's return to the closing prompt's read.
//   build/bench/bench_compare [DIR] [MiB]     (default /tmp/tav-bench, 1024)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/keyboard.hpp"
#include "common/files/dosfs.hpp"
#include "common/headless/headless.hpp"
#include "tav/shell/tav.hpp"
#include "bench/bench_util.hpp"

namespace {

using bench::Clock;
using bench::seconds;
using bench::time_command;
using bench::warm;

// The headless backend, noting when each blocking read starts and ends.
class TimedTerminal : public kit::HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  kit::InputEvent wait_input(const kit::ScreenView& console) override {
    starts.push_back(Clock::now());
    kit::InputEvent ev = HeadlessTerminal::wait_input(console);
    ends.push_back(Clock::now());
    return ev;
  }
  std::vector<Clock::time_point> starts, ends;
};


// Writes the three data files: A random, B a copy, C a copy with one byte
// changed in every 4 KiB.
void make_files(const std::string& dir, long mib) {
  std::mt19937_64 gen(42);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream a(dir + "/A.BIN", std::ios::binary), b(dir + "/B.BIN", std::ios::binary),
      c(dir + "/C.BIN", std::ios::binary);
  for (long i = 0; i < mib; ++i) {
    for (auto& w : block) w = gen();
    auto* bytes = reinterpret_cast<char*>(block.data());
    a.write(bytes, 1 << 20);
    b.write(bytes, 1 << 20);
    for (size_t k = 100; k < (1u << 20); k += 4096) bytes[k] = static_cast<char>(bytes[k] ^ 0x5A);
    c.write(bytes, 1 << 20);
  }
}

// One run of the simple mode on A.BIN and the file at position `down` below
// it in the selector; the seconds from the start key to the result.
double time_simple(const std::string& dir, int down) {
  std::string keys = "<Right><Enter>" + std::string("<Enter>");
  for (int i = 0; i < down; ++i) keys += "<Down>";
  keys += "<Enter>s";  // the transaction file, then the start key
  keys += "e";         // the closing prompt
  TimedTerminal term(keys);
  kit::Console con(term);
  kit::DosFs fs(dir);
  tav::TavState st{con, fs};
  kit::KeyData table = kit::tav_key_table();
  con.key_data_transfer(kit::KeyTransfer::write, table);
  con.set_colour(3, 7);
  try {
    tav::main_loop(st);
  } catch (const kit::ScriptExhausted&) {
    // The main menu asked for the next key after the mode: the run is over.
  }
  // Blocking reads: menu, two selector reads (+downs), start key, closing key, menu.
  const size_t closing = term.starts.size() - 2;
  return seconds(term.ends[closing - 1], term.starts[closing]);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/tav-bench";
  long mib = argc > 2 ? std::atol(argv[2]) : 1024;
  std::system(("mkdir -p '" + dir + "'").c_str());
  std::ifstream old(dir + "/C.BIN", std::ios::binary | std::ios::ate);
  if (!old || old.tellg() != static_cast<std::streamoff>(mib) << 20) {
    std::printf("making %ld MiB files in %s\n", mib, dir.c_str());
    make_files(dir, mib);
  }
  std::ofstream(dir + "/TAV.CNF", std::ios::binary) << "\\TAV.JNL\r\n\\TAV.JN2\r\n";
  for (const char* f : {"/A.BIN", "/B.BIN", "/C.BIN"}) warm(dir + f);

  const int kRuns = 3;
  double cmp_same = 1e9, ours_same = 1e9, cmp_diff = 1e9, ours_diff = 1e9;
  for (int r = 0; r < kRuns; ++r) {
    cmp_same = std::min(cmp_same, time_command("cmp '" + dir + "/A.BIN' '" + dir + "/B.BIN'"));
    ours_same = std::min(ours_same, time_simple(dir, 1));
    cmp_diff = std::min(cmp_diff, time_command("cmp -l '" + dir + "/A.BIN' '" + dir + "/C.BIN' > '" + dir +
                                               "/cmp-l.out'"));
    ours_diff = std::min(ours_diff, time_simple(dir, 2));
  }
  std::printf("simple compare, identical files:     tav %.3f s, cmp %.3f s, ratio %.2f (target <= 1.0)\n",
              ours_same, cmp_same, ours_same / cmp_same);
  std::printf("simple compare, differing every 4 KiB: tav %.3f s, cmp -l > file %.3f s, ratio %.2f (target <= 1.0)\n",
              ours_diff, cmp_diff, ours_diff / cmp_diff);
  std::ifstream journal(dir + "/TAV.JNL", std::ios::binary | std::ios::ate);
  std::printf("journal: %lld bytes\n", static_cast<long long>(journal.tellg()));
  return 0;
}
