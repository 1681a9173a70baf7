// The launcher search (F5) against grep, side by side in one run: an 8-byte
// pattern that lies only in the last MiB of a 1 GiB file of random bytes
// (page cache warm for both). zeb_main runs on the headless backend with the
// keys F1, the pattern, RETURN, F5; the time is taken from the F5 key to the
// end of the search (the next key read). The backend shows frames at most
// every 16 ms, as the terminal backend does, so the progress line is written
// as often as a real terminal would show it. grep is timed as
// `grep -c -F -f PATTERN FILE` on the same file.
//   build/bench/bench_zeb_search [DIR] [MiB]     (default /tmp/zeb-bench, 1024)
// The file is DIR/SEARCH.BIN (kept for bench/bench_zeb_search_tmux.sh), the
// pattern DIR/PATTERN.BIN.
//   build/bench/bench_zeb_search DIR MiB text [PAIRS]
// times instead the text search in the file's charset: F2 "日本語" and F5
// with zeb reading the file as Shift-JIS, paired with the same with UTF-8
// (the file holds the text in both, near its end), PAIRS pairs (default 7):
// both medians and the median of the per-pair ratios.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/files/dosfs.hpp"
#include "common/headless/headless.hpp"
#include "zeb/editor/zeb.hpp"
#include "bench/bench_util.hpp"

namespace {

using bench::Clock;
using bench::seconds;
using bench::time_command;
using bench::warm;

constexpr char kPattern[] = "\xC0\xFF\xEE\x15\xDE\xAD\xBE\xEF";
constexpr char kPatternHex[] = "C0FFEE15DEADBEEF";
constexpr long kFromEnd = (1L << 20) - 12345;  // the pattern's distance from the end
// "日本語" in Shift-JIS and in UTF-8, a little before the pattern.
constexpr std::string_view kSjisText = "\x93\xFA\x96\x7B\x8C\xEA";
constexpr std::string_view kUtf8Text = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
constexpr long kSjisFromEnd = kFromEnd + 4096;
constexpr long kUtf8FromEnd = kFromEnd + 8192;


// Milliseconds of the coarse monotonic clock, the one the terminal backend
// limits its frames with.
int64_t coarse_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The headless backend with the terminal backend's frame limit (a frame is
// due 16 ms after the last one), noting when each blocking read starts and
// ends.
class TimedTerminal : public kit::HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  kit::InputEvent wait_input(const kit::ScreenView& console) override {
    starts.push_back(Clock::now());
    kit::InputEvent ev = HeadlessTerminal::wait_input(console);
    ends.push_back(Clock::now());
    last_frame = coarse_ms();
    return ev;
  }
  bool frame_due(const kit::ScreenView&) override {
    const int64_t now = coarse_ms();
    if (now - last_frame < 16) return false;
    last_frame = now;
    ++frames_shown;
    return true;
  }
  std::vector<Clock::time_point> starts, ends;
  int64_t last_frame = 0;
  long frames_shown = 0;
};

bool file_ready(const std::string& path, long long size) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() != size) return false;
  auto holds = [&](long from_end, std::string_view bytes) {
    std::string got(bytes.size(), '\0');
    in.seekg(size - from_end);
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    return got == bytes;
  };
  return holds(kFromEnd, std::string_view(kPattern, 8)) && holds(kSjisFromEnd, kSjisText) &&
         holds(kUtf8FromEnd, kUtf8Text);
}

// Random bytes with the pattern once, kFromEnd bytes before the end.
void make_file(const std::string& path, long mib) {
  std::mt19937_64 gen(1234);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < mib; ++i) {
    for (auto& w : block) w = gen();
    auto* bytes = reinterpret_cast<char*>(block.data());
    if (i == mib - 1) {
      std::copy(kPattern, kPattern + 8, bytes + (1 << 20) - kFromEnd);
      std::copy(kSjisText.begin(), kSjisText.end(), bytes + (1 << 20) - kSjisFromEnd);
      std::copy(kUtf8Text.begin(), kUtf8Text.end(), bytes + (1 << 20) - kUtf8FromEnd);
    }
    out.write(bytes, 1 << 20);
  }
}

