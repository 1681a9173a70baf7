// The options both programs take on a Linux command line before their own
// arguments: --help (-h), --version and "--".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class OptionRequest { none, help, version };

struct CommandLine {
  OptionRequest request = OptionRequest::none;
  std::vector<std::string> args;  // the program's own arguments, in order, without the first "--"
};

// Reads the arguments after the program name. "--help", "-h" and "--version"
// are recognised anywhere before the first "--" (the first one seen decides);
// that "--" is dropped and everything after it is a plain argument. Every
// other argument, "-x" forms included, is handed on untouched: the programs
// give it the meaning it has always had.
CommandLine read_options(const std::vector<std::string>& argv);

// Writes text to stdout. Returns 0, or 1 with "PROGRAM: write error: ..." on
// stderr when stdout does not take it (a closed pipe, a full disk).
int print_text(std::string_view program, std::string_view text);

}  // namespace kit
