// The limit of a compare on this machine: read two page-cached files side by
// side in blocks (pread into two buffers) and memcmp each pair of blocks,
// nothing else. bench/bench_tmux.sh runs it beside tav's simple compare.
//   build/bench/bench_memcmp_limit FILE_A FILE_B [BLOCK_KiB]
// BLOCK_KiB: the size of one read (default 1024).
// Prints the seconds the whole pass took and whether the files were equal;
// exit status 0 when equal, 1 when they differ, 2 on an error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_memcmp_limit FILE_A FILE_B [BLOCK_KiB]\n");
    return 2;
  }
  const size_t block = (argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024) * 1024;
  int a = open(argv[1], O_RDONLY | O_CLOEXEC);
  int b = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (a < 0 || b < 0 || block == 0) {
    std::perror("bench_memcmp_limit");
    return 2;
  }
  // Page-aligned buffers: the file offsets are page-aligned too, and the
  // kernel's copy runs several times slower into a buffer a few bytes off
  // the source's place within a page (a plain heap buffer is 16 bytes off).
  void* pa = nullptr;
  void* pb = nullptr;
  if (posix_memalign(&pa, 4096, block) != 0 || posix_memalign(&pb, 4096, block) != 0) return 2;
  auto* ba = static_cast<unsigned char*>(pa);
  auto* bb = static_cast<unsigned char*>(pb);
  const auto t0 = std::chrono::steady_clock::now();
  bool equal = true;
  for (off_t off = 0;; off += static_cast<off_t>(block)) {
    const ssize_t na = read_fully(a, ba, block, off);
    const ssize_t nb = read_fully(b, bb, block, off);
    if (na < 0 || nb < 0) {
      std::perror("bench_memcmp_limit: read");
      return 2;
    }
    if (na != nb || std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) equal = false;
    if (na < static_cast<ssize_t>(block)) break;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.4f s, %s\n", s, equal ? "equal" : "different");
  return equal ? 0 : 1;
}