// One F5 over the file: the seconds from the F5 key to the end of the search;
// the top address shown afterwards goes to top.
double time_launcher_search(const std::string& dir, std::string& top, long& frames,
                            const std::string& keys = std::string("<F1>") + kPatternHex + "<Enter><F5>",
                            kit::FileCharset charset = kit::FileCharset::shift_jis) {
  TimedTerminal term(keys);
  kit::Console con(term);
  kit::DosFs fs(dir);
  try {
    zeb::zeb_main(con, fs, {"SEARCH.BIN"}, charset);
  } catch (const kit::ScriptExhausted&) {
    // The main loop asked for the key after F5: the search is over.
  }
  top = kit::screen_line(con, 6).substr(4, 8);
  frames = term.frames_shown;
  // Blocking reads: F1, the 16 digits and RETURN, F5, the one after F5.
  const size_t after = term.starts.size() - 1;
  return seconds(term.ends[after - 1], term.starts[after]);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The page the search stops on for text from_end bytes before the end.
std::string page_of(long mib, long from_end) {
  const long long page = ((static_cast<long long>(mib) << 20) - from_end) / 256 * 256;
  char text[16];
  std::snprintf(text, sizeof text, "%08llX", page & 0xFFFFFFFFLL);
  return text;
}

// F2 "日本語" and F5, Shift-JIS and UTF-8 in pairs.
int text_search_pairs(const std::string& dir, long mib, int pairs) {
  std::vector<double> sjis, utf8, ratios;
  std::string top_sjis, top_utf8;
  long frames = 0;
  for (int p = 0; p < pairs; ++p) {
    const double s = time_launcher_search(dir, top_sjis, frames, "<F2>日本語<Enter><F5>", kit::FileCharset::shift_jis);
    const double u = time_launcher_search(dir, top_utf8, frames, "<F2>日本語<Enter><F5>", kit::FileCharset::utf8);
    sjis.push_back(s);
    utf8.push_back(u);
    ratios.push_back(u / s);
  }
  const bool right = top_sjis == page_of(mib, kSjisFromEnd) && top_utf8 == page_of(mib, kUtf8FromEnd);
  std::printf("F2 + F5 text search over %ld MiB, %d pairs: Shift-JIS median %.3f s, UTF-8 median %.3f s, "
              "ratio of medians %.3f, median ratio %.3f (goal <= 1.10); pages %s and %s%s\n",
              mib, pairs, median(sjis), median(utf8), median(utf8) / median(sjis), median(ratios), top_sjis.c_str(),
              top_utf8.c_str(), right ? "" : " (wrong)");
  return right ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/zeb-bench";
  const long mib = argc > 2 ? std::atol(argv[2]) : 1024;
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string file = dir + "/SEARCH.BIN";
  if (!file_ready(file, static_cast<long long>(mib) << 20)) {
    std::printf("making a %ld MiB file in %s\n", mib, dir.c_str());
    make_file(file, mib);
  }
  std::ofstream(dir + "/PATTERN.BIN", std::ios::binary).write(kPattern, 8);
  warm(file);
  if (argc > 3 && std::string(argv[3]) == "text") return text_search_pairs(dir, mib, argc > 4 ? std::atoi(argv[4]) : 7);

  const int kRuns = 3;
  double grep = 1e9, zeb = 1e9;
  std::string top;
  long frames = 0;
  for (int r = 0; r < kRuns; ++r) {
    grep = std::min(grep, time_command("LC_ALL=C grep -c -F -f '" + dir + "/PATTERN.BIN' '" + file + "' >/dev/null"));
    zeb = std::min(zeb, time_launcher_search(dir, top, frames));
  }
  const long long expected_page = ((static_cast<long long>(mib) << 20) - kFromEnd) / 256 * 256;
  char want[16];
  std::snprintf(want, sizeof want, "%08llX", expected_page & 0xFFFFFFFFLL);
  std::printf("F5 launcher search, 8-byte pattern in the last MiB of %ld MiB: zeb %.3f s, grep -c -F %.3f s, "
              "ratio %.2f (target <= 1.0); stopped on page %s (expected %s), %ld progress frames\n",
              mib, zeb, grep, zeb / grep, top.c_str(), want, frames);
  return top == want ? 0 : 1;
}
