#include "tav/script/compare_script.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <algorithm>
#include <string_view>

#include "common/process/command_line.hpp"
#include "common/files/host_file.hpp"
#include "common/text/sjis.hpp"
#include "tav/compare/compare_walk.hpp"
#include "tav/journal/journal.hpp"

namespace tav {
namespace {

constexpr int kSame = 0, kDifferent = 1, kTrouble = 2;

// The signal that ends the walk, set by the handler, looked at between rows.
// Lock-free, so the handler may set it, and the reader thread of a stream
// may look at it.
std::atomic<int> g_stop_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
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
  bool silent = false;
  bool list = false;
  uint64_t skip_master = 0, skip_transaction = 0;
  uint64_t limit = UINT64_MAX;
  std::optional<std::string> journal;  // "-" or none: the output stream
  std::string master, transaction;
};

const char kUsage[] =
    "usage: tav --compare [-s] [-l] [-n LIMIT] [-i SKIP[:SKIP2]] [--context] [--journal FILE] [--utf8]\n"
    "                     [--quiet] [--] MASTER [TRANSACTION]   (no TRANSACTION: standard input)\n"
    "Try 'tav --help' for more information.\n";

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

enum OptionId { kContext, kUtf8, kQuiet, kJournal, kSilent, kList, kLimit, kSkip };
constexpr kit::OptionDef kOptions[] = {
    {kContext, "context", 0, false},
    {kUtf8, "utf8", 0, false},
    {kQuiet, "quiet", 0, false},
    {kJournal, "journal", 0, true},
    {kSilent, "silent", 's', false},
    {kList, "list", 'l', false},
    {kLimit, "bytes", 'n', true},
    {kSkip, "ignore-initial", 'i', true},
};

// What a failed read of a compared file says: its reason when known.
std::string read_error(const std::string& name, int error) {
  return "tav: " + name + ": read error" + (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
         "\n";
}

// SKIP or SKIP1:SKIP2, as cmp takes it.
bool parse_skips(std::string_view text, uint64_t& master, uint64_t& transaction) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!kit::parse_number(text, master)) return false;
    transaction = master;
    return true;
  }
  return kit::parse_number(text.substr(0, colon), master) && kit::parse_number(text.substr(colon + 1), transaction);
}

// Reads the options; false (and the reason said) on a mistake.
bool read_options(const std::vector<std::string>& args, Options& o, Messages& msg) {
  kit::ParsedArgs parsed;
  std::string error;
  if (!kit::parse_args(args, kOptions, parsed, error)) {
    constexpr std::string_view kUnknown = "unknown option ";
    if (error.starts_with(kUnknown)) error = "unknown option for --compare: " + error.substr(kUnknown.size());
    msg.say("tav: " + error + "\n" + kUsage);
    return false;
  }
  for (const kit::ParsedOption& opt : parsed.options) {
    bool number_ok = true;
    switch (opt.id) {
      case kContext: o.context = true; break;
      case kUtf8: o.utf8 = true; break;
      case kQuiet: o.quiet = true; break;
      case kJournal: o.journal = opt.value; break;
      case kSilent: o.silent = true; break;
      case kList: o.list = true; break;
      case kLimit: number_ok = kit::parse_number(opt.value, o.limit); break;
      case kSkip: number_ok = parse_skips(opt.value, o.skip_master, o.skip_transaction); break;
      default: break;
    }
    if (!number_ok) {
      msg.say("tav: not a number for " + opt.name + ": " + opt.value + "\n" + kUsage);
      return false;
    }
  }
  if (o.silent && (o.list || o.journal)) {
    msg.say(std::string("tav: -s writes nothing: it does not go with ") + (o.list ? "--list" : "--journal") + "\n" +
            kUsage);
    return false;
  }
  if (o.list && o.journal && *o.journal == "-") {
    msg.say(std::string("tav: --list is written to standard output: the journal needs a file\n") + kUsage);
    return false;
  }
  // As with cmp, a master alone is compared with standard input.
  const size_t files = parsed.operands.size();
  if (files == 0) {
    msg.say(std::string("tav: --compare needs a master file (and a transaction file, else standard input)\n") +
            kUsage);
    return false;
  }
  if (files > 2) {
    msg.say("tav: --compare compares two files, not " + std::to_string(files) +
            " (to skip bytes at the start, use -i SKIP or -i SKIP1:SKIP2)\n" + kUsage);
    return false;
  }
  o.master = parsed.operands[0];
  o.transaction = files == 2 ? parsed.operands[1] : "-";
  return true;
}

