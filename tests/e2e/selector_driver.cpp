// The file selector alone on the real terminal, for the end-to-end test:
//   selector_driver RESULT_FILE [MODE]
// Drives come from the environment as in the programs (A: is the directory
// it was started in); TAV's keys are installed. When the selector returns,
// RESULT_FILE gets three lines: the chosen DOS path (Shift-JIS, empty after
// a cancel), its host path, and the current drive's letter.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/files/dosfs.hpp"
#include "common/widgets/select_file.hpp"
#include "common/terminal/program.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: selector_driver RESULT_FILE [MODE]\n");
    return 2;
  }
  const int mode = argc > 2 ? std::atoi(argv[2]) : 1;
  char cwd[PATH_MAX];
  kit::DosFs fs = kit::DosFs::from_environment(getcwd(cwd, sizeof cwd) ? cwd : ".");
  std::string result;
  int status = kit::run_on_terminal("selector_driver", [&](kit::Console& con) {
    kit::KeyData saved{}, table = kit::tav_key_table();
    con.key_data_transfer(kit::KeyTransfer::read, saved);
    con.key_data_transfer(kit::KeyTransfer::write, table);
    con.cursor_hide();
    kit::select_file(con, fs, result, mode, kit::kTavSelectorKeys);
    con.key_data_transfer(kit::KeyTransfer::write, saved);
    return 0;
  });
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 2;
  std::string host = result.empty() ? "" : fs.host_path(result);
  std::fprintf(out, "%s\n%s\n%c\n", result.c_str(), host.c_str(), 'A' + fs.current_drive());
  std::fclose(out);
  return status;
}
