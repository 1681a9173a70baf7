// The text column in the file's own charset: tables of rows with the edges
// that matter, the names, and typed characters in each charset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/terminal/renderer.hpp"
#include "common/text/encoding.hpp"
#include "common/text/file_charset.hpp"
#include "common/text/sjis.hpp"
#include "common/widgets/dump_row.hpp"
#include "tests/rig.hpp"

namespace {

using kit::FileCharset;

// A 16-byte row buffer: the given bytes, the rest stale bytes that a
// formatter must not read (a UTF-8 continuation, an EUC-JP byte).
std::vector<uint8_t> row_of(std::string bytes) {
  bytes.resize(16, '\xA2');
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string column(FileCharset c, bool kana, const std::string& bytes, int n) {
  auto row = row_of(bytes);
  char out[16];
  kit::charset_text_column(c, kana, row.data(), n, out);
  return std::string(out, sizeof out);
}

std::string padded(std::string s) {
  s.resize(16, ' ');
  return s;
}

const std::string a14(14, 'a');
const std::string a15(15, 'a');

struct Case {
  const char* name;
  FileCharset charset;
  bool kana;
  std::string bytes;
  int n;
  std::string text;  // expected, before its padding to 16
};

TEST(FileCharset, TextColumns) {
  const FileCharset U = FileCharset::utf8, E = FileCharset::euc_jp, S = FileCharset::shift_jis,
                    A = FileCharset::ascii;
  const Case cases[] = {
      // UTF-8: a character over its first cells, the mark on the rest.
      {"ascii and a three-byte kana", U, true, "A\xE3\x81\x82", 4, "A\x82\xA0\xA5"},
      {"two-byte Greek is a pair", U, true, "\xCE\xB1", 2, "\x83\xBF"},
      {"NEC row 13 circled one", U, true, "\xE2\x91\xA0", 3, "\x87\x40\xA5"},
      {"full-width tilde", U, true, "\xEF\xBD\x9E", 3, "\x81\x60\xA5"},
      {"four-byte emoji has no Shift-JIS form", U, true, "\xF0\x9F\x98\x80", 4, "\x81\xAC\xA5\xA5"},
      {"four-byte CJK extension B", U, true, "\xF0\xA0\xAE\x9F" "b", 5, "\x81\xAC\xA5\xA5" "b"},
      {"e acute has none", U, true, "\xC3\xA9", 2, "\x81\xAC"},
      {"yen sign is not a backslash", U, true, "\xC2\xA5", 2, "\x81\xAC"},
      {"C1 control", U, true, "\xC2\x85", 2, ".\xA5"},
      {"half-width katakana in zeb", U, true, "\xEF\xBD\xB1", 3, "\xB1\xA5\xA5"},
      {"half-width katakana in tav", U, false, "\xEF\xBD\xB1", 3, ".\xA5\xA5"},
      {"character across the row's end", U, true, a14 + "\xE3\x81", 16, a14 + ".."},
      {"four bytes across the row's end", U, true, a14 + "\xF0\x9F", 16, a14 + ".."},
      {"character cut by a short row", U, true, "ab\xE3\x81", 4, "ab.."},
      {"stale bytes beyond n are not read", U, true, "ab\xE3", 3, "ab."},
      {"the rest of a character begun in the last row", U, true, "\x82" "A", 2, ".A"},
      {"continuation bytes alone", U, true, "\x80\xBF", 2, ".."},
      {"overlong two-byte", U, true, "\xC0\x80\xC1\xBF", 4, "...."},
      {"overlong three-byte", U, true, "\xE0\x80\xAF", 3, "..."},
      {"overlong four-byte", U, true, "\xF0\x80\x80\xAF", 4, "...."},
      {"surrogate", U, true, "\xED\xA0\x80", 3, "..."},
      {"past U+10FFFF", U, true, "\xF4\x90\x80\x80\xF5\x80", 6, "......"},
      {"0xFE and 0xFF", U, true, "\xFE\xFF", 2, ".."},
      {"missing continuation", U, true, "\xE3\x41\x82", 3, ".A."},
      {"last code point U+10FFFF", U, true, "\xF4\x8F\xBF\xBF", 4, "\x81\xAC\xA5\xA5"},
      {"controls and DEL", U, true, std::string("\x00\x0D\x7F", 3), 3, "..."},
      // EUC-JP: two-byte JIS X 0208, 0x8E kana, 0x8F JIS X 0212.
      {"hiragana a", E, true, "\xA4\xA2" "z", 3, "\x82\xA0z"},
      {"kanji of row 48 and of row 84", E, true, "\xB0\xA1\xF4\xA6", 4, "\x88\x9F\xEA\xA4"},
      {"half-width katakana", E, true, "\x8E\xB1\x8E\xDF", 4, "\xB1\xA5\xDF\xA5"},
      {"half-width katakana in tav", E, false, "\x8E\xB1", 2, ".\xA5"},
      {"JIS X 0212 with a CP932 form", E, true, "\x8F\xD4\xE3", 3, "\xED\x40\xA5"},
      {"JIS X 0212 without one", E, true, "\x8F\xA2\xAF", 3, "\x81\xAC\xA5"},
      {"three-byte code across the row's end", E, true, a14 + "\x8F\xD4", 16, a14 + ".."},
      {"pair across the row's end", E, true, a15 + "\xA4", 16, a15 + "."},
      {"0x8E before no kana", E, true, "\x8E" "A\x8E\xE0", 4, ".A.."},
      {"bytes outside every code", E, true, "\x80\xA0\xFF\xA4" "A", 5, "....A"},
      // ASCII: a dot for every other byte.
      {"ascii", A, true, "A\x82\xA0\xB1\x7F~", 6, "A....~"},
      // Shift-JIS stays the design's.
      {"shift-jis pair and kana in zeb", S, true, "\x8A\xBF\xB1", 3, "\x8A\xBF\xB1"},
      {"shift-jis kana in tav", S, false, "\xB1", 1, "."},
      {"shift-jis lead at 15", S, true, a15 + "\x82", 16, a15 + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(column(c.charset, c.kana, c.bytes, c.n), padded(c.text));
  }
}

// Every byte keeps its cell: whatever the bytes, the column is 16 bytes,
// and its cells parse as Shift-JIS with each character inside the column
// (a pair never straddles the column's end).
TEST(FileCharset, EveryRowKeepsSixteenCells) {
  uint32_t seed = 12345;
  for (FileCharset c : {FileCharset::utf8, FileCharset::euc_jp, FileCharset::ascii}) {
    for (int round = 0; round < 4000; ++round) {
      std::string bytes(16, '\0');
      for (char& b : bytes) {
        seed = seed * 1103515245 + 12345;
        const uint32_t r = seed >> 16;
        // Mostly bytes that start or continue characters.
        b = static_cast<char>(r % 3 == 0 ? 0x80 + r % 0x40 : r % 3 == 1 ? 0xA1 + r % 0x5E : r & 0xFF);
      }
      const int n = static_cast<int>(seed >> 8) % 17;
      const std::string text = column(c, true, bytes, n);
      ASSERT_EQ(text.size(), 16u);
      for (size_t k = 0; k < 16;) {
        const auto b = static_cast<uint8_t>(text[k]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
          ASSERT_LT(k + 1, static_cast<size_t>(n)) << "a pair past the row's bytes";
          k += 2;
        } else {
          ++k;
        }
      }
      for (int k = n; k < 16; ++k) ASSERT_EQ(text[static_cast<size_t>(k)], ' ');
    }
  }
}

// An independent reading of a UTF-8 row, byte by byte with a code point
// decoder of its own: the text column must show every character where this
// one finds it (its pair standing for the same code point, or 〓, or '.'
// for a control, then the marks) and '.' everywhere else. Rows of every
// length, full rows (read sixteen bytes at a time) most of all.
TEST(FileCharset, Utf8ColumnAgreesWithASimpleDecoder) {
  kit::SjisCodec codec;
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  static const char* kPieces[] = {"A", "~", "\x7F", "\xE3\x81\x82", "\xE6\x97\xA5", "\xCE\xB1", "\xC3\xA9",
                                  "\xF0\x9F\x98\x80", "\xEF\xBD\xB1", "\xC2\x85", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                  "\xF4\x8F\xBF\xBF", "\xE2\x91\xA0", "\xEF\xBD\x9E"};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    while (bytes.size() < 16) {
      const uint32_t r = next();
      if (r % 4 == 0) bytes += static_cast<char>(r >> 8);
      else bytes += kPieces[(r >> 4) % std::size(kPieces)];
    }
    bytes.resize(16);
    const int n = round % 3 == 0 ? static_cast<int>(next() % 17) : 16;
    const std::string got = column(FileCharset::utf8, true, bytes, n);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string want(16, ' ');
    for (int k = 0; k < n;) {
      int len = b[k] < 0x80 ? 1 : b[k] >= 0xC0 && b[k] < 0xE0 ? 2 : b[k] >= 0xE0 && b[k] < 0xF0 ? 3 : b[k] >= 0xF0 && b[k] < 0xF8 ? 4 : 0;
      char32_t c = len == 1 ? b[k] : len == 2 ? b[k] & 0x1F : len == 3 ? b[k] & 0x0F : b[k] & 0x07;
      bool ok = len > 0 && k + len <= n;
      for (int i = 1; ok && i < len; ++i) {
        ok = (b[k + i] & 0xC0) == 0x80;
        c = c << 6 | (b[k + i] & 0x3F);
      }
      const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && c >= least[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
      if (!ok || len == 1) {
        want[static_cast<size_t>(k)] = ok && c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        ++k;
        continue;
      }
      if (c < 0xA0) {
        want[static_cast<size_t>(k)] = '.';
      } else if (c >= 0xFF61 && c <= 0xFF9F) {
        want[static_cast<size_t>(k)] = static_cast<char>(0xA1 + (c - 0xFF61));
      } else {
        // The pair shown must stand for c, or be 〓 where CP932 has none.
        std::string shown_utf8;
        const std::string pair = got.substr(static_cast<size_t>(k), 2);
        std::string sjis;
        std::string utf8(bytes, static_cast<size_t>(k), static_cast<size_t>(len));
        const bool has_form = codec.to_sjis(utf8, sjis) && sjis.size() == 2;
        if (has_form) {
          ASSERT_TRUE(codec.to_utf8(pair, shown_utf8)) << "round " << round << " at " << k;
          EXPECT_EQ(shown_utf8, utf8) << "round " << round << " at " << k;
        } else {
          EXPECT_EQ(pair, "\x81\xAC") << "round " << round << " at " << k;
        }
        want.replace(static_cast<size_t>(k), 2, pair);
      }
      for (int i = want[static_cast<size_t>(k)] == '.' || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2; i < len; ++i)
        want[static_cast<size_t>(k + i)] = '\xA5';
      k += len;
    }
    ASSERT_EQ(got, want) << "round " << round << ", n " << n;
  }
}

TEST(FileCharset, Names) {
  struct {
    const char* name;
    std::optional<FileCharset> charset;
  } cases[] = {
      {"shift-jis", FileCharset::shift_jis}, {"SHIFT_JIS", FileCharset::shift_jis}, {"sjis", FileCharset::shift_jis},
      {"CP932", FileCharset::shift_jis},     {"euc-jp", FileCharset::euc_jp},       {"EUCJP", FileCharset::euc_jp},
      {"euc_JP", FileCharset::euc_jp},       {"utf-8", FileCharset::utf8},          {"UTF8", FileCharset::utf8},
      {"ascii", FileCharset::ascii},         {"US-ASCII", FileCharset::ascii},      {"latin1", std::nullopt},
      {"", std::nullopt},                    {"utf-16", std::nullopt},              {"utf-8 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::charset_from_name(c.name), c.charset) << c.name;
}

TEST(FileCharset, Environment) {
  kit::FileCharset c = FileCharset::ascii;
  std::string error;
  unsetenv(kit::kCharsetVariable);
  EXPECT_TRUE(kit::charset_from_environment(c, error));
  EXPECT_EQ(c, FileCharset::shift_jis);
  setenv(kit::kCharsetVariable, "Euc-Jp", 1);
  EXPECT_TRUE(kit::charset_from_environment(c, error));
  EXPECT_EQ(c, FileCharset::euc_jp);
  setenv(kit::kCharsetVariable, "koi8-r", 1);
  EXPECT_FALSE(kit::charset_from_environment(c, error));
  EXPECT_NE(error.find("koi8-r"), std::string::npos);
  unsetenv(kit::kCharsetVariable);
}

// A character typed (Shift-JIS from the keyboard) in the file's charset.
TEST(FileCharset, TypedCharacters) {
  struct {
    FileCharset charset;
    std::string sjis, expected;
  } cases[] = {
      {FileCharset::utf8, "A", "A"},
      {FileCharset::utf8, "\x82\xA0", "\xE3\x81\x82"},
      {FileCharset::utf8, "\xB1", "\xEF\xBD\xB1"},
      {FileCharset::utf8, "\x83\xBF", "\xCE\xB1"},
      {FileCharset::utf8, "\x87\x40", "\xE2\x91\xA0"},
      {FileCharset::utf8, "\x80", ""},
      {FileCharset::euc_jp, "\x82\xA0", "\xA4\xA2"},
      {FileCharset::euc_jp, "\xB1", "\x8E\xB1"},
      {FileCharset::euc_jp, "\xF0\x40", ""},  // user-defined: no EUC-JP form
      {FileCharset::ascii, "\x82\xA0", ""},
      {FileCharset::ascii, "~", "~"},
      {FileCharset::shift_jis, "\x82\xA0", "\x82\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::charset_from_sjis(c.charset, c.sjis), c.expected) << c.sjis;

  std::string out;
  EXPECT_TRUE(kit::text_in_charset(FileCharset::utf8, "A\x82\xA0\xB1", out));
  EXPECT_EQ(out, "A\xE3\x81\x82\xEF\xBD\xB1");
  EXPECT_FALSE(kit::text_in_charset(FileCharset::ascii, "A\x82\xA0", out));
  EXPECT_TRUE(kit::text_from_utf8(FileCharset::euc_jp, "aあ纊", out));
  EXPECT_EQ(out, "a\xA4\xA2\x8F\xD4\xE3");
  EXPECT_TRUE(kit::text_from_utf8(FileCharset::utf8, "a\xF0\x9F\x98\x80", out));
  EXPECT_FALSE(kit::text_from_utf8(FileCharset::utf8, "a\xED\xA0\x80", out));
  EXPECT_FALSE(kit::text_from_utf8(FileCharset::ascii, "é", out));
  EXPECT_FALSE(kit::text_from_utf8(FileCharset::shift_jis, "é", out));
}

// A UTF-8 row on the headless screen: the kana's cells, the mark, the
// stand-in of an emoji, each byte in its own column.
TEST(FileCharset, DumpRowOnScreen) {
  kit::test::Rig rig;
  rig.con.cursor_to(14, 5);
  const auto row = row_of("A\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBD\xB1" "b\xE6\x97");
  kit::draw_dump_row(rig.con, row.data(), 14, FileCharset::utf8);
  EXPECT_EQ(rig.line(5), std::string(13, ' ') +
                             "41 E3 81 82 F0 9F 98 80 EF BD B1 62 E6 97       "
                             "Aあ･〓･･.･･b..  " +
                             std::string(3, ' '));
}

// A character of the file with a Shift-JIS form that the terminal's
// encoding lacks ("①" on an EUC-JP terminal) gets the renderer's stand-in
// over its two cells; the mark and the rest keep their columns.
TEST(FileCharset, CharacterTheTerminalLacksGetsTheStandIn) {
  kit::test::Rig rig;
  rig.con.cursor_to(1, 5);
  const auto row = row_of("\xE2\x91\xA0" "A\xE3\x81\x82");
  kit::draw_dump_row(rig.con, row.data(), 7, FileCharset::utf8);
  kit::Renderer euc(kit::TerminalCaps::ansi(), kit::TextEncoding::euc_jp, "EUC-JP", false);
  const std::string line = euc.line_text(rig.con, 5);
  // 〓 ･ A あ ･ in EUC-JP, at columns 49 to 55.
  EXPECT_EQ(line.substr(48, 11), "\xA2\xAE\x8E\xA5" "A\xA4\xA2\x8E\xA5  ") << line;
  kit::Renderer utf8(kit::TerminalCaps::ansi(), kit::TextEncoding::utf8, "UTF-8", false);
  EXPECT_EQ(utf8.line_text(rig.con, 5).substr(48, 14), "① ･Aあ･");  // ambiguous: narrow, a blank after
}

}  // namespace
