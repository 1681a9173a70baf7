// The options both programs read before their own arguments: --help, -h,
// --version and "--"; everything else is handed on as it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/process/command_line.hpp"

namespace {

using kit::OptionRequest;
using Args = std::vector<std::string>;

// A row holds the arguments without the program's name and both results of read_options. The
// arguments left are compared in the help and version rows too, so an option that was recognised
// must not stay among them.
struct OptionCase {
  Args argv;
  OptionRequest request;
  Args args;  // handed on to the program
};

// An option seen after the request is settled is still taken out: with "--version" then "--help"
// the request stays version and no argument is left over.
TEST(CommandLine, OptionsAndTheArgumentsHandedOn) {
  const OptionCase cases[] = {
      {{}, OptionRequest::none, {}},
      {{"--help"}, OptionRequest::help, {}},
      {{"-h"}, OptionRequest::help, {}},
      {{"--version"}, OptionRequest::version, {}},
      // Anywhere before "--"; the first one seen decides.
      {{"data.bin", "--help"}, OptionRequest::help, {"data.bin"}},
      {{"--version", "--help"}, OptionRequest::version, {}},
      {{"-h", "--version"}, OptionRequest::help, {}},
      // "--" ends the options and is dropped, once.
      {{"--", "--help"}, OptionRequest::none, {"--help"}},
      {{"--", "-h", "--version"}, OptionRequest::none, {"-h", "--version"}},
      {{"--", "--"}, OptionRequest::none, {"--"}},
      {{"--"}, OptionRequest::none, {}},
      {{"--help", "--", "x"}, OptionRequest::help, {"x"}},
      // Everything else keeps its meaning: the notice, the hint, a file name,
      // zeb's launcher argument, forms that only look like options.
      {{"/?"}, OptionRequest::none, {"/?"}},
      {{"/?", "x"}, OptionRequest::none, {"/?", "x"}},
      {{"TAV"}, OptionRequest::none, {"TAV"}},
      {{"-v"}, OptionRequest::none, {"-v"}},
      {{"-help"}, OptionRequest::none, {"-help"}},
      {{"--helpme"}, OptionRequest::none, {"--helpme"}},
      {{"--HELP"}, OptionRequest::none, {"--HELP"}},
      {{"-"}, OptionRequest::none, {"-"}},
      {{""}, OptionRequest::none, {""}},
      {{"../x.bin", "--", "y"}, OptionRequest::none, {"../x.bin", "y"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The brackets tell an empty argument from none: a row with one empty string shows as [], a
    // row without arguments as nothing.
    for (const auto& a : c.argv) shown += "[" + a + "]";
    const kit::CommandLine cl = kit::read_options(c.argv);
    EXPECT_EQ(cl.request, c.request) << shown;
    EXPECT_EQ(cl.args, c.args) << shown;
  }
}

// The digits and the suffix can each overflow. 17179869184 is 2^34 and fits by itself, but G
// multiplies it by 2^30 and gives 2^64, so the product needs its own check; one less gives 2^64 -
// 2^30, which still fits.
TEST(CommandLine, NumbersInDecimalOrHexWithSuffixes) {
  struct NumberCase {
    const char* text;
    bool ok;
    uint64_t value;
  };
  // The 2G value is shifted as uint64_t because 2 << 30 is 2^31, one more than a 32-bit int holds.
  const NumberCase cases[] = {
      {"0", true, 0},
      {"1234", true, 1234},
      {"0x10", true, 16},
      {"0XfF", true, 255},
      {"4K", true, 4096},
      {"4k", true, 4096},
      {"0x10K", true, 16384},
      {"3M", true, 3u << 20},
      {"2G", true, uint64_t{2} << 30},
      {"18446744073709551615", true, UINT64_MAX},
      {"0xFFFFFFFFFFFFFFFF", true, UINT64_MAX},
      {"17179869184G", false, 0},  // 2^64: one past the last
      {"17179869183G", true, ((uint64_t{1} << 34) - 1) << 30},
      {"18446744073709551616", false, 0},
      {"", false, 0},
      {"K", false, 0},
      {"0x", false, 0},
      {"0xK", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1KK", false, 0},
      {"1KB", false, 0},
      {"1T", false, 0},
      {"12a", false, 0},
      {"0x1g", true, uint64_t{1} << 30},  // the suffix, not a hex digit
  };
  for (const auto& c : cases) {
    // No row expects 77, so a failed parse that stored 0 or a partial number would be noticed.
    uint64_t v = 77;
    EXPECT_EQ(kit::parse_number(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 77) << c.text;  // left alone on a mistake
  }
}

// Letters behind one dash are read from left to right until one takes a value, which is then the
// rest of the argument: in "-sn10" s stands alone and n gets "10", so the options read "2= 3=10".
// A long option splits at its first '=', so "--journal=j=k" has the value "j=k".
TEST(CommandLine, TheScriptedFormsOptions) {
  // The numbers 0 to 3 appear literally in the expected strings below, so a new id belongs at the
  // end.
  enum { kContext, kJournal, kSilent, kLimit };
  // Each entry gives the id, the long name, the short letter (0 for none) and whether a value must
  // follow.
  const kit::OptionDef defs[] = {
      {kContext, "context", 0, false},
      {kJournal, "journal", 'j', true},
      {kSilent, "silent", 's', false},
      {kLimit, "bytes", 'n', true},
  };
  // A row with an error leaves options and operands empty; they are not compared then.
  struct ParseCase {
    Args argv;
    std::string options;  // id=value, in order
    Args operands;
    std::string error;
  };
  const ParseCase cases[] = {
      {{"a", "b"}, "", {"a", "b"}, ""},
      {{"--context", "a", "--journal", "j", "b"}, "0= 1=j", {"a", "b"}, ""},
      {{"--journal=j=k", "a"}, "1=j=k", {"a"}, ""},
      {{"--journal="}, "1=", {}, ""},
      {{"--journal", "--context"}, "1=--context", {}, ""},  // a value is taken as it stands
      {{"-j", "x"}, "1=x", {}, ""},
      {{"-jx"}, "1=x", {}, ""},
      {{"-sn10", "a"}, "2= 3=10", {"a"}, ""},
      {{"-s", "-n", "0x10", "a"}, "2= 3=0x10", {"a"}, ""},
      {{"-ss"}, "2= 2=", {}, ""},
      // "--" ends the options; "-" and "" are operands.
      {{"--", "-x.bin", "--context"}, "", {"-x.bin", "--context"}, ""},
      {{"-s", "--", "--", "-"}, "2=", {"--", "-"}, ""},
      {{"-", ""}, "", {"-", ""}, ""},
      {{"a", "-s", "b"}, "2=", {"a", "b"}, ""},
      // Mistakes.
      {{"-x"}, "", {}, "unknown option -x"},
      {{"-sx"}, "", {}, "unknown option -x"},
      {{"--con"}, "", {}, "unknown option --con"},
      {{"--contexts"}, "", {}, "unknown option --contexts"},
      {{"--context=1"}, "", {}, "option --context takes no value"},
      {{"--journal"}, "", {}, "option --journal needs a value"},
      {{"a", "-n"}, "", {}, "option -n needs a value"},
      {{"---"}, "", {}, "unknown option ---"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.argv) shown += "[" + a + "]";
    // Both are new for each row, so nothing collected for one row can show up in the next.
    kit::ParsedArgs parsed;
    std::string error;
    const bool ok = kit::parse_args(c.argv, defs, parsed, error);
    // Success and an empty message must go together, so a good parse may not leave any text in
    // error.
    EXPECT_EQ(ok, c.error.empty()) << shown;
    EXPECT_EQ(error, c.error) << shown;
    // What parsed holds after a mistake is left open, and no caller should rely on it.
    if (!ok) continue;
    std::string options;
    // An option without a value still adds its id and '=', so the string is empty only before the
    // first option and the separating blank comes out right.
    for (const auto& o : parsed.options) options += (options.empty() ? "" : " ") + std::to_string(o.id) + "=" + o.value;
    EXPECT_EQ(options, c.options) << shown;
    EXPECT_EQ(parsed.operands, c.operands) << shown;
  }
}

}  // namespace
