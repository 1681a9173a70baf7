#include "zeb/undo.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/process/command_line.hpp"
#include "common/text/sjis.hpp"
#include "zeb/zeb.hpp"

namespace zeb {
namespace {

constexpr int kTakenBack = 0;
constexpr int kStopped = 1;
constexpr int kTrouble = 2;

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
  s += std::to_string(taken_back) + (taken_back == 1 ? " byte" : " bytes") + (dry_run ? " would be" : "") +
       " taken back\n";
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

UndoPlan plan_undo(std::span<const JournalRun> runs, uint64_t size, const kit::DataFile& file) {
  UndoPlan plan;
  std::unordered_map<uint64_t, uint8_t> now;  // what the plan leaves in bytes it touches
  ByteReader reader(file);
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    bool tail = true;  // no record of the run taken back yet
    for (auto c = run->changes.rbegin(); c != run->changes.rend(); ++c) {
      if (c->offset >= size) {
        plan.stop = UndoStop{c->offset, std::nullopt, c->after};
        return plan;
      }
      auto known = now.find(c->offset);
      uint8_t value = 0;
      if (known != now.end()) {
        value = known->second;
      } else if (!reader.get(c->offset, value)) {
        plan.stop = UndoStop{c->offset, std::nullopt, c->after};
        return plan;
      }
      // zeb writes a record before its byte, so the newest records of a
      // run may stand for changes that never reached the file (the program
      // ended in between): bytes that still hold their before value there
      // hold what taking back would give them, and are passed over.
      if (tail && value == c->before && value != c->after) continue;
      tail = false;
      if (value != c->after) {
        plan.stop = UndoStop{c->offset, value, c->after};
        return plan;
      }
      plan.changes.push_back(ByteChange{c->offset, value, c->before});
      now[c->offset] = c->before;
    }
  }
  return plan;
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

  // The run reads and plans under the journal's lock, so that no other run
  // is halfway through an append meanwhile; it is given back before the
  // bytes are written, batch by batch under the lock again. A dry run
  // neither creates nor locks the journal.
  UpdateJournal journal;
  std::optional<UpdateJournal::Hold> hold;
  if (!o.dry_run) {
    struct stat st;
    if (::stat(t.journal_host.c_str(), &st) != 0)
      return fail("zeb: " + journal_name + ": " + std::strerror(errno) + ": nothing taken back\n");
    if (!journal.open(t.journal_host))
      return fail("zeb: " + journal_name + ": cannot open the journal: " + journal.error() + ": nothing taken back\n");
    hold.emplace(journal.shared());
    if (!hold->ok())
      return fail("zeb: " + journal_name + ": cannot lock the journal: " + journal.error() + ": nothing taken back\n");
  }
  std::vector<JournalRun> runs;
  const FileNameMatch names_file(fs, name, t.host, t.file.identity());
  if (!read_update_journal(t.journal_host, names_file, runs, error))
    return fail("zeb: " + journal_name + ": " + error + ": nothing taken back\n");
  if (runs.empty()) return fail("zeb: " + journal_name + ": no change of " + name + " is recorded\n");
  const std::span<const JournalRun> asked =
      o.all ? std::span<const JournalRun>(runs) : std::span<const JournalRun>(runs).last(1);
  const UndoPlan plan = plan_undo(asked, t.size, t.file);
  hold.reset();
  if (o.dry_run) {
    kit::TextWriter out;
    out.attach(streams.out);
    out.set_form(kit::TextWriter::Form::plain);
    uint64_t last = 0;
    for (const ByteChange& c : plan.changes) last = std::max(last, c.offset);
    const int digits = offset_digits(last);
    for (const ByteChange& c : plan.changes)
      out.write(hex_offset(c.offset, digits) + " " + hex_byte(c.before) + " " + hex_byte(c.after) + "\n");
    if (!out.close()) return fail("zeb: cannot write the list of changes\n");
    if (plan.stop) {
      say(stop_message(name, *plan.stop, plan.changes.size(), true));
      return kStopped;
    }
    return kTakenBack;
  }

  std::vector<ByteChange> changes = plan.changes;
  if (!changes.empty()) {
    const JournalledWrite w =
        write_journalled(journal, t.file, name_for_argument(fs, name, t.host), changes, BeforeValue::expect);
    if (w.changed) {
      // Another program wrote the file while it was being taken back.
      say(stop_message(name, UndoStop{changes[w.made].offset, w.found, changes[w.made].before}, w.made, false));
      return kStopped;
    }
    if (w.made < changes.size())
      return fail("zeb: " + name + ": " + w.error + "; " + std::to_string(w.made) + " of " +
                  std::to_string(changes.size()) + " bytes taken back, each with its record\n");
  }
  if (plan.stop) {
    say(stop_message(name, *plan.stop, plan.changes.size(), false));
    return kStopped;
  }
  return kTakenBack;
}

}  // namespace zeb
