// The application menu (F1) and the shell command (F2) of the main menu.
// Until they are built, each leaves the screen as its finished form will.
#include "common/console/frames.hpp"
#include "tav/tav.hpp"

namespace tav {

// The application menu ends with its frame redrawn and the main menu at item 1.
void application_menu(TavState& st) {
  kit::draw_wide_frame(st.con, 19, 25);
  draw_main_menu(st.con, 1);
}

// The shell command ends with the whole screen redrawn and the main menu at item 1.
void shell_command(TavState& st) {
  draw_title_bar(st.con);
  kit::draw_wide_frame(st.con, 19, 25);
  draw_main_menu(st.con, 1);
}

}  // namespace tav
