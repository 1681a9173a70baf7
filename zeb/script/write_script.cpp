#include "zeb/script/write_script.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>

#include "common/process/command_line.hpp"
#include "common/text/file_charset.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr int kTrouble = 2;
// How long the journal's lock is kept across batches, and the pause after.
constexpr auto kTurn = std::chrono::milliseconds(100);
constexpr auto kPause = std::chrono::milliseconds(5);

const char kUsage[] =
    "usage: zeb --write [--journal FILE] OFFSET HEX... FILE\n"
    "       zeb --write [--journal FILE] OFFSET - FILE   (the hex digits from standard input)\n"
    "       zeb --write [--journal FILE] OFFSET [--encoding NAME] --text STRING FILE\n"
    "       (OFFSET decimal or 0x hex, K M G; HEX two hex digits a byte: 4A 00 FF or 4A00FF)\n";

struct WriteOptions {
  std::optional<std::string> journal;
  std::optional<std::string> text;
  std::optional<std::string> encoding;
  std::vector<std::string> plain;  // OFFSET, the HEX arguments, FILE
};

enum WriteOption { kJournal, kText, kEncoding };
constexpr kit::OptionDef kWriteOptions[] = {
    {kJournal, "journal", 0, true},
    {kText, "text", 0, true},
    {kEncoding, "encoding", 0, true},
};

// Reads --journal FILE, --text STRING (also as --opt=V) and the plain
// arguments; "--" ends the options.
bool read_write_options(const std::vector<std::string>& args, WriteOptions& o, std::string& error) {
  kit::ParsedArgs parsed;
  if (!read_script_args(args, kWriteOptions, "--write", parsed, error)) return false;
  for (const kit::ParsedOption& opt : parsed.options)
    (opt.id == kJournal ? o.journal : opt.id == kText ? o.text : o.encoding) = opt.value;
  o.plain = std::move(parsed.operands);
  if (o.plain.size() < (o.text ? 2u : 3u) || (o.text && o.plain.size() != 2)) {
    error = o.text ? "zeb: --write --text needs OFFSET, the text and FILE\n"
                   : "zeb: --write needs OFFSET, at least one byte and FILE\n";
    return false;
  }
  return true;
}

