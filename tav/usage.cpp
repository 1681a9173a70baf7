// tav --help and tav --version: the text a Linux user reads before the
// first start.
#include "tav/usage.hpp"

namespace tav {

// The view points into a literal with static storage, so it can be kept or passed on without a
// copy. Its last character is a line end, because the literal closes at the start of a new line.
std::string_view usage_text() {
  // The text begins right after the opening parenthesis, which avoids an empty first line. Its
  // exit status for /? and for unknown arguments matches answer_command_line, which returns 1 on
  // both branches. That function tests only how the first argument starts, so /?x also brings up
  // the notice.
  return R"(Usage: tav
       tav /?
       tav --help | -h | --version
       tav --compare [--context] [--journal FILE] [--utf8] [--quiet] MASTER TRANSACTION

tav is a full-screen binary file compare utility for an 80 x 25 terminal,
after the PC-98 MS-DOS tool TAV (Japanese screens, Shift-JIS shown in
the locale's encoding: UTF-8, EUC-JP or Shift-JIS).
It walks a master and a transaction file row by row, marks the bytes that
differ, writes a compare journal, replays it, and repairs files in two modes.
The files are chosen inside the program; its main menu offers the modes.

Arguments:
  /?            the program's notice, then exit status 1
  -h, --help    this text
  --version     the version
  --            ends the options
  Any other argument shows a hint and ends with status 1.

Scripted compare (no terminal needed):
  tav --compare walks MASTER and TRANSACTION as the simple compare does
  (--context: as the before/after compare does) and writes the same journal
  to FILE, or to standard output without --journal or with "-". --utf8
  writes it in UTF-8 with LF line ends. Exit status as cmp's: 0 equal and
  of equal size, 1 different, 2 trouble. A progress line is drawn on stderr
  when it is a terminal, unless --quiet.

Keys (terminal key = PC-98 key):
  End = HELP (the help box)      PageDown = ROLL UP    PageUp = ROLL DOWN
  Home = HOME/CLR                Insert = INS          Delete = DEL
  F1 ... F10 = F1 ... F10, also Alt+1 ... Alt+9, Alt+0
  Enter = RETURN, Esc = ESC, Ctrl-C = break (ends tav with status 1)

Terminals that draw ambiguous-width characters two columns wide:
  tav asks the terminal at start-up; TAVZEB_AMBIGUOUS_WIDTH=wide or
  =narrow decides without asking (xterm -cjk_width and the "ambiguous: wide"
  setting of many terminals are the wide kind).

Drives and files:
  Drive A: is the directory tav is started in, C: is /; DOS_DRIVE_A ...
  DOS_DRIVE_K set any drive. The normal, simple and before/after compares
  need \TAV.CNF on drive A:, which the setup screen (menu item 7, 環　境)
  writes: until then they show "環境が異常です。" ("the environment is
  wrong") and compare nothing. \TAV.CNF names the compare journal
  (default \TAV.JNL, normal and simple compare) and the context journal
  (default \TAV.JN2, before/after compare). The journals are Shift-JIS
  text with CR LF line ends; to read one on Linux:
    iconv -f CP932 -t UTF-8 TAV.JNL

See tav(1) and zeb(1).
)";
}

// The macro has to be a string literal, since it is joined to its neighbours during compilation.
// The caller receives its own string, line end included, and can print it unchanged.
std::string version_text() { return "tav " TAVZEB_VERSION "\n"; }

}  // namespace tav
