// The dump's one-pass formatter against the two-pass path it replaced (kept
// here as the oracle): the screen's row formatter in Shift-JIS, then each
// character through the cell display into UTF-8. Rows of every length with
// random and tricky bytes, every address width, and whole dumps formatted
// on helper threads, must come out byte for byte alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/files/host_file.hpp"
#include "common/text/sjis.hpp"
#include "common/text/display.hpp"
#include "tests/fixtures.hpp"
#include "zeb/script/dump_format.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb::test {
namespace {

// The two-pass row: format_editor_row's Shift-JIS text, the address in
// `digits` digits in front of it, trailing blanks dropped, each character
// turned into the glyph the screen draws, trailing blanks dropped again.
class TwoPassRows {
 public:
  explicit TwoPassRows(kit::FileCharset charset = kit::FileCharset::shift_jis) : charset_(charset) {}
  std::string row(uint64_t offset, const uint8_t* bytes, int n, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    EditorRowText text;
    // The row formatter looks at all 16 bytes of its buffer.
    std::array<uint8_t, kRowBytes> row{};
    std::copy_n(bytes, n, row.begin());
    format_editor_row(n, offset / kRowBytes, row.data(), text, charset_);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(offset >> shift) & 0x0F];
    size_t end = text.size();
    while (end > 8 && text[end - 1] == ' ') --end;
    for (size_t i = 8; i < end; ++i) {
      const auto b = static_cast<uint8_t>(text[i]);
      if (kit::is_lead_byte(b) && i + 1 < end) {
        append(out, display_.pair(b, static_cast<uint8_t>(text[++i])));
      } else {
        append(out, display_.single(b));
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  }

 private:
  static void append(std::string& out, const kit::Glyph& g) {
    kit::append_utf8(out, g.first);
    if (g.second) kit::append_utf8(out, g.second);
  }
  kit::FileCharset charset_;
  kit::CellDisplay display_;
};

// Bytes drawn from the kinds the text column treats apart: Shift-JIS lead
// and trail bytes, blanks, half-width katakana, controls, 0xA5, 0x7F, 0xFF.
std::vector<uint8_t> tricky_bytes(std::mt19937& gen, size_t n) {
  static constexpr std::array<uint8_t, 24> kKinds = {0x81, 0x82, 0x88, 0x9F, 0xE0, 0xEA, 0xFC, 0x40, 0x7E,
                                                     0x80, 0x20, 0x20, 0x20, 0xA1, 0xA5, 0xDF, 0x00, 0x1B,
                                                     0x7F, 0xFD, 0xFF, 'A', '~', '\\'};
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    const unsigned r = gen();
    b = (r & 3) == 0 ? static_cast<uint8_t>(r >> 8) : kKinds[(r >> 8) % kKinds.size()];
  }
  return v;
}

TEST(ZebDumpFormat, EachRowIsTheTwoPassRow) {
  std::mt19937 gen(25);
  TwoPassRows oracle;
  DumpFormat format8(8, 0, 0), format9(9, 0, 0), format16(16, 0, 0);
  std::vector<char> out(DumpFormat::kMaxRowBytes);
  int rows = 0;
  auto check = [&](DumpFormat& f, int digits, uint64_t offset, const std::vector<uint8_t>& bytes, int n) {
    const char* end = f.row(out.data(), offset, bytes.data(), n);
    const std::string want = oracle.row(offset, bytes.data(), n, digits);
    ASSERT_EQ(std::string(static_cast<const char*>(out.data()), end), want) << "n " << n << ", offset " << offset;
    ++rows;
  };
  // Every length with random and tricky bytes; rows of blanks, of lead
  // bytes, ending in a lead byte, a lead byte before a blank.
  for (int k = 0; k < 20000; ++k) {
    std::vector<uint8_t> bytes = k % 2 ? tricky_bytes(gen, 16) : std::vector<uint8_t>(16);
    if (k % 2 == 0)
      for (auto& b : bytes) b = static_cast<uint8_t>(gen());
    const int n = 1 + static_cast<int>(gen() % 16);
    const uint64_t offset = (static_cast<uint64_t>(gen()) << 32 | gen()) & 0xFFFFFFFFFFull;
    check(format8, 8, offset & 0xFFFFFFFF, bytes, n);
    check(format9, 9, offset & 0xFFFFFFFFF, bytes, n);
    check(format16, 16, offset, bytes, n);
  }
  for (const std::string& s : {std::string(16, ' '), std::string(16, '\x82'), std::string("AB   \x82 ") + std::string(9, ' '),
                              std::string(15, ' ') + "\x82", std::string(15, 'x') + "\x93", std::string("\x93\xfa ") +
                              std::string(13, ' '), std::string(16, '\xa5'), std::string("\x81\x40\x81\x40   ")}) {
    const std::vector<uint8_t> bytes(s.begin(), s.end());
    for (int n = 1; n <= static_cast<int>(s.size()); ++n) check(format8, 8, 0x10, bytes, n);
  }
  // Every pair of byte values, at the start and at the end of a row.
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      std::vector<uint8_t> bytes(16, ' ');
      bytes[0] = static_cast<uint8_t>(lead);
      bytes[1] = static_cast<uint8_t>(trail);
      bytes[14] = static_cast<uint8_t>(lead);
      bytes[15] = static_cast<uint8_t>(trail);
      check(format8, 8, 0, bytes, 16);
      check(format8, 8, 0, bytes, 2);
    }
  }
  EXPECT_GT(rows, 100000);
}

