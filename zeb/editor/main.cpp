// zeb: the hexadecimal dump editor on the real terminal.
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
#include "zeb/script/dump.hpp"
#include "zeb/script/undo.hpp"
#include "zeb/editor/usage.hpp"
#include "zeb/script/write_script.hpp"
#include "zeb/editor/zeb.hpp"

int main(int argc, char** argv) {
  kit::take_file_size_limit_as_full_disk();
  kit::use_program_language("zeb");  // before the first fixed text
  char cwd[PATH_MAX];
  const std::string start = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // The dump on standard output needs no terminal.
  if (argc > 1 && std::string_view(argv[1]) == "--dump")
    return zeb::zeb_dump(std::vector<std::string>(argv + 2, argv + argc), kit::DosFs::from_environment(start));
  // So do the scripted edits.
  if (argc > 1 && std::string_view(argv[1]) == "--undo")
    return zeb::zeb_undo(std::vector<std::string>(argv + 2, argv + argc), kit::DosFs::from_environment(start));
  if (argc > 1 && std::string_view(argv[1]) == "--write")
    return zeb::zeb_write(std::vector<std::string>(argv + 2, argv + argc), kit::DosFs::from_environment(start));
  // --help and --version are answered before the terminal is taken over.
  std::vector<std::string> args(argv + 1, argv + argc);
  kit::FileCharset charset = kit::FileCharset::shift_jis;
  std::string error;
  const bool charset_known = zeb::take_charset_option(args, charset, error);
  const kit::CommandLine cl = kit::read_options(args);
  if (cl.request == kit::OptionRequest::help) return kit::print_text("zeb", zeb::usage_text());
  if (cl.request == kit::OptionRequest::version) return kit::print_text("zeb", zeb::version_text());
  if (!charset_known) {
    std::fprintf(stderr, "zeb: %s\n", error.c_str());
    return 2;
  }
  kit::DosFs fs = kit::DosFs::from_environment(start);
  fs.export_drives();  // the shell started by F10 sees the same drives
  return kit::run_on_terminal("zeb", [&](kit::Console& con) { return zeb::zeb_main(con, fs, cl.args, charset); });
}
