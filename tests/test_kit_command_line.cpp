// The options both programs read before their own arguments: --help, -h,
// --version and "--"; everything else is handed on as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_line.hpp"

namespace {

using kit::OptionRequest;
using Args = std::vector<std::string>;

struct OptionCase {
  Args argv;
  OptionRequest request;
  Args args;  // handed on to the program
};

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
    for (const auto& a : c.argv) shown += "[" + a + "]";
    const kit::CommandLine cl = kit::read_options(c.argv);
    EXPECT_EQ(cl.request, c.request) << shown;
    EXPECT_EQ(cl.args, c.args) << shown;
  }
}

}  // namespace
