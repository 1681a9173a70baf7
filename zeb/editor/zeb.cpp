// ZEB's entry: the command line, the start-up, the main loop and the end.
#include <optional>
#include <string>
#include <string_view>

#include "common/console/keyboard.hpp"
#include "common/widgets/select_file.hpp"
#include "common/text/sjis.hpp"
#include "zeb/editor/zeb.hpp"

namespace zeb {
namespace {

constexpr std::string_view kLauncherArgument = "TAV";
constexpr int kEditMode = 3;  // the selector's title: the file to edit

// A break (Ctrl-C) ends the editor as the shell's default action for an
// interrupt would: status 128 + SIGINT. The terminal is given back anyway.
constexpr int kBreakStatus = 130;

// The host file for a command-line argument (UTF-8, as the shell passes it):
// whatever the shell can name opens as it named it; an argument that names
// nothing on the host is read as a DOS path on drive A:, as it always was.
std::string host_for_argument(const kit::DosFs& fs, const std::string& arg) {
  return fs.host_path_of_argument(arg);
}

// Takes the console over: keys, cursor, guide line, title frame.
void start_up(EditorState& st) {
  kit::Console& con = st.con;
  con.set_break_status(kBreakStatus);
  con.flush_keys();
  st.search_pattern.fill(0);
  st.search_length = 0;
  st.last_decimal = st.last_hex = 0;
  con.cursor_hide();
  con.guide_line_hide();
  draw_title(st);
  con.key_data_transfer(kit::KeyTransfer::read, st.saved_keys);
  kit::KeyData table = kit::zeb_key_table();
  con.key_data_transfer(kit::KeyTransfer::write, table);
}

// Opens "\ZEB.JNL" on the drive current at start and writes the run header.
// Without a journal the editor still shows files, but changes nothing.
void open_journal(EditorState& st) {
  if (!st.journal.open(st.fs.host_path(kJournalPath)) || !st.journal.write_run_header()) {
    st.journal.close();
    st.refusal = Refusal::no_journal;
  }
}

// The path to edit, from the command line or the selector; host holds the
// file it names. Returns whether the selector chose it (an empty name is
// then a cancel).
bool choose_path(EditorState& st, const std::vector<std::string>& args, std::string& host) {
  if (args.size() == 1 && !args[0].starts_with(kLauncherArgument)) {
    host = host_for_argument(st.fs, args[0]);
    st.file_name = name_for_argument(st.fs, args[0], host);
    return false;
  }
  st.launched = args.size() == 1;
  std::string chosen;
  kit::select_file(st.con, st.fs, chosen, kEditMode, kit::kZebSelectorKeys);
  st.file_name = chosen;
  host = chosen.empty() ? std::string() : st.fs.host_path(chosen);
  return true;
}

// Gives the console back: a blank screen, the cursor and the guide line
// (hidden when TAV started us, as TAV redraws its own screen), the keys.
void finish(EditorState& st) {
  kit::Console& con = st.con;
  con.cursor_hide();
  con.window_clear();
  con.cursor_to(1, 1);
  if (!st.launched) {
    con.cursor_show();
    con.guide_line_show();
  }
  con.key_data_transfer(kit::KeyTransfer::write, st.saved_keys);
}

// Draws the editor's screen around the first page.
void draw_screen(EditorState& st) {
  draw_dump_frame(st);
  draw_refusal_sign(st);
  draw_key_legend(st);
  draw_column_header(st);
  redraw_page(st, 0);
  st.con.cursor_to(kFirstHexCell, kFirstDumpLine);
  st.side = Side::hex;
  st.quit = false;
  st.search_active = false;
  st.search_length = 0;
}

// One key of the main loop.
void dispatch(EditorState& st, int key) {
  namespace k = kit::zeb_key;
  switch (key) {
    case kit::kTab: switch_side(st); break;
    case k::roll_down:
    case k::ins:
    case k::del:
    case k::home_clr:
    case k::help:
    case k::roll_up: page_key(st, key); break;
    case kit::kEsc:
      st.con.flush_keys();
      st.quit = true;
      break;
    case k::right: cursor_right(st); break;
    case k::left: cursor_left(st); break;
    case k::up: cursor_up(st); break;
    case k::down: cursor_down(st); break;
    case '+':
    case '-': increment_decrement(st, key); break;
    case k::f9: hex_to_decimal(st); break;
    case k::f1: hex_search(st); break;
    case k::f2: ascii_search(st); break;
    case k::f3: repeat_search(st); break;
    case k::f4: move_search(st); break;
    case k::f5: launcher_search(st); break;
    case k::f6: address_jump(st); break;
    case k::f7: settings_view(st); break;
    case k::f8: decimal_to_hex(st); break;
    case k::f10: command_shell(st); break;
    default:
      if (st.side == Side::hex) hex_overwrite(st, key);
      else ascii_overwrite(st, key);
  }
}

}  // namespace

// The argument as typed while the file lies on drive A: (the start
// directory), else the DOS path on the drive that holds it
// ("C:\home\user\X.BIN"), so that a journal entry never names a path that,
// read from drive A:, would have to climb above its root. A file that is not
// there keeps the argument, which the error message then shows.
std::string name_for_argument(const kit::DosFs& fs, const std::string& arg, const std::string& host) {
  int drive = 0;
  std::string dos = fs.dos_path_of_host(host, &drive);
  if (dos.empty() || drive == 0) return kit::sj(arg);
  return dos;
}

bool take_charset_option(std::vector<std::string>& args, kit::FileCharset& charset, std::string& error) {
  constexpr std::string_view kOption = "--encoding";
  std::optional<std::string> name;
  for (size_t i = 0; i < args.size() && args[i] != "--";) {
    const std::string& a = args[i];
    if (a == kOption) {
      if (i + 1 >= args.size()) {
        error = "option --encoding needs a value";
        return false;
      }
      name = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else if (a.starts_with(kOption) && a.size() > kOption.size() && a[kOption.size()] == '=') {
      name = a.substr(kOption.size() + 1);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (!name) return kit::charset_from_environment(charset, error);
  const auto c = kit::charset_from_name(*name);
  if (!c) {
    error = kit::unknown_charset_message(*name);
    return false;
  }
  charset = *c;
  return true;
}

int zeb_main(kit::Console& con, kit::DosFs& fs, const std::vector<std::string>& args, kit::FileCharset charset) {
  EditorState st(con, fs);
  st.charset = charset;
  start_up(st);
  open_journal(st);
  std::string host;
  const bool selected = choose_path(st, args, host);

  std::string error;
  // Without a journal the file is only read, so that nothing can change it.
  const auto access = st.refusal == Refusal::none ? EditFile::Access::read_write : EditFile::Access::read_only;
  if (!st.file.open(host, access, error)) {
    finish(st);
    if (selected && st.file_name.empty()) return 0;  // the selector was cancelled
    throw kit::ProgramExit{1, "zeb: cannot open " + kit::utf8_from_sjis(st.file_name) + ": " + error};
  }
  if (st.refusal == Refusal::none && !st.file.writable()) st.refusal = Refusal::read_only;
  st.long_addresses = st.file.size() > (int64_t{1} << 32);
  // Only a file that can be changed is named in the journal.
  if (st.refusal == Refusal::none && !st.journal.write_file_line(st.file_name)) st.refusal = Refusal::no_journal;

  draw_screen(st);
  con.flush_keys();
  con.cursor_show();
  while (!st.quit) dispatch(st, con.read_key());

  st.file.close();
  finish(st);
  return 0;
}

}  // namespace zeb
