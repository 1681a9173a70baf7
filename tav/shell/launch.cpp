// The application menu (F1) and the shell command (F2) of the main menu.
// Both hand the keys back to the user's own definitions and the terminal to
// another program, wait for it, then take the keys over again and redraw
// the whole screen; nothing of TAV's screen is saved meanwhile.
#include <string>
#include <string_view>
#include <vector>

#include "common/console/frames.hpp"
#include "common/widgets/entry_fields.hpp"
#include "common/process/run_command.hpp"
#include "common/text/sjis.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

// ---- the application menu ---------------------------------------------------

constexpr TavText kAppMenuHeading = TavText::app_heading;
constexpr int kAppMenuHeadingLine = 20;
constexpr int kAppMenuLine = 22;

// The three answers on line 22. The last one is drawn with full-width
// blanks around its word, and highlighted with two half-width blanks on
// each side instead (the same ten columns).
struct AppMenuItem {
  int column;
  TavText text;
  TavText highlighted;
};
constexpr AppMenuItem kAppMenuItems[3] = {
    {3, TavText::app_zeb, TavText::app_zeb},
    {18, TavText::app_qaf, TavText::app_qaf},
    {33, TavText::app_back, TavText::app_back_highlighted},
};
constexpr int kBackAnswer = 3;

// The family tools of answers 1 and 2, by their host names. "\ZEB TAV" and
// "\QAF TAV" start them directly with the single argument "TAV", which tells
// the tool that TAV started it: the same effect as the command line through
// the interpreter, without any shell reading the line.
constexpr std::string_view kToolNames[2] = {"zeb", "qaf"};
const std::vector<std::string> kLauncherArguments{"TAV"};

bool is_right(int k) { return k == kit::tav_key::right || k == '6'; }
bool is_left(int k) { return k == kit::tav_key::left || k == '4'; }
bool is_choice(int k) { return k == kit::kReturn || k == kit::kSpace; }

// The heading and the three answers in (3,7), the given answer again in
// (4,7); ends in (3,7).
void draw_application_menu(kit::Console& con, int answer) {
  con.set_colour(3, 7);
  kit::stream_at(con, 3, kAppMenuHeadingLine, tav_text(kAppMenuHeading));
  for (const AppMenuItem& item : kAppMenuItems) kit::stream_at(con, item.column, kAppMenuLine, tav_text(item.text));
  const AppMenuItem& chosen = kAppMenuItems[answer - 1];
  con.set_colour(4, 7);
  kit::stream_at(con, chosen.column, kAppMenuLine, tav_text(chosen.highlighted));
  con.set_colour(3, 7);
}

// Gives the keys back to the user's definitions as the child will find them.
void hand_keys_over(TavState& st) { st.con.key_data_transfer(kit::KeyTransfer::write, st.saved_keys); }

// Takes the keys over again: the definitions as the child left them become
// the ones restored at TAV's end, then TAV's own table is installed.
void take_keys_back(TavState& st) {
  st.con.key_data_transfer(kit::KeyTransfer::read, st.saved_keys);
  kit::KeyData table = kit::tav_key_table();
  st.con.key_data_transfer(kit::KeyTransfer::write, table);
}

// Starts the tool of answer 1 or 2 and redraws the whole screen with that
// answer highlighted. The cursor stays hidden, as TAV has it; a tool that
// is missing or fails leaves the same screen, and nothing is said.
void start_tool(TavState& st, int answer) {
  kit::Console& con = st.con;
  con.window_clear();
  hand_keys_over(st);
  con.text_window(1, 1, kit::kColumns, kit::kLines);
  kit::run_family_tool(con, kToolNames[answer - 1], kLauncherArguments);
  draw_title_bar(con);
  kit::draw_wide_frame(con, 19, 25);
  draw_application_menu(con, answer);
  take_keys_back(st);
}

// ---- the shell command --------------------------------------------------------

constexpr TavText kShellPrompt = TavText::shell_prompt;
constexpr int kBoxColumn = 5;
constexpr int kBoxTop = 5;
constexpr int kBoxInner = 36;  // box pieces or full-width blanks between the sides
constexpr int kFieldColumn = 7;
constexpr int kFieldLine = 7;
constexpr int kFieldLength = 71;  // at most 70 bytes of command
constexpr int kBarWidth = 70;

// The prompt box on lines 5 to 8, 76 columns from column 5, with direct
// output: the edges, two side lines, then the prompt over the first of them.
void draw_prompt_box(kit::Console& con) {
  const std::string side = std::string(kit::box::vertical) + kit::repeat("\x81\x40", kBoxInner) +
                           std::string(kit::box::vertical);
  con.cursor_to(kBoxColumn, kBoxTop);
  con.direct_write(std::string(kit::box::top_left) + kit::repeat(kit::box::horizontal, kBoxInner) +
                   std::string(kit::box::top_right));
  con.cursor_to(kBoxColumn, kBoxTop + 1);
  con.direct_write(side);
  con.cursor_to(kBoxColumn, kBoxTop + 2);
  con.direct_write(side);
  con.cursor_to(kFieldColumn, kBoxTop + 1);
  con.direct_write(tav_text(kShellPrompt));
  con.cursor_to(kBoxColumn, kBoxTop + 3);
  con.direct_write(std::string(kit::box::bottom_left) + kit::repeat(kit::box::horizontal, kBoxInner) +
                   std::string(kit::box::bottom_right));
}

}  // namespace

// Answers 1 and 2 start a tool and stay in this menu on that answer; answer
// 3 or ESC goes back. Keys are read without flushing, so the second byte of
// a special key counts as a key of its own (ROLL UP's '6' moves right).
void application_menu(TavState& st) {
  kit::Console& con = st.con;
  kit::draw_wide_frame(con, 19, 25);
  int answer = 1;
  draw_application_menu(con, answer);
  for (;;) {
    int k = con.read_key();
    if (is_right(k)) {
      if (answer < kBackAnswer) draw_application_menu(con, ++answer);
    } else if (is_left(k)) {
      if (answer > 1) draw_application_menu(con, --answer);
    } else if (k == kit::kEsc || (is_choice(k) && answer == kBackAnswer)) {
      break;
    } else if (is_choice(k)) {
      start_tool(st, answer);
    }
  }
  kit::draw_wide_frame(con, 19, 25);
  draw_main_menu(con, 1);
}

// Reads a command line with the user's own keys active and runs it as typed
// through the command interpreter; an empty line runs nothing. The output of
// the command is not kept: the whole screen is drawn again at once.
void shell_command(TavState& st) {
  kit::Console& con = st.con;
  hand_keys_over(st);
  draw_prompt_box(con);
  con.set_colour(4, 7);
  kit::stream_at(con, kFieldColumn, kFieldLine, std::string(kBarWidth, ' '));
  con.cursor_show();
  con.flush_keys();
  std::string command;
  kit::read_text(con, command, kFieldLength, kFieldColumn, kFieldLine);
  con.cursor_hide();
  con.set_colour(3, 7);
  con.window_clear();
  if (!command.empty()) {
    con.cursor_show();
    kit::run_command(con, command);
    con.cursor_hide();
  }
  take_keys_back(st);
  draw_title_bar(con);
  kit::draw_wide_frame(con, 19, 25);
  draw_main_menu(con, 1);
}

}  // namespace tav
