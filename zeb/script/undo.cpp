#include "zeb/script/undo.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/process/command_line.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr int kTakenBack = 0;
constexpr int kStopped = 1;
constexpr int kTrouble = 2;

// How far before the journal's end it is read without the lock: past any
// append that its writer may still take back (a batch of records, a run's
// opening with the longest "FILE:" line).
constexpr uint64_t kUnlockedMargin = uint64_t{4} << 20;
static_assert(kJournalBatch * 128 + 128 * 1024 < kUnlockedMargin);

const char kUsage[] = "usage: zeb --undo [--journal FILE] [--all] [--dry-run] FILE\n";

struct UndoOptions {
  std::optional<std::string> journal;
  bool all = false;
  bool dry_run = false;
  std::vector<std::string> plain;
};

enum UndoOption { kJournal, kAll, kDryRun };
constexpr kit::OptionDef kUndoOptions[] = {
    {kJournal, "journal", 0, true},
    {kAll, "all", 0, false},
    {kDryRun, "dry-run", 0, false},
};

bool read_undo_options(const std::vector<std::string>& args, UndoOptions& o, std::string& error) {
  kit::ParsedArgs parsed;
  if (!read_script_args(args, kUndoOptions, "--undo", parsed, error)) return false;
  for (const kit::ParsedOption& opt : parsed.options) {
    if (opt.id == kJournal) o.journal = opt.value;
    else if (opt.id == kAll) o.all = true;
    else o.dry_run = true;
  }
  o.plain = std::move(parsed.operands);
  if (o.plain.size() != 1) {
    error = "zeb: --undo needs one file\n";
    return false;
  }
  return true;
}

// The identity of the file a host path names (links followed); false if
// nothing is there. Only looked at, never opened.
bool identity_of_path(const std::string& host, kit::FileIdentity& id) {
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return false;
  id = kit::FileIdentity{st.st_dev, st.st_ino};
  return true;
}

// The fewest hex digits, at least eight, that show every offset up to last:
// the width "%08X" gives the journal's addresses.
int offset_digits(uint64_t last) {
  int digits = 8;
  while (digits < 16 && (last >> (4 * digits)) != 0) ++digits;
  return digits;
}

std::string hex_offset(uint64_t offset, int digits = 8) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*" PRIX64, digits, offset);
  return text;
}

std::string hex_byte(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

// What stopping says: which byte, what it holds, what was expected.
std::string stop_message(const std::string& name, const UndoStop& stop, size_t taken_back, bool dry_run) {
  std::string s = "zeb: " + name + ": stopped at offset " + hex_offset(stop.offset) + ": ";
  if (stop.found)
    s += "it holds " + hex_byte(*stop.found) + ", not the " + hex_byte(stop.expected) +
         " the journal's record left there (changed since)";
  else
    s += "it lies past the end of the file (shortened since)";
  s += "; that change and the older ones are left alone, ";
  s += kit::byte_count(taken_back) + (dry_run ? " would be" : "") + " taken back\n";
  return s;
}

}  // namespace

FileNameMatch::FileNameMatch(const kit::DosFs& fs, const std::string& arg, const std::string& host,
                             kit::FileIdentity identity)
    : fs_(fs), identity_(identity) {
  names_.push_back(journal_file_name(name_for_argument(fs, arg, host)));
  // The file selector names a file by the drive it was chosen from.
  for (int d = 0; d < kit::kDriveCount; ++d) {
    kit::DosFs on_drive = fs;
    int drive = -1;
    if (!on_drive.set_current_drive(d)) continue;
    std::string dos = on_drive.dos_path_of_host(host, &drive);
    if (!dos.empty() && drive == d) names_.push_back(journal_file_name(dos));
  }
}

bool FileNameMatch::operator()(std::string_view name) const {
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
  // The name read as zeb reads it: a command-line argument (the shell's
  // bytes, host path first) or a DOS path.
  kit::FileIdentity id;
  if (identity_of_path(fs_.host_path_of_argument(kit::utf8_from_sjis(name)), id) && id == identity_) return true;
  return identity_of_path(fs_.host_path(name), id) && id == identity_;
}

void UndoPlanner::plan(ByteReader& file, std::vector<ByteChange>& batch, size_t max) {
  while (batch.size() < max && !done_) {
    if (!run_) {
      RecordSpan records;
      if (!runs_.pop(records)) {
        done_ = true;
        break;
      }
      run_.emplace(journal_, records);
      tail_ = true;
    }
    ByteChange c;
    if (!run_->next(c)) {
      journal_failed_ = run_->failed();
      done_ = journal_failed_;
      run_.reset();
      continue;
    }
    auto stop_here = [&](std::optional<uint8_t> found) {
      stop_ = UndoStop{c.offset, found, c.after};
      done_ = true;
    };
    if (c.offset >= size_) {
      stop_here(std::nullopt);
      break;
    }
    uint8_t value = 0;
    if (const uint8_t* known = now_.find(c.offset, batch)) {
      value = *known;
    } else if (!file.get(c.offset, value)) {
      stop_here(std::nullopt);
      break;
    }
    // zeb writes a record before its byte, so the newest records of a run
    // may stand for changes that never reached the file (the program ended
    // in between, a killed zeb --write a whole batch of them): bytes that
    // still hold their before value there hold what taking back would give
    // them, and are passed over, a record whose value stays among them.
    if (tail_ && value == c.before) continue;
    tail_ = false;
    if (value != c.after) {
      stop_here(value);
      break;
    }
    batch.push_back(ByteChange{c.offset, value, c.before});
    now_.add(batch.back());
  }
}