// An offset as the journal writes it: "%08X".
std::string hex_offset(uint64_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "%08" PRIX64, offset);
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One HEX argument: pairs of hex digits, either case.
bool append_hex_bytes(std::string_view arg, std::vector<uint8_t>& bytes, std::string& error) {
  if (arg.empty() || arg.size() % 2 != 0) {
    error = arg.empty() ? std::string("zeb: an empty HEX argument: bytes are two hex digits each (no hex digits)\n")
                        : "zeb: " + std::string(arg) + ": bytes are two hex digits each (an odd number of digits)\n";
    return false;
  }
  for (size_t i = 0; i < arg.size(); i += 2) {
    const int high = hex_digit(arg[i]), low = hex_digit(arg[i + 1]);
    if (high < 0 || low < 0) {
      error = "zeb: " + std::string(arg) + ": not hex digits\n";
      return false;
    }
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

// Hex digits read from a stream, whitespace passed over: the bytes that
// zeb --write OFFSET - FILE takes from standard input, a block at a time.
class HexInput {
 public:
  explicit HexInput(const kit::DataFile& in) : in_(in), block_(64 * 1024) {}
  // The next byte; false at the end of the input or at a mistake.
  bool next(uint8_t& byte) {
    const int high = digit();
    if (high < 0) return false;
    const int low = digit();
    if (low < 0) {
      if (error_.empty()) error_ = "an odd number of hex digits";
      return false;
    }
    byte = static_cast<uint8_t>(high << 4 | low);
    return true;
  }
  // Why the input ended early: empty at its plain end.
  const std::string& error() const { return error_; }

 private:
  // The next hex digit's value; -1 at the end or at a character that is
  // neither a digit nor white space.
  int digit() {
    for (;;) {
      if (next_ == filled_) {
        const ssize_t got = in_.read_block(at_, block_.data(), block_.size());
        if (got < 0) {
          error_ = "cannot read standard input";
          return -1;
        }
        if (got == 0) return -1;
        at_ += static_cast<uint64_t>(got);
        next_ = 0;
        filled_ = static_cast<size_t>(got);
      }
      const char c = static_cast<char>(block_[next_++]);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
      const int v = hex_digit(c);
      if (v < 0) error_ = "standard input byte " + std::to_string(at_ - filled_ + next_) + " is not a hex digit";
      return v;
    }
  }

  const kit::DataFile& in_;
  std::vector<uint8_t> block_;
  uint64_t at_ = 0;
  size_t next_ = 0, filled_ = 0;
  std::string error_;
};

// zeb --write OFFSET - FILE: the bytes from standard input, journalled and
// written as they come, in constant memory. A regular file as standard
// input is read once first, so that a mistake in it or bytes past the end
// of FILE change nothing; from a pipe they stop the writing there, the
// bytes before it written, each with its record.
int write_from_input(const std::string& offset_arg, uint64_t offset, const std::string& name,
                     const WriteOptions& o, const kit::DosFs& fs, ScriptStreams streams, ScriptMessages& msg) {
  auto fail = [&](const std::string& message) { return msg.fail(message); };
  kit::DataFile in;
  std::string error;
  if (!in.open_input_descriptor(streams.in, error))
    return fail("zeb: standard input: " + error + ": nothing written\n");
  ScriptTarget t;
  if (!open_script_target(fs, name, o.journal, true, "nothing written", t, error)) return fail(error);
  const auto past_the_end = [&](uint64_t count) {
    return "zeb: " + name + ": " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + " at offset " +
           offset_arg + " reach past the end of the file (" + std::to_string(t.size) + " bytes)";
  };
  if (in.regular()) {
    HexInput scan(in);
    uint64_t count = 0;
    for (uint8_t b; scan.next(b);) ++count;
    if (!scan.error().empty()) return fail("zeb: " + scan.error() + ": nothing written\n");
    if (count == 0) return fail("zeb: nothing to write\n");
    if (offset > t.size || count > t.size - offset) return fail(past_the_end(count) + ": nothing written\n");
    if (!in.read_again()) return fail("zeb: standard input cannot be read again: nothing written\n");
  }
  // The first byte before the journal is opened: without one nothing is
  // written, and the journal is not even created.
  HexInput input(in);
  uint8_t first = 0;
  if (!input.next(first)) return fail("zeb: " + (input.error().empty() ? "nothing to write" : input.error() + ": nothing written") + "\n");
  bool first_taken = false;
  UpdateJournal journal;
  if (!journal.open(t.journal_host))
    return fail("zeb: " + t.journal_name + ": cannot open the journal: " + journal.error() + ": nothing written\n");
  uint64_t given = 0;
  bool past_end = false;
  const JournalledWrite w = write_journalled(
      journal, t.file, name_for_argument(fs, name, t.host),
      [&](ByteReader& file_now, std::vector<ByteChange>& batch, size_t max) {
        uint8_t b = first;
        while (batch.size() < max && !past_end && (!first_taken ? (first_taken = true) : input.next(b))) {
          if (offset > t.size || given >= t.size - offset) {
            past_end = true;
            break;
          }
          ByteChange c{offset + given, 0, b};
          file_now.get(c.offset, c.before);  // gone since: the check stops there
          batch.push_back(c);
          ++given;
        }
      });
  const std::string written = "; " + std::to_string(w.made) + (w.made == 1 ? " byte" : " bytes") +
                              " written, each with its record\n";
  if (!w.error.empty()) return fail("zeb: " + name + ": " + w.error + written);
  if (!input.error().empty()) return fail("zeb: " + input.error() + written);
  if (past_end)
    return fail("zeb: " + name + ": standard input holds more bytes than the file has from offset " + offset_arg +
                " on (" + std::to_string(t.size) + " bytes)" + written);
  return 0;
}

}  // namespace

bool read_script_args(const std::vector<std::string>& args, std::span<const kit::OptionDef> defs,
                      std::string_view form, kit::ParsedArgs& parsed, std::string& error) {
  if (kit::parse_args(args, defs, parsed, error)) return true;
  constexpr std::string_view kUnknown = "unknown option ";
  if (error.starts_with(kUnknown))
    error = "unknown option for " + std::string(form) + ": " + error.substr(kUnknown.size());
  error = "zeb: " + error + "\n";
  return false;
}

ScriptMessages::ScriptMessages(int fd) {
  err_.attach(fd);
  err_.set_form(kit::TextWriter::Form::plain);
}

void ScriptMessages::say(std::string_view text) {
  err_.write(text);
  err_.flush();
}

int ScriptMessages::fail(std::string_view text) {
  say(text);
  return kTrouble;
}

bool open_script_target(const kit::DosFs& fs, const std::string& name, const std::optional<std::string>& journal,
                        bool for_writing, std::string_view nothing, ScriptTarget& t, std::string& error) {
  const std::string after = ": " + std::string(nothing) + "\n";
  t.host = fs.host_path_of_argument(name);
  std::string why = "no such file or directory";
  const auto access = for_writing ? kit::DataFile::Access::read_write : kit::DataFile::Access::read_only;
  if (t.host.empty() || !t.file.open(t.host, access, why)) {
    error = "zeb: " + name + ": " + why + after;
    return false;
  }
  if (for_writing && !t.file.writable()) {
    error = "zeb: " + name + ": cannot write the file: " + t.file.read_only_reason() + after;
    return false;
  }
  const int64_t size = t.file.size();
  if (size < 0) {
    error = "zeb: " + name + ": cannot learn its size" + after;
    return false;
  }
  t.size = static_cast<uint64_t>(size);
  // The journal as zeb opens it: "\ZEB.JNL" on the current drive, or a path
  // as the shell names it.
  t.journal_host = journal ? fs.host_path_of_argument(*journal) : fs.host_path(kJournalPath);
  t.journal_name = journal ? *journal : std::string(kJournalPath);
  struct stat st;
  if (!t.journal_host.empty() && ::stat(t.journal_host.c_str(), &st) == 0 &&
      kit::FileIdentity{st.st_dev, st.st_ino} == t.file.identity()) {
    error = "zeb: " + t.journal_name + ": the journal is the file itself" + after;
    return false;
  }
  return true;
}

bool ByteReader::get(uint64_t offset, uint8_t& value) {
  if (offset < start_ || offset - start_ >= count_) {
    start_ = offset - offset % kBlockBytes;
    const ssize_t got = file_.read_block(start_, block_.data(), block_.size());
    count_ = got > 0 ? static_cast<size_t>(got) : 0;
    if (offset - start_ >= count_) return false;
  }
  value = block_[static_cast<size_t>(offset - start_)];
  return true;
}

void PlannedBytes::clear() {
  mapped_ = eager_;
  low_ = UINT64_MAX;
  high_ = 0;
  map_.clear();
}

const uint8_t* PlannedBytes::find(uint64_t offset, std::span<const ByteChange> planned) {
  if (offset < low_ || offset > high_) return nullptr;
  if (!mapped_) {
    for (const ByteChange& c : planned) map_[c.offset] = c.after;
    mapped_ = true;
  }
  const auto known = map_.find(offset);
  return known == map_.end() ? nullptr : &known->second;
}

void PlannedBytes::add(const ByteChange& c) {
  low_ = std::min(low_, c.offset);
  high_ = std::max(high_, c.offset);
  if (mapped_ || eager_) {
    map_[c.offset] = c.after;
    mapped_ = true;
  }
}

namespace {

// Writes the bytes of a batch whose records are on the disk, a stretch of
// neighbouring offsets at a time, going up (a forward write) or down (an
// undo's newest-first order) in one pwrite each. Returns how many changes
// were made, always a prefix of the batch, so that the records of the rest
// can be taken back: a stretch going up that the file takes in part has
// made the changes of that part; one going down is made whole or not at all
// (its first changes lie at its top), and a part that did reach the file
// is given its old bytes back. Should that fail too, the stretch counts as
// made: its records stay, so no byte is ever without one.
size_t write_stretches(const kit::DataFile& file, std::span<const ByteChange> batch, std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < batch.size();) {
    size_t up = 1, down = 1;
    while (i + up < batch.size() && batch[i + up].offset == batch[i].offset + up) ++up;
    while (up == 1 && i + down < batch.size() && batch[i].offset >= down &&
           batch[i + down].offset == batch[i].offset - down)
      ++down;
    if (down == 1) {
      bytes.resize(up);
      for (size_t k = 0; k < up; ++k) bytes[k] = batch[i + k].after;
      const int put = file.write_inside(batch[i].offset, bytes.data(), static_cast<int>(up));
      if (put != static_cast<int>(up)) return i + static_cast<size_t>(std::max(put, 0));
      i += up;
      continue;
    }
    // Going down: the lowest offset is the stretch's last change.
    const uint64_t low = batch[i + down - 1].offset;
    bytes.resize(down);
    for (size_t k = 0; k < down; ++k) bytes[k] = batch[i + down - 1 - k].after;
    const int put = file.write_inside(low, bytes.data(), static_cast<int>(down));
    if (put != static_cast<int>(down)) {
      if (put > 0) {
        for (size_t k = 0; k < static_cast<size_t>(put); ++k) bytes[k] = batch[i + down - 1 - k].before;
        if (file.write_inside(low, bytes.data(), put) != put) return i + down;
      }
      return i;
    }
    i += down;
  }
  return batch.size();
}

}  // namespace

