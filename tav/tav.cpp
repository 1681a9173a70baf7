// TAV's entry: the command line, the start-up, the main loop and the end.
#include <string_view>

#include "common/console/frames.hpp"
#include "common/sjis.hpp"
#include "tav/tav.hpp"

namespace tav {
namespace {

// The notice of "TAV /?": the three tools of the family, the terms of free
// distribution, and the line on reposting. Stream output at column 1.
struct NoticeLine {
  int y;
  std::string_view text;
};
constexpr NoticeLine kNotice[] = {
    {4, "  TAV : Twin Address Verifier     バイナリファイル比較ユーティリティ"},
    {5, "  ZEB : Zoom Edit Binary          １６進ダンプ・エディタ"},
    {6, "  QAF : Quick Access Facility     同シリーズのツール"},
    {7, "  このプログラムはフリーソフトウェアです。使用・複製・配布は自由です。"},
    {8, "  配布の際はファイルを改変せず、すべてそろえて無償で配布して下さい。"},
    {9, "  使用の結果生じた損害について、作者は一切の責任を負いません。"},
    {12, "  作者の許可なく、パソコン通信・雑誌等へ転載することを禁止します。"},
};

// The hint for any other argument.
constexpr std::string_view kHintHead = "TAV COMMAND-OPTION";
constexpr std::string_view kHintText = "TAV.EXE /? と入れて下さい。";

// Answers a command line with an argument: the notice for "/?...", else the
// hint. Nothing waits for a key: the screen is what remains after the end.
int answer_command_line(kit::Console& con, const std::string& first) {
  draw_title_bar(con);
  if (first.starts_with("/?")) {
    for (const NoticeLine& l : kNotice) write_at(con, 1, l.y, l.text);
  } else {
    write_at(con, 3, 4, kHintHead);
    write_at(con, 5, 5, kHintText);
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

int tav_main(kit::Console& con, kit::DosFs& fs, const std::vector<std::string>& args) {
  if (!args.empty()) return answer_command_line(con, args[0]);
  TavState st{con, fs};
  start_up(st);
  main_loop(st);
  finish(st);
  return 0;
}

}  // namespace tav
