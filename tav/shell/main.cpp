// tav: the binary compare utility on the real terminal.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/process/command_line.hpp"
#include "common/files/catalog_file.hpp"
#include "common/files/dosfs.hpp"
#include "common/files/host_file.hpp"
#include "common/terminal/program.hpp"
#include "common/text/file_charset.hpp"
#include "tav/script/compare_script.hpp"
#include "tav/shell/tav.hpp"
#include "tav/shell/usage.hpp"

int main(int argc, char** argv) {
  kit::take_file_size_limit_as_full_disk();
  kit::use_program_language("tav");  // before the first fixed text
  char cwd[PATH_MAX];
  const std::string start = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // The scripted compare needs no terminal.
  if (argc > 1 && std::string_view(argv[1]) == "--compare")
    return tav::compare_script(std::vector<std::string>(argv + 2, argv + argc), kit::DosFs::from_environment(start));
  // --help and --version are answered before the terminal is taken over.
  const kit::CommandLine cl = kit::read_options(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.request == kit::OptionRequest::help) return kit::print_text("tav", tav::usage_text());
  if (cl.request == kit::OptionRequest::version) return kit::print_text("tav", tav::version_text());
  // The interactive tav takes no options: the rows' charset comes from
  // TAVZEB_ENCODING alone (an argument only gets the notice or the hint).
  kit::FileCharset charset = kit::FileCharset::shift_jis;
  if (std::string error; cl.args.empty() && !kit::charset_from_environment(charset, error)) {
    std::fprintf(stderr, "tav: %s\n", error.c_str());
    return 2;
  }
  kit::DosFs fs = kit::DosFs::from_environment(start);
  fs.export_drives();  // a child started by tav sees the same drives
  return kit::run_on_terminal("tav", [&](kit::Console& con) { return tav::tav_main(con, fs, cl.args, charset); });
}