JournalledWrite write_journalled(UpdateJournal& journal, const kit::DataFile& file, std::string_view file_name,
                                 const NextBatch& next) {
  JournalledWrite w;
  bool opened = false;
  std::vector<ByteChange> batch;
  std::vector<uint8_t> bytes;
  PlannedBytes planned;  // what the batch's earlier changes leave in their bytes
  ByteReader reader(file);
  // The journal's lock is held from reading a batch's bytes to writing the
  // last of them: no zeb changes them meanwhile, and a record the file does
  // not take can be cut off again. It is held for a turn of batches and then
  // given back for a pause longer than the step at which others try for it,
  // so that a zeb on the screen waits a fraction of a second at most, never
  // the whole of a long write.
  std::optional<UpdateJournal::Hold> hold;
  auto turn_began = std::chrono::steady_clock::now();
  for (;;) {
    if (hold && std::chrono::steady_clock::now() - turn_began > kTurn) {
      hold.reset();
      std::this_thread::sleep_for(kPause);
    }
    if (!hold) {
      hold.emplace(journal.shared());
      if (!hold->ok()) {
        w.error = "cannot lock the journal: " + journal.error();
        break;
      }
      turn_began = std::chrono::steady_clock::now();
    }
    reader.forget();  // the file as it is now, earlier batches' writes included
    batch.clear();
    next(reader, batch, kJournalBatch);
    if (batch.empty()) break;
    // The bytes as the file holds them now must be the records' before
    // values: nothing changed them since they were planned.
    planned.clear();
    bool stop = false;
    for (size_t i = 0; i < batch.size(); ++i) {
      const ByteChange& c = batch[i];
      uint8_t now = 0;
      if (const uint8_t* known = planned.find(c.offset, std::span(batch).first(i))) {
        now = *known;
      } else if (!reader.get(c.offset, now)) {
        w.error = "cannot read the byte at offset " + hex_offset(c.offset) + " (the file is shorter now)";
        batch.resize(i);
        stop = true;
        break;
      }
      if (now != c.before) {
        w.changed = true;
        w.changed_at = c.offset;
        w.changed_before = c.before;
        w.found = now;
        batch.resize(i);
        stop = true;
        break;
      }
      planned.add(c);
    }
    if (batch.empty()) break;
    if (!opened && (!journal.write_run_header() || !journal.write_file_line(file_name))) {
      w.error = "cannot write the journal: " + journal.error();
      break;
    }
    opened = true;
    if (!journal.write_records(batch, AfterForm::with_blank)) {
      // The whole records that reached the journal stay, and their bytes
      // are written; the writing ends there.
      w.error = "cannot write the journal: " + journal.error();
      w.changed = false;
      batch.resize(journal.kept_records());
      stop = true;
    }
    // The records are on the disk: now the bytes, a stretch of neighbours
    // at a time.
    const size_t made = write_stretches(file, batch, bytes);
    if (made < batch.size()) {
      journal.take_back_records(made);
      if (!stop || w.error.empty())
        w.error = "the file did not take the byte at offset " + hex_offset(batch[made].offset) +
                  " (it is shorter now, or a write error)";
      w.made += made;
      break;
    }
    w.made += batch.size();
    if (stop) break;
  }
  if (w.made > 0) file.mark_written();
  return w;
}

