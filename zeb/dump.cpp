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
#include "common/terminal/display.hpp"
#include "zeb/zeb.hpp"

namespace zeb {
namespace {

constexpr int kTrouble = 2;
constexpr size_t kReadBytes = size_t{1} << 20;  // a multiple of the row length
constexpr size_t kOutputBatch = 60 * 1024;      // rows collected before they go out
constexpr char kHexDigits[] = "0123456789ABCDEF";

const char kUsage[] = "usage: zeb --dump [--offset N] [--length N] FILE   (N decimal or 0x hex)\n";

// The UTF-8 bytes of one or two code points: at most 8.
struct Utf8 {
  std::array<char, 8> bytes{};
  uint8_t size = 0;
};

// The UTF-8 of a glyph as the screen draws it.
Utf8 glyph_utf8(const kit::Glyph& g) {
  std::string text;
  kit::append_utf8(text, g.first);
  if (g.second) kit::append_utf8(text, g.second);
  Utf8 out;
  out.size = static_cast<uint8_t>(std::min(text.size(), out.bytes.size()));
  std::memcpy(out.bytes.data(), text.data(), out.size);
  return out;
}

// The most bytes one row can take in UTF-8: the address, the cells (three
// bytes for each half of a "･･" cell) and the text column.
constexpr size_t kMaxRowBytes = 16 + 1 + 16 * 7 + 1 + 16 * 8 + 8;  // and the 8 bytes each copy may write

// Turns the Shift-JIS bytes of an editor row into UTF-8 exactly as the
// screen shows its cells. Single bytes come from a table of all 256;
// double-byte characters are looked up once each and kept.
class RowPrinter {
 public:
  RowPrinter() {
    for (int b = 0; b < 256; ++b) singles_[static_cast<size_t>(b)] = glyph_utf8(display_.single(static_cast<uint8_t>(b)));
  }

  // Appends the row, its address in `digits` digits, without trailing blanks.
  void append(std::string& out, uint64_t offset, const uint8_t* bytes, int n, int digits) {
    char row[kMaxRowBytes];
    char* p = row;
    EditorRowText text;
    format_editor_row(n, offset / kRowBytes, bytes, text);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *p++ = kHexDigits[(offset >> shift) & 0x0F];
    size_t end = text.size();
    while (end > 8 && text[end - 1] == ' ') --end;
    for (size_t i = 8; i < end; ++i) {
      const auto b = static_cast<uint8_t>(text[i]);
      const Utf8* u = &singles_[b];
      // The row formatter puts a lead byte into the text only with its trail.
      if (kit::is_lead_byte(b) && i + 1 < end) u = &pair(b, static_cast<uint8_t>(text[++i]));
      std::memcpy(p, u->bytes.data(), u->bytes.size());
      p += u->size;
    }
    // A narrow glyph drawn for a double-byte character may end in a blank.
    while (p > row && p[-1] == ' ') --p;
    out.append(row, static_cast<size_t>(p - row));
  }

 private:
  const Utf8& pair(uint8_t lead, uint8_t trail) {
    Utf8& known = pairs_[static_cast<size_t>(lead << 8 | trail)];
    if (known.size == 0) known = glyph_utf8(display_.pair(lead, trail));
    return known;
  }

  kit::CellDisplay display_;
  std::array<Utf8, 256> singles_;
  std::vector<Utf8> pairs_ = std::vector<Utf8>(65536);
};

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
  RowPrinter printer;
  std::vector<uint8_t> block(kReadBytes);
  std::string batch;
  batch.reserve(kOutputBatch + 512);
  for (uint64_t at = o.offset; at < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBytes, end - at));
    const ssize_t got = file.read_block(at, block.data(), want);
    if (got < 0) return fail("zeb: " + o.file + ": read error: " + std::strerror(errno) + "\n");
    if (got == 0) break;  // the file is shorter now than it was
    for (size_t i = 0; i < static_cast<size_t>(got); i += kRowBytes) {
      const int n = static_cast<int>(std::min<size_t>(kRowBytes, static_cast<size_t>(got) - i));
      printer.append(batch, at + i, block.data() + i, n, digits);
      batch += '\n';
      if (batch.size() >= kOutputBatch) {
        out.write_lines(batch);
        batch.clear();
        if (out.failed()) return fail("zeb: cannot write the dump: " + out.error() + "\n");
      }
    }
    at += static_cast<uint64_t>(got);
  }
  out.write_lines(batch);
  if (!out.close()) return fail("zeb: cannot write the dump: " + out.error() + "\n");
  return 0;
}

}  // namespace zeb
