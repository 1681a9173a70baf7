#include "tav/compare_script.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/host_file.hpp"
#include "tav/compare_walk.hpp"
#include "tav/journal.hpp"

namespace tav {
namespace {

constexpr int kSame = 0, kDifferent = 1, kTrouble = 2;

// The signal that ends the walk, set by the handler, looked at between rows.
volatile sig_atomic_t g_stop_signal = 0;
extern "C" void on_stop_signal(int signo) { g_stop_signal = signo; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Our handlers while the walk runs, the caller's back afterwards. A signal
// the caller ignores (nohup) stays ignored.
class StopSignals {
 public:
  StopSignals() {
    g_stop_signal = 0;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction sa {};
      sa.sa_handler = on_stop_signal;
      sigemptyset(&sa.sa_mask);
      sigaction(kStopSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) installed_[i] = sigaction(kStopSignals[i], &sa, nullptr) == 0;
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      if (installed_[i]) sigaction(kStopSignals[i], &saved_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction saved_[std::size(kStopSignals)] {};
  bool installed_[std::size(kStopSignals)] = {};
};

struct Options {
  bool context = false;
  bool utf8 = false;
  bool quiet = false;
  std::optional<std::string> journal;  // "-" or none: the output stream
  std::string master, transaction;
};

const char kUsage[] =
    "usage: tav --compare [--context] [--journal FILE] [--utf8] [--quiet] MASTER TRANSACTION\n";

// Messages on the error stream, one whole line each.
class Messages {
 public:
  explicit Messages(int fd) {
    out_.attach(fd);
    out_.set_form(kit::TextWriter::Form::plain);
  }
  void say(std::string_view text) {
    out_.write(text);
    out_.flush();
  }

 private:
  kit::TextWriter out_;
};

// Reads the options; false (and the reason said) on a mistake.
bool read_options(const std::vector<std::string>& args, Options& o, Messages& msg) {
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--context") {
      o.context = true;
    } else if (a == "--utf8") {
      o.utf8 = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--journal" && i + 1 < args.size()) {
      o.journal = args[++i];
    } else if (a.starts_with("--journal=")) {
      o.journal = a.substr(10);
    } else if (a.size() > 1 && a[0] == '-') {
      msg.say("tav: unknown option for --compare: " + a + "\n" + kUsage);
      return false;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    msg.say(std::string("tav: --compare needs a master and a transaction file\n") + kUsage);
    return false;
  }
  o.master = files[0];
  o.transaction = files[1];
  return true;
}

// Opens a compared file and learns its DOS path as the file selector would
// name it; false (and the reason said) when it cannot be compared.
bool open_compared(const kit::DosFs& fs, const std::string& arg, DataFile& file, std::string& dos_path,
                   Messages& msg) {
  const std::string host = fs.host_path_of_argument(arg);
  std::string error = "no such file or directory";
  if (host.empty() || !open_data_file(file, host, &error)) {
    msg.say("tav: " + arg + ": " + error + "\n");
    return false;
  }
  dos_path = fs.dos_path_of_host(host);
  return true;
}

// The progress line on a terminal: percent, speed, time left; redrawn at
// most ten times a second and cleared at the end.
class Progress {
 public:
  Progress(Messages& msg, bool shown, int64_t total) : msg_(msg), shown_(shown), total_(total) {}
  ~Progress() {
    if (drawn_) msg_.say("\r\x1b[K");
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void at(uint64_t offset) {
    using Clock = std::chrono::steady_clock;
    if (!shown_ || total_ <= 0) return;
    const auto now = Clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(offset) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(total_ - static_cast<int64_t>(offset)) / rate : 0;
    char line[96];
    std::snprintf(line, sizeof line, "\r%3d%%  %.1f MB/s  %lds left\x1b[K",
                  static_cast<int>(100.0 * static_cast<double>(offset) / static_cast<double>(total_)), rate / 1e6,
                  static_cast<long>(left + 0.5));
    msg_.say(line);
  }

 private:
  Messages& msg_;
  const bool shown_;
  const int64_t total_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

// Rows between two looks at the stop signal and the progress clock.
constexpr uint64_t kCheckRows = 1 << 16;

}  // namespace

int compare_script(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams) {
  Messages msg(streams.err);
  Options o;
  if (!read_options(args, o, msg)) return kTrouble;

  DataFile master, transaction;
  std::string master_path, transaction_path;
  if (!open_compared(fs, o.master, master, master_path, msg) ||
      !open_compared(fs, o.transaction, transaction, transaction_path, msg))
    return kTrouble;

  // The journal: a file (never one of the compared files), or the output.
  Journal journal;
  const FileIdentity compared[] = {master.identity(), transaction.identity()};
  const bool to_output = !o.journal || *o.journal == "-";
  std::string journal_name = to_output ? "standard output" : *o.journal;
  if (to_output) {
    journal.attach(streams.out);
    if (journal.identity() == compared[0] || journal.identity() == compared[1]) {
      msg.say("tav: the output is one of the compared files\n");
      return kTrouble;
    }
  } else {
    const std::string host = fs.host_path_of_argument(*o.journal);
    DataFile existing;
    if (!host.empty() && existing.open(host, DataFile::Access::read_only) &&
        (existing.identity() == compared[0] || existing.identity() == compared[1])) {
      msg.say("tav: " + *o.journal + ": the journal would overwrite a compared file\n");
      return kTrouble;
    }
    if (host.empty() || !journal_open(journal, host, compared)) {
      msg.say("tav: " + *o.journal + ": cannot create the journal: " +
              (host.empty() ? std::string("no such drive or path") : journal.error()) + "\n");
      return kTrouble;
    }
  }
  if (o.utf8) journal.set_form(kit::TextWriter::Form::utf8);

  const int64_t master_size = master.size(), transaction_size = transaction.size();
  const int empty_lines = o.context ? 3 : 2;
  long mismatches = 0;
  int status = kSame;
  {
    StopSignals signals;
    Progress progress(msg, !o.quiet && ::isatty(streams.err), master_size);
    CompareWalk walk(master, transaction);
    journal_write_header(journal, master_path, transaction_path);
    uint64_t rows = 0;
    while (walk.advance()) {
      if (const int differing = walk.mismatches(); differing != 0) {
        mismatches = mismatches > LONG_MAX - differing ? LONG_MAX : mismatches + differing;
        journal_write_walk_record(journal, walk, o.context, empty_lines);
      }
      if ((rows += walk.rows_advanced()) >= kCheckRows) {
        rows = 0;
        if (g_stop_signal || journal.failed()) break;
        progress.at(walk.offset());
      }
    }
    if (g_stop_signal) {
      // What is in the buffer is whole records: it is written, then the end.
      journal.close();
      return 128 + g_stop_signal;
    }
    // The walk ends at the master's end or at a read that failed: only the
    // size tells the two apart.
    const uint64_t walked = walk.has_row() ? walk.offset() + static_cast<uint64_t>(walk.length()) : 0;
    const int64_t size_now = master.size();
    if (size_now >= 0 && walked < static_cast<uint64_t>(size_now)) {
      msg.say("tav: " + o.master + ": read error\n");
      status = kTrouble;
    }
  }
  journal_write_summary(journal, mismatches);
  if (!journal.close()) {
    msg.say("tav: " + journal_name + ": cannot write the journal: " + journal.error() + "\n");
    return kTrouble;
  }
  if (status == kTrouble) return status;
  if (master_size != transaction_size) {
    msg.say("tav: " + o.master + " and " + o.transaction + " differ in size (" + std::to_string(master_size) +
            " and " + std::to_string(transaction_size) + " bytes)\n");
    return kDifferent;
  }
  return mismatches == 0 ? kSame : kDifferent;
}

}  // namespace tav
