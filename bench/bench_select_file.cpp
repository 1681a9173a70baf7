// The file selector's first page over a directory of many entries, on the
// headless backend: from the call until the selector waits for its first
// key (the search reads and orders the whole directory, then lists 1500).
// Timed against `ls -1` listing the same directory in name order.
//   build/bench/bench_select_file [entries] [runs]   (default 100000 5)
// Names: mostly ASCII, every 10th Japanese, every 100th without a
// Shift-JIS form (listed under a stand-in).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/widgets/select_file.hpp"
#include "common/headless/headless.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long entries = argc > 1 ? std::atol(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string dir = (std::filesystem::temp_directory_path() / "bench-select-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  for (long i = 0; i < entries; ++i) {
    char name[64];
    if (i % 100 == 99) std::snprintf(name, sizeof name, "caf\xC3\xA9-%06ld.dat", i);  // no Shift-JIS form
    else if (i % 10 == 9) std::snprintf(name, sizeof name, "データ%06ld.bin", i);
    else std::snprintf(name, sizeof name, "F%06ld.DAT", i);
    int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) {
      std::perror(name);
      return 1;
    }
    close(fd);
  }

  std::vector<double> selector, ls;
  size_t listed = 0;
  for (int r = 0; r < runs; ++r) {
    kit::HeadlessTerminal term;  // no keys: the first read ends the run
    kit::Console con(term);
    kit::DosFs fs(dir);
    std::string result;
    auto start = std::chrono::steady_clock::now();
    try {
      kit::select_file(con, fs, result, 1, kit::kTavSelectorKeys);
    } catch (const kit::ScriptExhausted&) {
    }
    selector.push_back(seconds_since(start));
    listed = fs.find_entries("*.*", kit::kAttrDirectory, 1500).size();

    start = std::chrono::steady_clock::now();
    if (std::system(("ls -1 '" + dir + "' >/dev/null").c_str()) != 0) std::fprintf(stderr, "ls failed\n");
    ls.push_back(seconds_since(start));
  }
  std::filesystem::remove_all(dir);

  const double s = median(selector), l = median(ls);
  const double worst = *std::max_element(selector.begin(), selector.end());
  std::printf("select_file first page, %ld entries (%zu listed): median %.3f s, worst %.3f s over %d runs "
              "(limit 0.300 s: %s); ls -1 median %.3f s; ratio %.2f\n",
              entries, listed, s, worst, runs, worst <= 0.3 ? "met" : "MISSED", l, s / l);
  return worst <= 0.3 ? 0 : 1;
}
