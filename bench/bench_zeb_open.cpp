// Opening a large file in zeb and going to its last page: zeb_main on the
// headless backend with the keys HELP, ESC on a sparse file (10 GiB unless
// told), timed from the start to the end of the run. Prints the time, the
// peak resident set and the bytes the process read (none of the file is read
// through: one page is 256 bytes). Limits: 50 ms, 16 MiB.
//   build/bench/bench_zeb_open [GiB]      (default 10)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/files/dosfs.hpp"
#include "common/headless/headless.hpp"
#include "zeb/editor/zeb.hpp"

namespace {

// Bytes this process has read through system calls so far (/proc/self/io).
long long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long long gib = argc > 1 ? std::atoll(argv[1]) : 10;
  std::string dir = (std::filesystem::temp_directory_path() / "bench-zeb-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string file = dir + "/BIG.BIN";
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, gib << 30) != 0) {
    std::perror("sparse file");
    return 1;
  }
  close(fd);

  kit::HeadlessTerminal term("<End><Esc>");
  kit::Console con(term);
  kit::DosFs fs(dir);
  const long long read_before = bytes_read();
  const auto start = std::chrono::steady_clock::now();
  const int status = zeb::zeb_main(con, fs, {"BIG.BIN"});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long long read_during = bytes_read() - read_before;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("zeb open + HELP + ESC on a %lld GiB sparse file: %.2f ms (limit 50), peak RSS %.1f MiB (limit 16), "
              "%lld bytes read, status %d\n",
              gib, ms, static_cast<double>(usage.ru_maxrss) / 1024.0, read_during, status);

  std::filesystem::remove_all(dir);
  return ms <= 50.0 && usage.ru_maxrss <= 16 * 1024 ? 0 : 1;
}
