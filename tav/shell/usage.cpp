// tav --help and tav --version: the text a Linux user reads before the
// first start.
#include "tav/shell/usage.hpp"

namespace tav {

// Returns a view of a string literal, so nothing is allocated or freed and the view stays valid
// until the program ends. No console or TavState is involved, which lets the text be printed
// before any screen is taken over. The closing delimiter stands on a line of its own, and that
// gives the text its final line end; a caller that adds another prints an empty line.
std::string_view usage_text() {
  // In a raw literal backslashes and quotes stand as typed, so \TAV.CNF needs no doubling, and the
  // indentation is printed too. A closing parenthesis directly followed by a double quote would
  // end the literal early; the reverse order, as after 50 70, is harmless. Some wording repeats
  // rows of kTexts, such as the name of menu item 7, the env_bad message and the two default
  // journal names. Nothing ties the copies together, so change both.
  return R"(Usage: tav
       tav /?
       tav --help | -h | --version
       tav --compare [-s] [-l] [-n LIMIT] [-i SKIP[:SKIP2]] [--context]
                     [--journal FILE] [--utf8] [--quiet] [--] MASTER [TRANSACTION]

tav is a full-screen binary file compare utility for an 80 x 25 terminal,
after the PC-98 MS-DOS tool TAV (Japanese screens, Shift-JIS shown in
the locale's encoding: UTF-8, EUC-JP or Shift-JIS; English screens in an
English locale).
It walks a master and a transaction file row by row, marks the bytes that
differ, writes a compare journal, replays it, and repairs files in two modes.
The files are chosen inside the program; its main menu offers the modes.

Arguments:
  /?            the program's notice, then exit status 1
  -h, --help    this text
  --version     the version
  --            ends the options
  Any other argument shows a hint naming --help and ends with status 1.

Scripted compare (no terminal needed):
  tav --compare walks MASTER and TRANSACTION as the simple compare does
  (--context: as the before/after compare does) and writes the same journal
  to FILE, or to standard output without --journal or with "-". Either file
  may be "-" (standard input) or a stream (a pipe, <(cmd), a FIFO), read to
  its end. Exit status as cmp's: 0 equal and of equal size, 1 different,
  2 trouble.
  -s, --silent          write nothing: the status only (as cmp -s)
  -l, --list            one line per differing byte instead of the journal:
                        OFFSET MASTER TRANSACTION in hex ("0000000F 50 70")
  -n, --bytes=LIMIT     compare at most LIMIT bytes
  -i, --ignore-initial=SKIP[:SKIP2]
                        skip SKIP bytes of both files (or SKIP of the master,
                        SKIP2 of the transaction); offsets stay the files' own
  --journal FILE        the journal's file; a device such as /dev/null is
                        written to only
  --utf8                the journal in UTF-8 with LF line ends (on a terminal
                        it is shown in the terminal's encoding anyway)
  --quiet               no progress line on stderr
  Numbers are decimal or 0x hex, with K, M or G (KiB, MiB, GiB); every long
  option also takes --opt=VALUE; "--" ends the options. For example:
    gzip -dc old.bin.gz | tav --compare -s - new.bin && echo same

Keys (terminal key = PC-98 key):
  End = HELP (the help box)      PageDown = ROLL UP    PageUp = ROLL DOWN
  Home = HOME/CLR                Insert = INS          Delete = DEL
  F1 ... F10 = F1 ... F10, also Alt+1 ... Alt+9, Alt+0
  Enter = RETURN, Esc = ESC, Ctrl-C = break (ends tav with status 1)

Terminals that draw ambiguous-width characters two columns wide:
  tav asks the terminal at start-up; TAVZEB_AMBIGUOUS_WIDTH=wide or
  =narrow decides without asking (xterm -cjk_width and the "ambiguous: wide"
  setting of many terminals are the wide kind).

The files' character set:
  TAVZEB_ENCODING=NAME reads the rows' text column in shift-jis (sjis,
  cp932; the default), euc-jp, utf-8 or ascii (a dot for every other byte),
  on every screen and in the journal of --compare --utf8 or on a terminal;
  a journal file keeps its Shift-JIS text column. A character of several
  bytes is drawn over its first cells, a "･" on each byte after them.

Drives and files:
  Drive A: is the directory tav is started in, C: is /; DOS_DRIVE_A ...
  DOS_DRIVE_K set any drive. The normal, simple and before/after compares
  need \TAV.CNF on drive A:, which the setup screen (menu item 7, 環　境,
  in English Setup) writes: until then they show "環境が異常です。" ("Setup
  is wrong.") and compare nothing. \TAV.CNF names the compare journal
  (default \TAV.JNL, normal and simple compare) and the context journal
  (default \TAV.JN2, before/after compare). The journals are Shift-JIS
  text with CR LF line ends; to read one on Linux:
    iconv -f CP932 -t UTF-8 TAV.JNL

Language:
  The screens are English when the messages' locale is English (the first
  set of LC_ALL, LC_MESSAGES, LANG: en, en_US.UTF-8, ...) or LANGUAGE puts
  English first (LANGUAGE=en, read unless the locale is C or POSIX);
  otherwise they are the original Japanese ones. Keys, files and journals
  are the same in both.

See tav(1) and zeb(1).
)";
}

// The three pieces are joined by the compiler as adjacent literals, so TAVZEB_VERSION must expand
// to a string literal; a bare number or an undefined macro fails to build. The result is a
// std::string that the caller owns, unlike the view from usage_text. The version shown by
// main_title and banner_3 is fixed text in kTexts and does not follow this macro.
std::string version_text() { return "tav " TAVZEB_VERSION "\n"; }

}  // namespace tav
