// zeb --dump: the rows exactly as zeb's screen shows them (checked against
// the screen itself), offsets and lengths, addresses past 4 GiB, trouble.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/locale_terminal.hpp"
#include "tests/test_zeb_support.hpp"
#include "zeb/script/dump.hpp"

namespace zeb::test {
namespace {

using Captured = kit::test::CapturedFd;

struct DumpRun {
  Captured out, err;
  int status = -1;
  // in: standard input (none: /dev/null, never the test's own).
  DumpRun(const TempDir& dir, const std::vector<std::string>& args, int in = -1) {
    kit::DosFs fs(dir.path());
    const int null = ::open("/dev/null", O_RDONLY);
    status = zeb_dump(args, fs, DumpStreams{out.fd, err.fd, in >= 0 ? in : null});
    ::close(null);
  }
  std::vector<std::string> rows() const { return split_lines(out.text()); }
};

// 256 bytes with what the text column can hold: ASCII, controls, Shift-JIS
// pairs, a pair split by the row's end, half-width katakana, codes without
// a character (a lead byte with a trail that has no character), DEL, 0xFF.
std::string showcase() {
  std::string s = "Hello \x93\xfa\x96\x7b\x8c\xea \xb1\xb2\xb3\xb4\x7f";  // 16 bytes
  s += std::string(15, 'x') + "\x82";  // a lead byte at the row's end: its trail is in the next row
  s += "\xa0" "\x85\x40" "\x81\x40" "\x87\x40" "\xeb\x40" "\x88\x9f" "\x00\x01\x1b" "\xfd\xfe";
  for (int b = 0; s.size() < 256; ++b) s += static_cast<char>(b);
  return s;
}

// Each row of the dump is the row on zeb's screen, columns 3 to 76, with
// trailing blanks removed.
void expect_screen_rows(const ZebRun& t, const std::vector<std::string>& rows) {
  ASSERT_EQ(rows.size(), 16u);
  for (int line = 0; line < 16; ++line) {
    std::string screen = t.rig.line(kFirstDumpLine + line);
    ASSERT_TRUE(screen.starts_with("│ ")) << screen;
    screen = screen.substr(std::string("│ ").size());
    screen = screen.substr(0, screen.rfind(" │"));
    // Columns 77 and 78 are the frame's full-width blank.
    if (screen.ends_with("　")) screen.resize(screen.size() - std::string("　").size());
    screen = rtrim(screen);
    EXPECT_EQ(rows[static_cast<size_t>(line)], screen) << "row " << line;
  }
}

TEST(ZebDump, RowsAreTheScreenRows) {
  ZebRun t;
  t.dir.write("s.bin", showcase());
  t.run_until_keys_end({"s.bin"});
  DumpRun d(t.dir, {"s.bin"});
  ASSERT_EQ(d.status, 0);
  const std::vector<std::string> rows = d.rows();
  expect_screen_rows(t, rows);
  EXPECT_EQ(rows[0], "00000000 48 65 6C 6C 6F 20 93 FA 96 7B 8C EA 20 B1 B2 B3  Hello 日本語 ｱｲｳ");
}

// A UTF-8 file with characters of every length, one across the row's end,
// one across the first page's end, and the invalid kinds.
std::string utf8_showcase() {
  std::string s = "A\xC3\xA9\xCE\xB1\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBD\xB1" "b";  // 16 bytes
  s += std::string(14, 'x') + "\xE6\x97" "\xA5" + std::string(15, 'y');  // 日 across the row's end
  s += "\xC0\x80\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80\x80\xFE\xFF" "z";  // invalid kinds
  s.resize(255, '.');
  s += "\xF0\x9F\x98\x80";  // across the first page's end
  s.resize(272, 'w');
  return s;
}

TEST(ZebDump, EncodingUtf8RowsAreTheScreenRows) {
  ZebRun t;
  t.charset = kit::FileCharset::utf8;
  t.dir.write("u.txt", utf8_showcase());
  t.run_until_keys_end({"u.txt"});
  DumpRun d(t.dir, {"--encoding", "utf-8", "u.txt"});
  ASSERT_EQ(d.status, 0) << d.err.text();
  std::vector<std::string> rows = d.rows();
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0], "00000000 41 C3 A9 CE B1 E3 81 82 F0 9F 98 80 EF BD B1 62  A〓α あ･〓･･ｱ･･b");  // α ambiguous: narrow, with a blank
  EXPECT_EQ(rows[1], "00000010 78 78 78 78 78 78 78 78 78 78 78 78 78 78 E6 97  xxxxxxxxxxxxxx..");
  EXPECT_EQ(rows[2], "00000020 A5 79 79 79 79 79 79 79 79 79 79 79 79 79 79 79  .yyyyyyyyyyyyyyy");
  EXPECT_EQ(rows[3], "00000030 C0 80 E0 80 80 ED A0 80 F4 90 80 80 80 FE FF 7A  ...............z");
  EXPECT_EQ(rows[15], "000000F0 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E F0  ................");
  EXPECT_EQ(rows[16], "00000100 9F 98 80 77 77 77 77 77 77 77 77 77 77 77 77 77  ...wwwwwwwwwwwww");
  rows.pop_back();
  expect_screen_rows(t, rows);
  // TAVZEB_ENCODING does the same where no option is given; the option wins.
  setenv(kit::kCharsetVariable, "UTF8", 1);
  DumpRun by_variable(t.dir, {"u.txt"});
  DumpRun by_option(t.dir, {"--encoding=SJIS", "u.txt"});
  unsetenv(kit::kCharsetVariable);
  EXPECT_EQ(by_variable.out.text(), d.out.text());
  DumpRun sjis(t.dir, {"u.txt"});
  EXPECT_EQ(by_option.out.text(), sjis.out.text());
  EXPECT_NE(sjis.out.text(), d.out.text());
}

