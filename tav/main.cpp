// tav: the binary compare utility on the real terminal.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "common/dosfs.hpp"
#include "common/terminal/program.hpp"
#include "tav/tav.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  char cwd[PATH_MAX];
  kit::DosFs fs = kit::DosFs::from_environment(getcwd(cwd, sizeof cwd) ? cwd : ".");
  fs.export_drives();  // a child started by tav sees the same drives
  return kit::run_on_terminal("tav", [&](kit::Console& con) { return tav::tav_main(con, fs, args); });
}
