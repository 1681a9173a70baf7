// The block walk of F4 and F5 alone (no terminal): a PageWalk over a file
// with each number of helper threads, stepping every page to the first one
// with an occurrence, the page cache warm. Per helper count: the median of
// RUNS walks, with `grep -c -F -a` on the same file beside it (the median
// of as many runs, each right before a walk).
//   build/bench/bench_zeb_walk FILE PATTERN_HEX [RUNS] [HELPERS...]
//     RUNS at least 5 (default 9); HELPERS default 0 1 2 4 8
// The file of bench/bench_tmux.sh's zeb case fits: its SEARCH.BIN with
// C0FFEE15DEADBEEF. With COLD=1 in the environment the file is dropped from
// the page cache (POSIX_FADV_DONTNEED) before each grep and each walk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "zeb/editor/edit_file.hpp"
#include "zeb/search/page_walk.hpp"
#include "common/process/ahead_work.hpp"

namespace {

// Drops the file's pages from the page cache.
void evict(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_zeb_walk FILE PATTERN_HEX [RUNS] [HELPERS...]\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string hex = argv[2];
  const int runs = argc > 3 ? std::max(5, std::atoi(argv[3])) : 9;
  std::vector<int> helper_counts;
  for (int i = 4; i < argc; ++i) helper_counts.push_back(std::atoi(argv[i]));
  if (helper_counts.empty()) helper_counts = {0, 1, 2, 4, 8};
  std::vector<uint8_t> pattern;
  for (size_t i = 0; i + 1 < hex.size() && pattern.size() < zeb::kMaxSearchLength; i += 2)
    pattern.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  const std::string pattern_file = "/tmp/bench_zeb_walk.pattern";
  std::ofstream(pattern_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size()));

  zeb::EditFile file;
  std::string error;
  if (!file.open(path, zeb::EditFile::Access::read_only, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  const bool cold = std::getenv("COLD") && std::string(std::getenv("COLD")) == "1";
  if (!cold) bench::warm(path);
  std::printf("%s%s, %d usable processors (helpers by default: %d), %d runs\n", path.c_str(),
              cold ? " (cold)" : "", kit::usable_cpus(), kit::helper_threads(zeb::PageWalk::kMostHelpers), runs);
  for (int helpers : helper_counts) {
    std::vector<double> walks, greps;
    uint64_t pages = 0;
    for (int r = 0; r < runs; ++r) {
      if (cold) evict(path);
      greps.push_back(bench::time_command("grep -c -F -a -f " + pattern_file + " '" + path + "' > /dev/null"));
      if (cold) evict(path);
      const auto t0 = bench::Clock::now();
      zeb::PageWalk walk(file, 0, pattern.data(), static_cast<int>(pattern.size()),
                         zeb::PageWalk::kDefaultBlockBytes, helpers);
      pages = 1;
      while (walk.next() == 0) ++pages;
      walks.push_back(bench::seconds(t0, bench::Clock::now()));
    }
    const double w = median(walks), g = median(greps);
    std::printf("%d helpers: walk %.3f s (%llu pages), grep -c -F -a %.3f s, ratio %.2f\n", helpers, w,
                static_cast<unsigned long long>(pages), g, w / g);
  }
  std::remove(pattern_file.c_str());
  return 0;
}