struct RangeCase {
  std::string name;
  std::vector<std::string> options;
  std::vector<std::string> rows;
};

class ZebDumpRange : public ::testing::TestWithParam<RangeCase> {};

// Rows start at the offset and end with the length; a trailing short row
// shows the bytes past its end as the screen does.
TEST_P(ZebDumpRange, DumpsTheBytesAsked) {
  const RangeCase& c = GetParam();
  TempDir dir;
  dir.write("a.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");  // 36 bytes
  std::vector<std::string> args = c.options;
  args.push_back("a.bin");
  DumpRun d(dir, args);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err.text(), "");
  EXPECT_EQ(d.out.text().empty() ? std::vector<std::string>{} : d.rows(), c.rows);
}

const std::string kDots3 = "･･ ･･ ･･ ";

INSTANTIATE_TEST_SUITE_P(
    Cases, ZebDumpRange,
    ::testing::Values(
        RangeCase{"Whole",
                  {},
                  {"00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP",
                   "00000010 51 52 53 54 55 56 57 58 59 5A 30 31 32 33 34 35  QRSTUVWXYZ012345",
                   "00000020 36 37 38 39 " + kDots3 + kDots3 + kDots3 + kDots3 + " 6789"}},
        RangeCase{"HexOffsetDecimalLength",
                  {"--offset", "0x1E", "--length", "3"},
                  {"0000001E 34 35 36 " + kDots3 + kDots3 + kDots3 + kDots3 + "･･  456"}},
        RangeCase{"ShortOptions",
                  {"-s", "0x1E", "-l3"},
                  {"0000001E 34 35 36 " + kDots3 + kDots3 + kDots3 + kDots3 + "･･  456"}},
        RangeCase{"EqualsForms",
                  {"--offset=30", "--length=0x3"},
                  {"0000001E 34 35 36 " + kDots3 + kDots3 + kDots3 + kDots3 + "･･  456"}},
        RangeCase{"SuffixesAndTheEndOfTheOptions", {"-l", "1K", "-s", "2K", "--"}, {}},
        RangeCase{"LengthPastTheEnd", {"--offset", "34", "--length", "100"},
                  {"00000022 38 39 " + kDots3 + kDots3 + kDots3 + kDots3 + "･･ ･･  89"}},
        RangeCase{"OffsetAtTheEndIsEmpty", {"--offset", "36"}, {}},
        RangeCase{"OffsetPastTheEndIsEmpty", {"--offset", "0xFFFFFFFFFFFF"}, {}},
        RangeCase{"LengthZeroIsEmpty", {"--length", "0"}, {}},
        // An offset -N is N bytes before the end, as xxd's -s -N.
        RangeCase{"FromTheEnd", {"-s", "-5"},
                  {"0000001F 35 36 37 38 39 " + kDots3 + kDots3 + kDots3 + "･･ ･･  56789"}},
        RangeCase{"FromTheEndInHexWithALength", {"--offset=-0x10", "-l", "3"},
                  {"00000014 55 56 57 " + kDots3 + kDots3 + kDots3 + kDots3 + "･･  UVW"}},
        RangeCase{"FromTheEndAttached", {"-s-36", "-l2"},
                  {"00000000 41 42 " + kDots3 + kDots3 + kDots3 + kDots3 + "･･ ･･  AB"}},
        RangeCase{"NothingFromTheEnd", {"-s", "-0"}, {}}),
    [](const auto& info) { return info.param.name; });

// Past 4 GiB the address shows every digit it needs, in every row alike.
TEST(ZebDump, AddressesPastFourGibKeepAllTheirDigits) {
  TempDir dir;
  const std::string path = dir.file("big.bin");
  std::ofstream(path, std::ios::binary).close();
  std::error_code ec;
  std::filesystem::resize_file(path, (uint64_t{5} << 30), ec);
  if (ec) GTEST_SKIP() << "no sparse file of 5 GiB here: " << ec.message();
  DumpRun d(dir, {"--offset", "0xFFFFFFF0", "--length", "32", "big.bin"});
  ASSERT_EQ(d.status, 0);
  const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................";
  EXPECT_EQ(d.rows(), (std::vector<std::string>{"0FFFFFFF0" + zeros, "100000000" + zeros}));
}

