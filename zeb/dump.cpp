#include "zeb/dump.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/host_file.hpp"
#include "common/sjis.hpp"
#include "zeb/dump_format.hpp"
#include "zeb/zeb.hpp"

namespace zeb {
namespace {

constexpr int kTrouble = 2;
constexpr size_t kReadBytes = size_t{1} << 20;  // a multiple of the row length

const char kUsage[] = "usage: zeb --dump [--offset N] [--length N] FILE   (N decimal or 0x hex)\n";

// A number in decimal or, after "0x", in hex.
bool parse_number(std::string_view s, uint64_t& value) {
  int base = 10;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return ec == std::errc() && end == s.data() + s.size();
}

struct DumpOptions {
  uint64_t offset = 0;
  std::optional<uint64_t> length;
  std::string file;
};

bool read_dump_options(const std::vector<std::string>& args, DumpOptions& o, std::string& error) {
  int files = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--offset" || a == "--length") && i + 1 < args.size()) {
      uint64_t v = 0;
      if (!parse_number(args[i + 1], v)) {
        error = "zeb: not a number for " + a + ": " + args[i + 1] + "\n";
        return false;
      }
      if (a == "--offset") o.offset = v;
      else o.length = v;
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "zeb: unknown option for --dump: " + a + "\n";
      return false;
    } else {
      o.file = a;
      ++files;
    }
  }
  if (files != 1) {
    error = "zeb: --dump needs one file\n";
    return false;
  }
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
  kit::DataFile file;
  const std::string host = fs.host_path_of_argument(o.file);
  error = "no such file or directory";
  if (host.empty() || !file.open(host, kit::DataFile::Access::read_only, error))
    return fail("zeb: " + o.file + ": " + error + "\n");
  file.advise_sequential();

  const int64_t size = file.size();
  uint64_t end = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (o.length && o.offset + *o.length >= o.offset) end = std::min(end, o.offset + *o.length);
  if (o.offset >= end) return 0;  // nothing there: an empty dump
  const int digits = address_digits(end - 1);

  kit::TextWriter out;
  out.attach(streams.out);
  out.set_form(kit::TextWriter::Form::plain);
  DumpFormat format(digits, end - o.offset);
  std::vector<uint8_t> block(kReadBytes);
  for (uint64_t at = o.offset; at < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBytes, end - at));
    const ssize_t got = file.read_block(at, block.data(), want);
    if (got < 0) return fail("zeb: " + o.file + ": read error: " + std::strerror(errno) + "\n");
    if (got == 0) break;  // the file is shorter now than it was
    format.write_rows(out, at, block.data(), static_cast<size_t>(got));
    if (out.failed()) return fail("zeb: cannot write the dump: " + out.error() + "\n");
    at += static_cast<uint64_t>(got);
  }
  if (!out.close()) return fail("zeb: cannot write the dump: " + out.error() + "\n");
  return 0;
}

}  // namespace zeb
