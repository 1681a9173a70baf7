// TAV, the binary compare utility: program state and its screens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/put_text.hpp"
#include "common/files/dosfs.hpp"
#include "common/text/file_charset.hpp"
#include "tav/shell/texts.hpp"

namespace tav {

// Everything one run of TAV keeps; no screen keeps state elsewhere.
struct TavState {
  kit::Console& con;
  kit::DosFs& fs;
  kit::KeyData saved_keys{};  // the user's key definitions while TAV runs
  int menu_item = 1;          // highlighted main menu item, 1 to 8
  bool quit = false;
  kit::FileCharset charset = kit::FileCharset::shift_jis;  // what the rows' text columns read the files in
};

// The whole program: command line, start-up, main loop, end. args are the
// arguments without the program name. Returns the exit status (1 after the
// notice or the hint, 0 after a confirmed quit); a break or a fatal error ends
// it by throwing kit::ProgramExit.
// charset: what the rows' text columns read the files in (TAVZEB_ENCODING).
int tav_main(kit::Console& con, kit::DosFs& fs, const std::vector<std::string>& args,
             kit::FileCharset charset = kit::FileCharset::shift_jis);

// ---- entry and main menu ---------------------------------------------------

// Title bar on lines 1 to 3 (screen cleared first); cursor left at (1,4).
void draw_title_bar(kit::Console& con);
// The menu texts on lines 20, 22 and 24, the given item (1 to 8) highlighted.
void draw_main_menu(kit::Console& con, int item);
// The start-up banner, direct output at column 14 on lines 10 to 16.
void show_banner(kit::Console& con);
// The yes/no prompt of item 8 and ESC; sets st.quit on yes, item 8 on no.
void quit_confirmation(TavState& st);
// The key loop of the main menu, until the quit is confirmed.
void main_loop(TavState& st);

// ---- help boxes ------------------------------------------------------------

// Help box 1 to 6 over the screen; waits for one key, then restores the screen.
void show_help_box(kit::Console& con, int type);

// ---- environment file --------------------------------------------------------

// The path buffers of the callers of read_environment: the compare modes and
// the journal view hold 80 bytes of path. The view's historic buffer held 63;
// that limit is kept as kJournalViewPathMax, which the view no longer uses.
inline constexpr std::size_t kJournalPathMax = 80;
inline constexpr std::size_t kJournalViewPathMax = 63;

// The setup screen of main menu item 7, writing "\TAV.CNF".
void environment_setup(TavState& st);
// Reads path 1 (compare journal) or 2 (context journal) from "\TAV.CNF".
// Empty when the file cannot be read, when it has no such path, or when the
// path is longer than max_bytes (a truncated path would name another file).
std::string read_environment(TavState& st, int which, std::size_t max_bytes = kJournalPathMax);

// ---- modes and the ways out of the program ---------------------------------

void compare_normal(TavState& st);
void compare_simple(TavState& st);
void compare_before_after(TavState& st);
void journal_view(TavState& st);
void compare_custom(TavState& st);
void compare_editor(TavState& st);
// F1: the application menu; returns with the main menu drawn at item 1.
void application_menu(TavState& st);
// F2: the shell command prompt; returns with the screen redrawn at item 1.
void shell_command(TavState& st);

}  // namespace tav