TEST(ZebDump, TroubleIsStatusTwoWithTheReason) {
  TempDir dir;
  dir.write("a.bin", "x");
  std::filesystem::create_directory(dir.file("dir"));
  ::mkfifo(dir.file("fifo").c_str(), 0600);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c : {Case{{"missing.bin"}, "missing.bin: No such file or directory"},
                        Case{{"dir"}, "dir: is a directory"},
                        Case{{"--offset", "12x", "a.bin"}, "not a number for --offset: 12x"},
                        Case{{"--length", "-1", "a.bin"}, "not a number for --length: -1"},
                        Case{{"--wide", "a.bin"}, "unknown option for --dump: --wide"},
                        Case{{"-x", "a.bin"}, "unknown option for --dump: -x"},
                        Case{{"--offset"}, "option --offset needs a value"},
                        Case{{"-s", "1Q", "a.bin"}, "not a number for -s: 1Q"},
                        Case{{"--", "-x"}, "-x: No such file or directory"},
                        Case{{"a.bin", "a.bin"}, "takes one file at most"},
                        Case{{"-s", "-2", "a.bin"}, "a.bin: -s -2 is before the start of the file (1 byte)"},
                        Case{{"-s", "-", "a.bin"}, "not a number for -s: -"},
                        Case{{"-s", "--1", "a.bin"}, "not a number for -s: --1"},
                        Case{{"-s", "-1", "fifo"}, "fifo: -s -N needs a regular file, not a stream"},
                        Case{{"-s", "-1", "/dev/null"}, "/dev/null: -s -N needs a regular file, not a stream"},
                        Case{{"-s", "-1"}, "-s -N needs a named regular file, not standard input"},
                        Case{{"-s", "-1", "-"}, "-s -N needs a named regular file, not standard input"},
                        Case{{"--encoding", "latin1", "a.bin"}, "not a character set: latin1"},
                        Case{{"--encoding"}, "option --encoding needs a value"}}) {
    DumpRun d(dir, c.args);
    EXPECT_EQ(d.status, 2) << c.message;
    EXPECT_NE(d.err.text().find(c.message), std::string::npos) << d.err.text();
    EXPECT_EQ(d.out.text(), "");
  }
}

// Without FILE the dump reads standard input, as "-" does (and xxd).
TEST(ZebDump, NoFileIsStandardInput) {
  TempDir dir;
  dir.write("a.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  const int in = ::open(dir.file("a.bin").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  DumpRun without(dir, {"-s", "3", "-l", "20"}, in);
  ::lseek(in, 0, SEEK_SET);
  DumpRun dash(dir, {"-s", "3", "-l", "20", "-"}, in);
  ::close(in);
  DumpRun named(dir, {"-s", "3", "-l", "20", "a.bin"});
  EXPECT_EQ(without.status, 0) << without.err.text();
  EXPECT_EQ(without.out.text(), named.out.text());
  EXPECT_EQ(dash.out.text(), named.out.text());
  EXPECT_EQ(named.rows().size(), 2u);
}

// On a terminal the dump is in the locale's encoding, as tav's journal is
// there: the screen's glyphs in UTF-8 (and in the C locale, as the screens
// are drawn), the Shift-JIS rows as EUC-JP or as they are. To a file: UTF-8.
TEST(ZebDump, OnATerminalTheRowsAreInItsEncoding) {
  TempDir dir;
  const std::string bytes = "Hello \x93\xfa\x96\x7b\x8c\xea \xb1\xb2\xb3";
  dir.write("s.bin", bytes);
  DumpRun to_file(dir, {"s.bin"});
  ASSERT_EQ(to_file.status, 0);
  const std::string utf8 = to_file.out.text();
  ASSERT_EQ(utf8, "00000000 48 65 6C 6C 6F 20 93 FA 96 7B 8C EA 20 B1 B2 B3  Hello 日本語 ｱｲｳ\n");
  const std::string sjis = "00000000 48 65 6C 6C 6F 20 93 FA 96 7B 8C EA 20 B1 B2 B3  " + bytes + "\n";
  const kit::test::ShownCase cases[] = {
      {{"C.UTF-8", ""}, utf8},
      {{"C", ""}, utf8},
      {{"ja_JP.eucJP", "EUC-JP"}, kit::test::iconv_text(sjis, "EUC-JP", "SHIFT_JIS")},
      {{"ja_JP.SJIS", "SHIFT_JIS"}, sjis},
  };
  ASSERT_NE(cases[2].expected, "");
  const int ran = kit::test::expect_shown_in_locales(cases, 0, [&](int terminal, int null) {
    kit::DosFs fs(dir.path());
    return zeb_dump({"s.bin"}, fs, DumpStreams{terminal, null, null});
  });
  if (ran < 4) GTEST_SKIP() << "only " << ran << " of the 4 locales could be built here (localedef)";
}

}  // namespace
}  // namespace zeb::test