// Whole dumps through write_rows, formatted on the calling thread alone and
// with helpers (pieces taken out of order, handed over in order).
TEST(ZebDumpFormat, WrittenRowsAreTheTwoPassRowsInOrder) {
  std::mt19937 gen(5);
  TwoPassRows oracle;
  for (size_t n : {size_t{1}, size_t{17}, size_t{4096}, size_t{300 * 1024 + 5}, size_t{2 * 1024 * 1024 + 9}}) {
    const std::vector<uint8_t> bytes = tricky_bytes(gen, n);
    const uint64_t offset = 0xFFFFFF00 + (n & 15);
    std::string want;
    for (size_t i = 0; i < n; i += kRowBytes)
      want += oracle.row(offset + i, bytes.data() + i, static_cast<int>(std::min<size_t>(16, n - i)), 9);
    for (int helpers : {0, 1, 3}) {
      SCOPED_TRACE(std::to_string(n) + " bytes, " + std::to_string(helpers) + " helpers");
      kit::test::CapturedFd captured;
      {
        kit::TextWriter out;
        out.attach(captured.fd);
        out.set_form(kit::TextWriter::Form::plain);
        DumpFormat format(9, n, helpers);
        // In two calls, as the dump's blocks come.
        const size_t half = n / 2 / kRowBytes * kRowBytes;
        format.write_rows(out, offset, bytes.data(), half);
        format.write_rows(out, offset + half, bytes.data() + half, n - half);
        ASSERT_TRUE(out.close());
      }
      const std::string got = captured.text();
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
    }
  }
}

// Bytes of UTF-8 and EUC-JP characters of every length, whole and broken.
std::vector<uint8_t> charset_bytes(std::mt19937& gen, size_t n) {
  static const std::string kPieces[] = {"A", " ", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xCE\xB1", "\xC3\xA9",
                                        "\xEF\xBD\xB1", "\xED\xA0\x80", "\xC0\x80", "\x80", "\xFF",
                                        "\xA4\xA2", "\x8E\xB1", "\x8F\xD4\xE3", "\x8F\xA2\xAF", "\xE2\x91\xA0"};
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const unsigned r = gen();
    if ((r & 7) == 0) v.push_back(static_cast<uint8_t>(r >> 8));
    else for (char c : kPieces[(r >> 8) % std::size(kPieces)]) v.push_back(static_cast<uint8_t>(c));
  }
  v.resize(n);
  return v;
}

// In UTF-8 and EUC-JP the dump's rows are the screen's rows too, on the
// calling thread and on helpers.
TEST(ZebDumpFormat, RowsInEveryCharsetAreTheTwoPassRows) {
  std::mt19937 gen(33);
  for (kit::FileCharset charset : {kit::FileCharset::utf8, kit::FileCharset::euc_jp, kit::FileCharset::ascii}) {
    TwoPassRows oracle(charset);
    const size_t n = 300 * 1024 + 7;
    const std::vector<uint8_t> bytes = charset_bytes(gen, n);
    std::string want;
    for (size_t i = 0; i < n; i += kRowBytes)
      want += oracle.row(i, bytes.data() + i, static_cast<int>(std::min<size_t>(16, n - i)), 8);
    for (int helpers : {0, 3}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(charset)) + ", " + std::to_string(helpers) + " helpers");
      kit::test::CapturedFd captured;
      {
        kit::TextWriter out;
        out.attach(captured.fd);
        out.set_form(kit::TextWriter::Form::plain);
        DumpFormat format(8, n, helpers, DumpFormat::Text::utf8, charset);
        format.write_rows(out, 0, bytes.data(), n);
        ASSERT_TRUE(out.close());
      }
      const std::string got = captured.text();
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
    }
  }
}

}  // namespace
}  // namespace zeb::test

namespace zeb::test {
namespace {

// In the Shift-JIS form (a dump shown on a Shift-JIS or EUC-JP terminal)
// the rows in another charset are its Shift-JIS cells, for the writer to
// convert: "日本" in UTF-8 is the pair of 日, the mark, the pair of 本, the mark.
TEST(ZebDumpFormat, ShiftJisFormOfAUtf8Row) {
  DumpFormat format(8, 0, 0, DumpFormat::Text::shift_jis, kit::FileCharset::utf8);
  const uint8_t bytes[] = {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC};
  std::vector<char> out(DumpFormat::kMaxRowBytes);
  const char* end = format.row(out.data(), 0, bytes, 6);
  std::string missing;
  for (int k = 0; k < 10; ++k) missing += "\xA5\xA5 ";
  EXPECT_EQ(std::string(static_cast<const char*>(out.data()), end),
            "00000000 E6 97 A5 E6 9C AC " + missing + " \x93\xFA\xA5\x96\x7B\xA5\n");
}

}  // namespace
}  // namespace zeb::test
