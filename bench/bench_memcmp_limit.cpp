// The limit of a compare on this machine: read two page-cached files side by
// side in blocks (pread into page-aligned buffers) and memcmp each pair of
// blocks, nothing else. bench/bench_tmux.sh and bench/bench_scripted.sh run
// it beside tav's compare.
//   build/bench/bench_memcmp_limit FILE_A FILE_B [BLOCK_KiB] [--threads N]
// BLOCK_KiB: the size of one read (default 1024).
// --threads N: the blocks are shared out among reader threads, each taking
//   the next block nobody has taken; the pass is timed with 1, 2, 4, ... and
//   N threads (N at most the cores the process may use), three passes each,
//   and the best is printed. Without it: one pass with one thread.
// Prints "SECONDS s, equal|different" (and the best thread count); exit
// status 0 when equal, 1 when they differ, 2 on an error.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

ssize_t read_fully(int fd, unsigned char* buf, size_t len, off_t offset) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = pread(fd, buf + got, len - got, offset + static_cast<off_t>(got));
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

struct Pass {
  int a, b;
  size_t block;
  off_t size;  // of file A
  std::atomic<off_t> next{0};
  std::atomic<bool> equal{true}, failed{false};
};

// One reader: takes blocks until A has no more, compares each pair.
// Page-aligned buffers: the file offsets are page-aligned too, and the
// kernel's copy runs several times slower into a buffer a few bytes off the
// source's place within a page (a plain heap buffer is 16 bytes off).
void reader(Pass& p) {
  void* pa = nullptr;
  void* pb = nullptr;
  if (posix_memalign(&pa, 4096, p.block) != 0 || posix_memalign(&pb, 4096, p.block) != 0) {
    p.failed = true;
    return;
  }
  auto* ba = static_cast<unsigned char*>(pa);
  auto* bb = static_cast<unsigned char*>(pb);
  for (;;) {
    const off_t off = p.next.fetch_add(static_cast<off_t>(p.block));
    if (off >= p.size) break;
    const ssize_t na = read_fully(p.a, ba, p.block, off);
    const ssize_t nb = read_fully(p.b, bb, p.block, off);
    if (na < 0 || nb < 0) {
      p.failed = true;
      break;
    }
    if (na != nb || std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) p.equal = false;
  }
  std::free(pa);
  std::free(pb);
}

// Seconds of one pass with the given threads; -1 on an error.
double one_pass(int a, int b, size_t block, off_t size, off_t size_b, int threads, bool& equal) {
  Pass p{a, b, block, size};
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(reader, std::ref(p));
  reader(p);
  for (auto& t : pool) t.join();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (p.failed) return -1;
  equal = p.equal && size == size_b;
  return s;
}

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  int threads = 0;  // 0: one pass, one thread
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::atoi(argv[++i]);
    else args.emplace_back(argv[i]);
  }
  if (args.size() < 2 || args.size() > 3 || threads < 0) {
    std::fprintf(stderr, "usage: bench_memcmp_limit FILE_A FILE_B [BLOCK_KiB] [--threads N]\n");
    return 2;
  }
  const size_t block = (args.size() > 2 ? std::strtoul(args[2].c_str(), nullptr, 10) : 1024) * 1024;
  int a = open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
  int b = open(args[1].c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sa {}, sb {};
  if (a < 0 || b < 0 || block == 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) {
    std::perror("bench_memcmp_limit");
    return 2;
  }
  bool equal = true;
  if (threads == 0) {
    const double s = one_pass(a, b, block, sa.st_size, sb.st_size, 1, equal);
    if (s < 0) {
      std::perror("bench_memcmp_limit: read");
      return 2;
    }
    std::printf("%.4f s, %s\n", s, equal ? "equal" : "different");
    return equal ? 0 : 1;
  }
  const int most = std::min(threads, usable_cores());
  std::vector<int> counts;
  for (int t = 1; t < most; t *= 2) counts.push_back(t);
  counts.push_back(most);
  double best = -1;
  int best_threads = 1;
  for (int t : counts) {
    double fastest = -1;
    for (int pass = 0; pass < 3; ++pass) {
      const double s = one_pass(a, b, block, sa.st_size, sb.st_size, t, equal);
      if (s < 0) {
        std::perror("bench_memcmp_limit: read");
        return 2;
      }
      if (fastest < 0 || s < fastest) fastest = s;
    }
    std::fprintf(stderr, "  %2d threads: %.4f s\n", t, fastest);
    if (best < 0 || fastest < best) best = fastest, best_threads = t;
  }
  std::printf("%.4f s, %s, %d threads\n", best, equal ? "equal" : "different", best_threads);
  return equal ? 0 : 1;
}
