/*
 * Splits a command line into one early request and the program's own arguments, and writes text to
 * stdout with any failure reported.
 */
#include "common/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

CommandLine read_options(const std::vector<std::string>& argv) {
  CommandLine out;
  bool options_end = false;
  for (const std::string& a : argv) {
    if (!options_end) {
      if (a == "--") {
        // For example, -h x -- --version gives help, with x and --version as arguments.
        options_end = true;
        continue;
      }
      OptionRequest r = OptionRequest::none;
      if (a == "--help" || a == "-h") r = OptionRequest::help;
      else if (a == "--version") r = OptionRequest::version;
      if (r != OptionRequest::none) {
        if (out.request == OptionRequest::none) out.request = r;
        continue;
      }
    }
    out.args.push_back(a);
  }
  return out;
}

int print_text(std::string_view program, std::string_view text) {
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // fwrite may only fill the buffer, so the flush brings out late failures; ferror keeps earlier
  // ones.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int err = errno;
  std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.size()), program.data(),
               err ? std::strerror(err) : "output not written");
  return 1;
}

}  // namespace kit