// The --list lines of the walk's current row: one per differing byte that
// both files have, "OFFSET MASTER TRANSACTION" in hex, the offset as the
// screens show it (at least eight digits).
void write_list_lines(kit::TextWriter& out, const CompareWalk& walk, uint64_t bias) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t* m = walk.master();
  const uint8_t* t = walk.transaction();
  const int n = walk.transaction_length();
  char lines[16 * 32];
  char* p = lines;
  for (int k = 0; k < n; ++k) {
    if (m[k] == t[k]) continue;
    const uint64_t at = walk.offset() + bias + static_cast<uint64_t>(k);
    int digits = 8;
    while (digits < 16 && (at >> (4 * digits)) != 0) ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *p++ = kHex[(at >> shift) & 0x0F];
    *p++ = ' ';
    *p++ = kHex[m[k] >> 4];
    *p++ = kHex[m[k] & 0x0F];
    *p++ = ' ';
    *p++ = kHex[t[k] >> 4];
    *p++ = kHex[t[k] & 0x0F];
    *p++ = '\n';
  }
  out.write(std::string_view(lines, static_cast<size_t>(p - lines)));
}

// Opens a compared file: "-" is standard input, anything else a path that
// may name a regular file or a stream. The journal's header names a regular
// file by its DOS path as the file selector would, standard input "-" and
// another stream as the user named it. False (and the reason said) when it
// cannot be read.
bool open_compared(const kit::DosFs& fs, const std::string& arg, int in, DataFile& file, std::string& name,
                   Messages& msg) {
  std::string error = "no such file or directory";
  std::string host;
  const bool ok = arg == "-" ? file.open_input_descriptor(in, error)
                             : !(host = fs.host_path_of_argument(arg)).empty() && file.open_input(host, error);
  if (!ok) {
    msg.say("tav: " + arg + ": " + error + "\n");
    return false;
  }
  name = arg == "-" || !file.regular() ? kit::sj(arg) : fs.dos_path_of_host(host);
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

int compare_script(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams,
                   const ReadAtFn& read_at, const kit::TextWriter::SyncFn& sync) {
  Messages msg(streams.err);
  Options o;
  if (!read_options(args, o, msg)) return kTrouble;

  DataFile master, transaction;
  std::string master_path, transaction_path;
  if (!open_compared(fs, o.master, streams.in, master, master_path, msg) ||
      !open_compared(fs, o.transaction, streams.in, transaction, transaction_path, msg))
    return kTrouble;
  if (master.sequential() && transaction.sequential() && !master.regular() &&
      master.identity() == transaction.identity()) {
    msg.say("tav: " + o.master + " and " + o.transaction + ": one stream cannot be read as both files\n");
    return kTrouble;
  }
  // A stream's read that waits for bytes gives up on a stop signal, or
  // once the walk needs no more of it.
  std::atomic<bool> walk_done = false;
  auto cancelled = [&walk_done] { return walk_done.load() || g_stop_signal.load() != 0; };
  master.set_cancel(cancelled);
  transaction.set_cancel(cancelled);
  master.set_window(o.skip_master, o.limit);
  transaction.set_window(o.skip_transaction, o.limit);

  // The silent form: files of known, different sizes differ without a read.
  if (o.silent) {
    const int64_t m = master.size(), t = transaction.size();
    if (m >= 0 && t >= 0 && m != t) return kDifferent;
  }

  // The journal: a file (never one of the compared files), a device, the
  // output, or none (the silent form, and --list without --journal).
  kit::OutputDevice device;  // outlives the journal that writes to it
  Journal journal;
  const FileIdentity compared[] = {master.identity(), transaction.identity()};
  const bool journal_wanted = !o.silent && (!o.list || o.journal);
  const bool to_output = journal_wanted && (!o.journal || *o.journal == "-");
  std::string journal_name = to_output ? "standard output" : o.journal.value_or("");
  if (to_output) {
    journal.attach(streams.out);
    if (journal.identity() == compared[0] || journal.identity() == compared[1]) {
      msg.say("tav: the output is one of the compared files\n");
      return kTrouble;
    }
  } else if (journal_wanted) {
    const std::string host = fs.host_path_of_argument(*o.journal);
    DataFile existing;
    if (!host.empty() && existing.open(host, DataFile::Access::read_only) &&
        (existing.identity() == compared[0] || existing.identity() == compared[1])) {
      msg.say("tav: " + *o.journal + ": the journal would overwrite a compared file\n");
      return kTrouble;
    }
    if (kit::OutputDevice::names_one(host)) {
      // /dev/null and any other character device named for the journal:
      // written to, never read, created or cut.
      std::string error;
      if (!device.open(host, error)) {
        msg.say("tav: " + *o.journal + ": cannot create the journal: " + error + "\n");
        return kTrouble;
      }
      journal.attach(device.fd());
    } else if (host.empty() || !journal_open(journal, host, compared)) {
      msg.say("tav: " + *o.journal + ": cannot create the journal: " +
              (host.empty() ? std::string("no such drive or path") : journal.error()) + "\n");
      return kTrouble;
    }
  }
  // On a terminal the journal is shown in the terminal's encoding and ends
  // with a line end, as --utf8 does; to a file or a pipe it stays the DOS
  // text stream, byte for byte.
  const bool on_terminal = to_output && ::isatty(streams.out);
  bool final_line_end = o.utf8;
  // A journal converted for reading shows its rows' text in the files'
  // charset (TAVZEB_ENCODING); a journal in the DOS form keeps the
  // Shift-JIS text column that is part of its format.
  kit::FileCharset charset = kit::FileCharset::shift_jis;
  if (o.utf8 || on_terminal) {
    std::string error;
    if (!kit::charset_from_environment(charset, error)) {
      msg.say("tav: " + error + "\n");
      return kTrouble;
    }
  }
  if (o.utf8) {
    journal.set_form(kit::TextWriter::Form::utf8);
  } else if (on_terminal) {
    final_line_end = true;
    journal.set_form(kit::TextWriter::terminal_form());
  }
  kit::TextWriter list;
  if (o.list) {
    list.attach(streams.out);
    list.set_form(kit::TextWriter::Form::plain);
    if (list.identity() == compared[0] || list.identity() == compared[1]) {
      msg.say("tav: the output is one of the compared files\n");
      return kTrouble;
    }
  }
  if (sync) journal.set_sync(sync);
  const RecordBias bias{o.skip_master, o.skip_transaction};

  int64_t master_size = master.size();
  const int empty_lines = o.context ? 3 : 2;
  long mismatches = 0;
  int status = kSame;
  uint64_t walked = 0;
  {
    StopSignals signals;
    Progress progress(msg, !o.quiet && !o.silent && ::isatty(streams.err), master_size);
    // The records are made on the reader threads, in the journal's form
    // where that needs nothing but the text; this thread writes them.
    CompareWalk walk(master, transaction, read_at, CompareWalk::kDefaultReaders, false,
                     walk_records(journal, o.context, empty_lines, bias, charset));
    if (journal.is_open()) journal_write_header(journal, master_path, transaction_path);
    uint64_t rows = 0;
    while (walk.advance()) {
      if (const int differing = walk.mismatches(); differing != 0) {
        // Past a failed read of the transaction the walk compares the fixed
        // value of missing bytes: no difference is told from there on, and
        // the run ends in trouble (below).
        if (walk.offset() + static_cast<uint64_t>(walk.length()) > walk.transaction_failure().offset) break;
        // The silent form needs no more than the first difference.
        if (o.silent) {
          walk_done = true;  // a read waiting for a stream gives up
          return kDifferent;
        }
        mismatches = mismatches > LONG_MAX - differing ? LONG_MAX : mismatches + differing;
        if (journal.is_open()) journal_write_walk_row(journal, walk, o.context, empty_lines, bias, charset);
        if (o.list) write_list_lines(list, walk, bias.master);
      }
      if ((rows += walk.rows_advanced()) >= kCheckRows) {
        rows = 0;
        if (g_stop_signal || journal.failed() || list.failed()) break;
        progress.at(walk.offset());
      }
    }
    // A walk left before its end: a read waiting for a stream gives up.
    const bool left_early = journal.failed() || list.failed();
    if (left_early) walk_done = true;
    if (g_stop_signal) {
      // What is in the buffers is whole records: it is written, then the end.
      journal.close();
      list.close();
      return 128 + g_stop_signal.load();
    }
    // The walk ends at the master's end or at a read that failed: the walk
    // knows a failed read and its reason. A stream's end is known once it
    // has been read: a walk that ended before it ended at a read that
    // failed. A file has bytes past the walk's end when it grew (or was
    // cut and grown again) while it was walked: it was not read to its end.
    walked = walk.end();
    const CompareWalk::ReadFailure master_failed = walk.master_failure();
    const CompareWalk::ReadFailure transaction_failed = walk.transaction_failure();
    const bool stream_unread = master.sequential() && master.size() < 0;
    if (!left_early && transaction_failed.error != 0 && transaction_failed.offset <= master_failed.offset) {
      msg.say(read_error(o.transaction, transaction_failed.error));
      status = kTrouble;
    } else if (!left_early && (master_failed.error != 0 || stream_unread)) {
      msg.say(read_error(o.master, master_failed.error));
      status = kTrouble;
    } else if (!left_early && walk.master_goes_on()) {
      msg.say("tav: " + o.master + ": changed while it was compared: not read to its end (" +
              std::to_string(walked) + " bytes read, " + std::to_string(master.size()) + " bytes now)\n");
      status = kTrouble;
    }
  }
  // A journal file named by --journal is on the disk before the run says
  // how it went: a failed sync is a journal that was not written. The
  // output stream is left to whoever redirected it, as cmp leaves it.
  if (journal.is_open()) {
    journal_write_summary(journal, mismatches);
    if (final_line_end) journal.write("\n");
    const bool named_file = !to_output && device.fd() < 0;
    if ((named_file && !journal.commit()) || !journal.close()) {
      msg.say("tav: " + journal_name + ": cannot write the journal: " + journal.error() + "\n");
      return kTrouble;
    }
  }
  if (o.list && !list.close()) {
    msg.say("tav: cannot write the list: " + list.error() + "\n");
    return kTrouble;
  }
  if (status == kTrouble) return status;
  // The sizes as the walk leaves the files, not as it found them: a file
  // cut short or grown while it was walked differs in size. The master
  // holds no byte past the walk's end (above), so its length is where the
  // walk ended, or less when it was cut behind the walk; a file whose size
  // is more than its reads give (sysfs) so counts what its reads give.
  master_size = master.size();
  if (!master.sequential() && master_size >= 0) master_size = std::min<int64_t>(master_size, walked);
  int64_t transaction_size = transaction.size();
  if (transaction_size < 0 && transaction.sequential()) {
    // A stream not read to its end: one byte past the master's end tells
    // whether it is longer.
    uint8_t byte = 0;
    const ssize_t got = transaction.read_block(walked, &byte, 1);
    if (got < 0) {
      msg.say(read_error(o.transaction, errno));
      return kTrouble;
    }
    if (got > 0) {
      if (!o.silent)
        msg.say("tav: " + o.transaction + " is longer than " + o.master + " (" + kit::byte_count(master_size) +
                ")\n");
      return kDifferent;
    }
    transaction_size = transaction.size();
  }
  if (master_size != transaction_size) {
    if (!o.silent)
      msg.say("tav: " + o.master + " and " + o.transaction + " differ in size (" + std::to_string(master_size) +
              " and " + std::to_string(transaction_size) + " bytes)\n");
    return kDifferent;
  }
  return mismatches == 0 ? kSame : kDifferent;
}

}  // namespace tav
