// zeb: the hexadecimal dump editor on the real terminal.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "common/dosfs.hpp"
#include "common/terminal/program.hpp"
#include "zeb/zeb.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  char cwd[PATH_MAX];
  kit::DosFs fs = kit::DosFs::from_environment(getcwd(cwd, sizeof cwd) ? cwd : ".");
  fs.export_drives();  // the shell started by F10 sees the same drives
  return kit::run_on_terminal("zeb", [&](kit::Console& con) { return zeb::zeb_main(con, fs, args); });
}
