#include "zeb/script/dump.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/process/command_line.hpp"
#include "common/files/host_file.hpp"
#include "common/text/file_charset.hpp"
#include "common/text/sjis.hpp"
#include "zeb/script/dump_format.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr int kTrouble = 2;
constexpr size_t kReadBytes = size_t{1} << 20;  // a multiple of the row length

const char kUsage[] =
    "usage: zeb --dump [-s|--offset [-]N] [-l|--length N] [--encoding NAME] [--] [FILE]   (N decimal or 0x hex, K M G suffixes;\n"
    "       -N: N bytes from the end; no FILE or -: standard input)\n"
    "Try 'zeb --help' for more information.\n";

struct DumpOptions {
  uint64_t offset = 0;
  bool from_end = false;  // offset counts back from the end of the file
  std::optional<uint64_t> length;
  std::optional<kit::FileCharset> charset;
  std::string file = "-";
};

enum DumpOption { kOffset, kLength, kEncoding };
constexpr kit::OptionDef kDumpOptions[] = {
    {kOffset, "offset", 's', true},
    {kLength, "length", 'l', true},
    {kEncoding, "encoding", 0, true},
};

bool read_dump_options(const std::vector<std::string>& args, DumpOptions& o, std::string& error) {
  kit::ParsedArgs parsed;
  if (!kit::parse_args(args, kDumpOptions, parsed, error)) {
    constexpr std::string_view kUnknown = "unknown option ";
    if (error.starts_with(kUnknown)) error = "unknown option for --dump: " + error.substr(kUnknown.size());
    error = "zeb: " + error + "\n";
    return false;
  }
  for (const kit::ParsedOption& opt : parsed.options) {
    if (opt.id == kEncoding) {
      if (!(o.charset = kit::charset_from_name(opt.value))) {
        error = "zeb: " + kit::unknown_charset_message(opt.value) + "\n";
        return false;
      }
      continue;
    }
    // An offset "-N" counts N bytes back from the end, as xxd's -s does.
    const bool from_end = opt.id == kOffset && opt.value.starts_with('-');
    uint64_t v = 0;
    if (!kit::parse_number(std::string_view(opt.value).substr(from_end ? 1 : 0), v)) {
      error = "zeb: not a number for " + opt.name + ": " + opt.value + "\n";
      return false;
    }
    if (opt.id == kOffset) {
      o.offset = v;
      o.from_end = from_end;
    } else {
      o.length = v;
    }
  }
  // No file: standard input, as xxd reads it.
  if (parsed.operands.size() > 1) {
    error = "zeb: --dump takes one file at most\n";
    return false;
  }
  if (!parsed.operands.empty()) o.file = parsed.operands[0];
  return true;
}

// The fewest hex digits, at least eight, that show every address up to last.
int address_digits(uint64_t last) {
  int digits = 8;
  while (digits < 16 && (last >> (4 * digits)) != 0) ++digits;
  return digits;
}

}  // namespace

int zeb_dump(const std::vector<std::string>& args, const kit::DosFs& fs, DumpStreams streams) {
  kit::TextWriter err;
  err.attach(streams.err);
  err.set_form(kit::TextWriter::Form::plain);
  auto fail = [&](const std::string& message) {
    err.write(message);
    err.flush();
    return kTrouble;
  };

  DumpOptions o;
  std::string error;
  if (!read_dump_options(args, o, error)) return fail(error + kUsage);
  // The option wins over TAVZEB_ENCODING.
  kit::FileCharset charset = kit::FileCharset::shift_jis;
  if (o.charset) charset = *o.charset;
  else if (!kit::charset_from_environment(charset, error)) return fail("zeb: " + error + "\n");
  // "-" is standard input; a path may name a regular file or a stream.
  kit::DataFile file;
  error = "no such file or directory";
  std::string host;
  const bool opened = o.file == "-" ? file.open_input_descriptor(streams.in, error)
                                    : !(host = fs.host_path_of_argument(o.file)).empty() &&
                                          file.open_input(host, error);
  if (!opened) return fail("zeb: " + o.file + ": " + error + "\n");
  file.advise_sequential();

  // A stream's end is where its reads end; a regular file's is its size.
  const int64_t size = file.size();
  uint64_t end = file.sequential() ? UINT64_MAX : size > 0 ? static_cast<uint64_t>(size) : 0;
  if (o.from_end) {
    // Counting back needs the end first: a regular file of a known size.
    // Standard input is read in order even where it is a regular file.
    if (o.file == "-") return fail("zeb: -s -N needs a named regular file, not standard input\n");
    if (file.sequential() || !file.regular())
      return fail("zeb: " + o.file + ": -s -N needs a regular file, not a stream\n");
    if (o.offset > end)
      return fail("zeb: " + o.file + ": -s -" + std::to_string(o.offset) + " is before the start of the file (" +
                  kit::byte_count(end) + ")\n");
    o.offset = end - o.offset;
  }
  if (o.length && o.offset + *o.length >= o.offset) end = std::min(end, o.offset + *o.length);
  if (o.offset >= end) return 0;  // nothing there: an empty dump
  // Every row of a dump has as many address digits as its last; a stream
  // of unknown length starts with eight and takes more past 4 GiB.
  const int digits = address_digits(end == UINT64_MAX ? o.offset : end - 1);

  // On a terminal the rows are in the locale's encoding, as tav's journal
  // is there: a UTF-8 one takes the screen's glyphs as they are, the others
  // the Shift-JIS rows through the writer's conversion. Elsewhere: UTF-8.
  kit::TextWriter out;
  out.attach(streams.out);
  const kit::TextWriter::Form form =
      ::isatty(streams.out) ? kit::TextWriter::terminal_form() : kit::TextWriter::Form::utf8;
  const bool glyphs = form == kit::TextWriter::Form::utf8;
  out.set_form(glyphs ? kit::TextWriter::Form::plain : form);
  DumpFormat format(digits, end - o.offset, -1, glyphs ? DumpFormat::Text::utf8 : DumpFormat::Text::shift_jis,
                    charset);
  std::vector<uint8_t> block(kReadBytes);
  for (uint64_t at = o.offset; at < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBytes, end - at));
    const ssize_t got = file.read_block(at, block.data(), want);
    if (got < 0) return fail("zeb: " + o.file + ": read error: " + std::strerror(errno) + "\n");
    if (got == 0) break;  // the file is shorter now than it was
    if (end == UINT64_MAX) format.widen_digits(address_digits(at + static_cast<uint64_t>(got) - 1));
    format.write_rows(out, at, block.data(), static_cast<size_t>(got));
    if (out.failed()) return fail("zeb: cannot write the dump: " + out.error() + "\n");
    at += static_cast<uint64_t>(got);
  }
  if (!out.close()) return fail("zeb: cannot write the dump: " + out.error() + "\n");
  return 0;
}

}  // namespace zeb