JournalledWrite write_journalled(UpdateJournal& journal, const kit::DataFile& file, std::string_view file_name,
                                 std::span<ByteChange> changes, BeforeValue before) {
  size_t given = 0;
  PlannedBytes planned;
  return write_journalled(journal, file, file_name,
                          [&](ByteReader& file_now, std::vector<ByteChange>& batch, size_t max) {
                            planned.clear();
                            while (given < changes.size() && batch.size() < max) {
                              ByteChange c = changes[given];
                              if (before == BeforeValue::read) {
                                if (const uint8_t* known = planned.find(c.offset, batch)) c.before = *known;
                                else file_now.get(c.offset, c.before);  // past the end: the check stops there
                                planned.add(c);
                              }
                              batch.push_back(c);
                              ++given;
                            }
                          });
}

int zeb_write(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams) {
  ScriptMessages msg(streams.err);
  auto fail = [&](const std::string& message) { return msg.fail(message); };

  WriteOptions o;
  std::string error;
  if (!read_write_options(args, o, error)) return fail(error + kUsage);
  uint64_t offset = 0;
  if (!kit::parse_number(o.plain.front(), offset))
    return fail("zeb: not an offset: " + o.plain.front() + "\n" + kUsage);
  const std::string& name = o.plain.back();
  if (!o.text && o.plain.size() == 3 && o.plain[1] == "-")
    return write_from_input(o.plain.front(), offset, name, o, fs, streams, msg);

  std::vector<uint8_t> bytes;
  if (o.text) {
    // The text in the file's charset: the option's, else TAVZEB_ENCODING's.
    kit::FileCharset charset = kit::FileCharset::shift_jis;
    if (o.encoding) {
      const auto c = kit::charset_from_name(*o.encoding);
      if (!c) return fail("zeb: " + kit::unknown_charset_message(*o.encoding) + "\n");
      charset = *c;
    } else if (!kit::charset_from_environment(charset, error)) {
      return fail("zeb: " + error + "\n");
    }
    std::string encoded;
    if (!kit::text_from_utf8(charset, *o.text, encoded))
      return fail(std::string("zeb: the text has a character without a") +
                  (charset == kit::FileCharset::euc_jp || charset == kit::FileCharset::ascii ? "n " : " ") +
                  std::string(kit::charset_name(charset)) + " form\n");
    bytes.assign(encoded.begin(), encoded.end());
  } else {
    for (size_t i = 1; i + 1 < o.plain.size(); ++i)
      if (!append_hex_bytes(o.plain[i], bytes, error)) return fail(error);
  }
  if (bytes.empty()) return fail("zeb: nothing to write\n");

  ScriptTarget t;
  if (!open_script_target(fs, name, o.journal, true, "nothing written", t, error)) return fail(error);
  if (offset > t.size || bytes.size() > t.size - offset)
    return fail("zeb: " + name + ": " + kit::byte_count(bytes.size()) + " at offset " + o.plain.front() +
                (bytes.size() == 1 ? " reaches" : " reach") + " past the end of the file (" +
                kit::byte_count(t.size) + "): nothing written\n");

  std::vector<ByteChange> changes(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) changes[i] = ByteChange{offset + i, 0, bytes[i]};

  UpdateJournal journal;
  if (!journal.open(t.journal_host))
    return fail("zeb: " + t.journal_name + ": cannot open the journal: " + journal.error() + ": nothing written\n");
  const JournalledWrite w =
      write_journalled(journal, t.file, name_for_argument(fs, name, t.host), changes, BeforeValue::read);
  if (w.made < changes.size())
    return fail("zeb: " + name + ": " + w.error + "; " + std::to_string(w.made) + " of " +
                kit::byte_count(changes.size()) + " written, each with its record\n");
  return 0;
}

}  // namespace zeb
