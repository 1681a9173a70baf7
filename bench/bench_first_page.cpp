// zeb's first screen and its PageDown through the real terminal backend,
// each run paired with hexedit doing the same on the same file.
//
//   bench_first_page ZEB FILE [PAIRS] [answering|silent]
//
// Each program runs on a fresh pseudo-terminal of 80 x 25 (TERM=xterm,
// LC_ALL=C.UTF-8, in a scratch directory, so zeb's journal goes there). The
// pty is the terminal: "answering" answers a cursor position request at once
// with column 2 (a narrow terminal, as a local xterm would), "silent" never
// answers (a terminal or link that swallows the question).
//   first screen  from the fork to the last byte of the burst of output that
//                 holds the first page's last address (zeb 000000F0, 16 rows;
//                 hexedit 00000170, 24 rows); a burst ends where nothing
//                 comes for kQuietMs, the quiet time not counted
//   PageDown      from writing the key to the last byte of the burst it
//                 brings, the median of 20 keys in one run
// The pairs alternate (hexedit, then zeb). Printed: the median of each side,
// the ratio of the medians, the median of the per-pair ratios.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuietMs = 60;
constexpr int kKeys = 20;

double ms_since(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Run {
  pid_t pid = -1;
  int master = -1;
  bool answering = false;
  std::string tail;  // the last bytes read, to find a request or a marker cut by a read
};

// Reads until marker has come (none: at once) and then nothing comes for
// kQuietMs, or limit_ms passes; answers a cursor position request when the
// terminal answers. The time of the last byte read, or t0 when nothing came.
Clock::time_point read_burst(Run& r, Clock::time_point t0, int limit_ms = 5000, const std::string& marker = {}) {
  Clock::time_point last = t0;
  bool any = false, seen = marker.empty();
  char buf[65536];
  for (;;) {
    const int wait = any && seen ? kQuietMs : limit_ms;
    pollfd p{r.master, POLLIN, 0};
    if (poll(&p, 1, wait) <= 0) break;
    const ssize_t n = read(r.master, buf, sizeof buf);
    if (n <= 0) break;
    last = Clock::now();
    any = true;
    r.tail.append(buf, static_cast<size_t>(n));
    if (!seen && r.tail.find(marker) != std::string::npos) seen = true;
    if (r.answering) {
      for (size_t at; (at = r.tail.find("\x1b[6n")) != std::string::npos;) {
        r.tail.erase(0, at + 4);
        (void)!write(r.master, "\x1b[1;2R", 6);
      }
    }
    if (r.tail.size() > 16) r.tail.erase(0, r.tail.size() - 16);
  }
  return last;
}

Run start(const std::vector<std::string>& argv, const std::string& dir, bool answering) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  Run r;
  r.answering = answering;
  r.pid = forkpty(&r.master, nullptr, nullptr, &ws);
  if (r.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("TAVZEB_AMBIGUOUS_WIDTH");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return r;
}

void stop(Run& r) {
  kill(r.pid, SIGTERM);
  read_burst(r, Clock::now(), 200);
  int st;
  if (waitpid(r.pid, &st, WNOHANG) == 0) {
    kill(r.pid, SIGKILL);
    waitpid(r.pid, &st, 0);
  }
  close(r.master);
}

struct Figures {
  double first = 0;
  double page = 0;
};

Figures measure(const std::vector<std::string>& argv, const std::string& marker, const std::string& dir,
                bool answering) {
  const Clock::time_point t0 = Clock::now();
  Run r = start(argv, dir, answering);
  Figures f;
  f.first = ms_since(t0, read_burst(r, t0, 5000, marker));
  std::vector<double> keys;
  for (int k = 0; k < kKeys; ++k) {
    const Clock::time_point k0 = Clock::now();
    (void)!write(r.master, "\x1b[6~", 4);
    keys.push_back(ms_since(k0, read_burst(r, k0)));
  }
  f.page = median(keys);
  stop(r);
  return f;
}

void print(const char* what, const std::vector<double>& ours, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0);
  const double mo = median(ours), mp = median(peer);
  std::printf("%-13s zeb %7.2f ms  hexedit %7.2f ms  ratio of medians %.2f  median ratio %.2f  (goal 1.1)\n", what,
              mo, mp, mp > 0 ? mo / mp : 0, median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_first_page ZEB FILE [PAIRS] [answering|silent]\n");
    return 2;
  }
  const std::string zeb = std::filesystem::absolute(argv[1]).string();
  const std::string file = std::filesystem::absolute(argv[2]).string();
  const int pairs = argc > 3 ? std::max(5, std::atoi(argv[3])) : 9;
  const bool answering = argc <= 4 || std::string(argv[4]) != "silent";
  char tmpl[] = "/tmp/bench-first-page.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  std::vector<double> zf, hf, zp, hp;
  for (int i = 0; i < pairs; ++i) {
    const Figures h = measure({"/usr/bin/hexedit", file}, "00000170", dir, answering);
    const Figures z = measure({zeb, file}, "000000F0", dir, answering);
    hf.push_back(h.first);
    hp.push_back(h.page);
    zf.push_back(z.first);
    zp.push_back(z.page);
  }
  std::printf("%d pairs, terminal %s\n", pairs, answering ? "answering" : "silent");
  print("first screen", zf, hf);
  print("PageDown", zp, hp);
  std::filesystem::remove_all(dir);
  return 0;
}
