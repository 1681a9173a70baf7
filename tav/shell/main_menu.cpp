// TAV's title bar, main menu, start-up banner, quit confirmation and the main
// loop that runs the screens of the menu items.
#include <string_view>

#include "common/console/frames.hpp"
#include "common/text/sjis.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

constexpr TavText kTitle = TavText::main_title;
constexpr TavText kMenuHeading = TavText::menu_heading;
constexpr TavText kMenuFooter = TavText::menu_footer;

// The eight items on line 22; each text is six columns wide.
struct MenuItem {
  int column;
  TavText text;
};
constexpr MenuItem kMenuItems[8] = {
    {3, TavText::menu_normal},   {13, TavText::menu_simple},      {23, TavText::menu_before_after},
    {33, TavText::menu_journal}, {43, TavText::menu_custom},      {53, TavText::menu_editor},
    {63, TavText::menu_environment}, {73, TavText::menu_quit},
};
constexpr int kMenuLine = 22;
constexpr int kQuitItem = 8;

// The banner, written with direct output from column 14 of line 10 on.
constexpr int kBannerColumn = 14;
constexpr int kBannerTop = 10;
constexpr TavText kBanner[] = {
    TavText::banner_1, TavText::banner_2, TavText::banner_3, TavText::banner_4,
    TavText::banner_5, TavText::banner_6, TavText::banner_7,
};

constexpr TavText kQuitQuestion = TavText::quit_question;
constexpr TavText kAnswerNo = TavText::answer_no;
constexpr TavText kAnswerYes = TavText::answer_yes;

// The two answers of the quit confirmation, the given one highlighted; ends in (3,7).
void draw_quit_answers(kit::Console& con, int answer) {
  con.set_colour(answer == 1 ? 4 : 3, 7);
  kit::stream_at(con, 4, 22, tav_text(kAnswerNo));
  con.set_colour(answer == 2 ? 4 : 3, 7);
  kit::stream_at(con, 16, 22, tav_text(kAnswerYes));
  con.set_colour(3, 7);
}

bool is_right(int k) { return k == kit::tav_key::right || k == '6'; }
bool is_left(int k) { return k == kit::tav_key::left || k == '4'; }
bool is_choice(int k) { return k == kit::kReturn || k == kit::kSpace; }

// Runs the mode of menu item 1 to 6.
void run_mode(TavState& st, int item) {
  switch (item) {
    case 1: compare_normal(st); break;
    case 2: compare_simple(st); break;
    case 3: compare_before_after(st); break;
    case 4: journal_view(st); break;
    case 5: compare_custom(st); break;
    case 6: compare_editor(st); break;
    default: break;
  }
}

}  // namespace

// Clears the screen and draws the framed title on lines 1 to 3.
void draw_title_bar(kit::Console& con) {
  con.text_window(1, 1, kit::kColumns, kit::kLines);
  con.window_clear();
  kit::draw_wide_frame(con, 1, 3);
  kit::stream_at(con, 4, 2, tav_text(kTitle));
  con.cursor_to(1, 4);
}

// Draws the menu heading, the eight items and the key line, item highlighted.
void draw_main_menu(kit::Console& con, int item) {
  con.set_colour(3, 7);
  kit::stream_at(con, 3, 20, tav_text(kMenuHeading));
  for (const MenuItem& m : kMenuItems) kit::stream_at(con, m.column, kMenuLine, tav_text(m.text));
  kit::stream_at(con, 3, 24, tav_text(kMenuFooter));
  if (item >= 1 && item <= 8) {
    con.set_colour(4, 7);
    kit::stream_at(con, kMenuItems[item - 1].column, kMenuLine, tav_text(kMenuItems[item - 1].text));
  }
  con.set_colour(3, 7);
}

// Draws the start-up banner; it stays until a screen clears lines 4 to 25.
void show_banner(kit::Console& con) {
  int y = kBannerTop;
  for (TavText line : kBanner) kit::direct_at(con, kBannerColumn, y++, tav_text(line));
}

// Asks whether to end TAV. Reads without flushing, so the second byte of a
// special key counts as a key of its own (ROLL UP's '6' moves to yes).
void quit_confirmation(TavState& st) {
  kit::Console& con = st.con;
  kit::draw_wide_frame(con, 19, 25);
  kit::stream_at(con, 4, 21, tav_text(kQuitQuestion));
  int answer = 1;
  draw_quit_answers(con, answer);
  for (;;) {
    int k = con.read_key();
    if (is_right(k) && answer == 1) {
      answer = 2;
      draw_quit_answers(con, answer);
    } else if (is_left(k) && answer == 2) {
      answer = 1;
      draw_quit_answers(con, answer);
    } else if (is_choice(k) && answer == 2) {
      st.quit = true;
      return;
    } else if (is_choice(k) || k == kit::kEsc) {
      kit::draw_wide_frame(con, 19, 25);
      draw_main_menu(con, kQuitItem);
      st.menu_item = kQuitItem;
      return;
    }
  }
}

// The main menu's key loop. The steps are tested one after the other with the
// same key, each seeing the item as the steps before it left it: RETURN on
// item 8 answered "no" stays on item 8 and starts nothing else.
void main_loop(TavState& st) {
  kit::Console& con = st.con;
  while (!st.quit) {
    con.flush_keys();
    con.set_colour(3, 7);
    int k = con.read_key();

    if (is_right(k) && st.menu_item < 8) draw_main_menu(con, ++st.menu_item);
    if (is_left(k) && st.menu_item > 1) draw_main_menu(con, --st.menu_item);
    if (k == kit::kEsc || (is_choice(k) && st.menu_item == kQuitItem)) quit_confirmation(st);
    if (k == kit::tav_key::help) {
      con.flush_keys();
      show_help_box(con, 1);
    }
    if (k == kit::tav_key::f1) {
      application_menu(st);
      st.menu_item = 1;
    }
    if (k == kit::tav_key::f2) {
      shell_command(st);
      st.menu_item = 1;
    }
    if (is_choice(k) && st.menu_item >= 1 && st.menu_item <= 6) {
      run_mode(st, st.menu_item);
      kit::clear_lower_screen(con);
      kit::draw_wide_frame(con, 19, 25);
      draw_main_menu(con, st.menu_item);
    }
    if (is_choice(k) && st.menu_item == 7) {
      environment_setup(st);
      kit::draw_wide_frame(con, 19, 25);
      draw_main_menu(con, 7);
    }
  }
}

}  // namespace tav
