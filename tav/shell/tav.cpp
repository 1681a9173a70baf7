// TAV's entry: the command line, the start-up, the main loop and the end.
#include <string_view>

#include "common/console/frames.hpp"
#include "common/text/sjis.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

// The notice of "TAV /?": the three tools of the family, the terms of free
// distribution, and the line on reposting. Stream output at column 1.
struct NoticeLine {
  int y;
  TavText text;
};
constexpr NoticeLine kNotice[] = {
    {4, TavText::notice_tav},
    {5, TavText::notice_zeb},
    {6, TavText::notice_qaf},
    {7, TavText::notice_free},
    {8, TavText::notice_conditions},
    {9, TavText::notice_liability},
    {12, TavText::notice_reposting},
};

// The hint for any other argument.
constexpr TavText kHintHead = TavText::hint_head;
constexpr TavText kHintText = TavText::hint_text;

// Answers a command line with an argument: the notice for "/?...", else the
// hint. Nothing waits for a key: the screen is what remains after the end.
int answer_command_line(kit::Console& con, const std::string& first) {
  draw_title_bar(con);
  if (first.starts_with("/?")) {
    for (const NoticeLine& l : kNotice) kit::stream_at(con, 1, l.y, tav_text(l.text));
  } else {
    kit::stream_at(con, 3, 4, tav_text(kHintHead));
    kit::stream_at(con, 5, 5, tav_text(kHintText));
  }
  return 1;
}

// Takes over the console: break status, key codes, cursor, guide line, and
// draws the first screen with the banner.
void start_up(TavState& st) {
  kit::Console& con = st.con;
  // A break ends TAV at once with status 1. There is no critical-error
  // handler to install: a failing file operation simply returns its failure.
  con.set_break_status(1);
  con.key_data_transfer(kit::KeyTransfer::read, st.saved_keys);
  kit::KeyData table = kit::tav_key_table();
  con.key_data_transfer(kit::KeyTransfer::write, table);
  con.cursor_hide();
  con.guide_line_hide();
  draw_title_bar(con);
  kit::draw_wide_frame(con, 19, 25);
  draw_main_menu(con, 1);
  show_banner(con);
  st.menu_item = 1;
  st.quit = false;
}

// Gives the console back: the user's keys, a blank screen, guide line, cursor.
void finish(TavState& st) {
  kit::Console& con = st.con;
  con.key_data_transfer(kit::KeyTransfer::write, st.saved_keys);
  con.window_clear();
  con.guide_line_show();
  con.cursor_show();
}

}  // namespace

int tav_main(kit::Console& con, kit::DosFs& fs, const std::vector<std::string>& args, kit::FileCharset charset) {
  if (!args.empty()) return answer_command_line(con, args[0]);
  TavState st{con, fs};
  st.charset = charset;
  start_up(st);
  main_loop(st);
  finish(st);
  return 0;
}

}  // namespace tav
