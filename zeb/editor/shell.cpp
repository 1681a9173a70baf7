// ZEB's nested command shell, F10: the user's keys and the terminal go to an
// interactive command interpreter until the user leaves it; then the editor
// takes its keys back and shows the same page again.
#include <string_view>

#include "common/process/run_command.hpp"
#include "common/console/put_text.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/texts.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr ZebText kShellTitle = ZebText::shell_title;
constexpr ZebText kShellHint = ZebText::shell_hint;

}  // namespace

// The command "\COMMAND.COM" names the interpreter itself, so the interpreter
// (COMSPEC, else the standard shell) is started directly, with no command:
// the user works in it and comes back with exit. Its result is not looked
// at; one that cannot start brings the editor back at once.
void command_shell(EditorState& st) {
  kit::Console& con = st.con;
  con.flush_keys();
  const kit::Pos noted = con.cursor_position();
  con.save_screen(st.screen_save);

  con.window_clear();
  con.key_data_transfer(kit::KeyTransfer::write, st.saved_keys);
  con.cursor_show();
  con.guide_line_show();
  kit::direct_at(con, 1, 1, zeb_text(kShellTitle));
  kit::direct_at(con, 1, 2, zeb_text(kShellHint));
  con.cursor_to(1, 3);
  // The edited file and the update journal are written through at every
  // change, so nothing of them is pending; the runner flushes the rest.
  kit::run_interpreter(con);

  // The definitions as the shell left them are the ones given back at the end.
  con.key_data_transfer(kit::KeyTransfer::read, st.saved_keys);
  kit::KeyData table = kit::zeb_key_table();
  con.key_data_transfer(kit::KeyTransfer::write, table);
  con.guide_line_hide();

  con.restore_screen(st.screen_save);
  con.cursor_to(kFirstHexCell, noted.y);
  con.cursor_show();
  st.side = Side::hex;
}

}  // namespace zeb