int zeb_undo(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams) {
  ScriptMessages msg(streams.err);
  auto say = [&](const std::string& message) { msg.say(message); };
  auto fail = [&](const std::string& message) { return msg.fail(message); };

  UndoOptions o;
  std::string error;
  if (!read_undo_options(args, o, error)) return fail(error + kUsage);
  const std::string& name = o.plain.front();

  // A dry run changes nothing, so it needs no write access.
  ScriptTarget t;
  if (!open_script_target(fs, name, o.journal, !o.dry_run, "nothing taken back", t, error)) return fail(error);
  const std::string& journal_name = t.journal_name;

  // The journal is read without its lock up to a little before the end it
  // has now, and the rest under the lock, so that no other run is halfway
  // through an append there and the lock is held only for what was
  // appended lately (the little before the end: what its last writer may
  // still take back). The bytes are then planned, checked and written batch
  // by batch under the lock again. A dry run neither creates nor locks the
  // journal.
  UpdateJournal journal;
  kit::DataFile journal_file;
  std::string why;
  if (!o.dry_run) {
    struct stat st;
    if (::stat(t.journal_host.c_str(), &st) != 0)
      return fail("zeb: " + journal_name + ": " + std::strerror(errno) + ": nothing taken back\n");
    if (!journal.open(t.journal_host))
      return fail("zeb: " + journal_name + ": cannot open the journal: " + journal.error() + ": nothing taken back\n");
  }
  if (!journal_file.open(t.journal_host, kit::DataFile::Access::read_only, why))
    return fail("zeb: " + journal_name + ": " + why + ": nothing taken back\n");
  RunStack runs;
  std::optional<RecordSpan> newest;
  const FileNameMatch names_file(fs, name, t.host, t.file.identity());
  JournalScan scan(journal_file, names_file, [&](const std::string&, uint64_t, RecordSpan records) {
    if (o.all) runs.push(records);
    newest = records;
  });
  if (o.dry_run) {
    if (!scan.read(0, true, error)) return fail("zeb: " + journal_name + ": " + error + ": nothing taken back\n");
  } else {
    const int64_t seen = journal_file.size();
    const uint64_t unlocked_end = seen > static_cast<int64_t>(kUnlockedMargin) ? seen - kUnlockedMargin : 0;
    if (!scan.read(unlocked_end, false, error))
      return fail("zeb: " + journal_name + ": " + error + ": nothing taken back\n");
    const UpdateJournal::Hold hold(journal.shared());
    if (!hold.ok())
      return fail("zeb: " + journal_name + ": cannot lock the journal: " + journal.error() + ": nothing taken back\n");
    if (!scan.read(0, true, error)) return fail("zeb: " + journal_name + ": " + error + ": nothing taken back\n");
  }
  if (!newest) return fail("zeb: " + journal_name + ": no change of " + name + " is recorded\n");
  if (!o.all) runs.push(*newest);
  UndoPlanner planner(journal_file, std::move(runs), t.size, o.dry_run);
  auto journal_changed = [&]() {
    return fail("zeb: " + journal_name + ": the journal changed while it was read: nothing more taken back\n");
  };

  if (o.dry_run) {
    // The offsets as wide as the file's last one needs.
    kit::TextWriter out;
    out.attach(streams.out);
    out.set_form(kit::TextWriter::Form::plain);
    ByteReader reader(t.file);
    const int digits = offset_digits(t.size > 0 ? t.size - 1 : 0);
    size_t planned = 0;
    std::vector<ByteChange> changes;
    do {
      changes.clear();
      planner.plan(reader, changes, kJournalBatch);
      for (const ByteChange& c : changes)
        out.write(hex_offset(c.offset, digits) + " " + hex_byte(c.before) + " " + hex_byte(c.after) + "\n");
      planned += changes.size();
    } while (!changes.empty());
    if (planner.journal_failed()) return journal_changed();
    if (!out.close()) return fail("zeb: cannot write the list of changes\n");
    if (planner.stop()) {
      say(stop_message(name, *planner.stop(), planned, true));
      return kStopped;
    }
    return kTakenBack;
  }

  const JournalledWrite w = write_journalled(
      journal, t.file, name_for_argument(fs, name, t.host),
      [&](ByteReader& file_now, std::vector<ByteChange>& batch, size_t max) {
        planner.written();  // the batch before was made whole, or the writing ended
        planner.plan(file_now, batch, max);
      });
  if (w.changed) {
    // Another program wrote the file while it was being taken back.
    say(stop_message(name, UndoStop{w.changed_at, w.found, w.changed_before}, w.made, false));
    return kStopped;
  }
  if (!w.error.empty())
    return fail("zeb: " + name + ": " + w.error + "; " + kit::byte_count(w.made) +
                " taken back, each with its record\n");
  if (planner.journal_failed()) return journal_changed();
  if (planner.stop()) {
    say(stop_message(name, *planner.stop(), w.made, false));
    return kStopped;
  }
  return kTakenBack;
}

}  // namespace zeb
