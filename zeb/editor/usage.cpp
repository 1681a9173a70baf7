// zeb --help and zeb --version: the text a Linux user reads before the
// first start.
#include "zeb/editor/usage.hpp"

namespace zeb {

// The text is one raw string literal, so the returned view points at static storage and stays
// valid for the whole run. Backslashes and quotes inside it stand as typed (A:\WORK\DATA.BIN needs
// no doubling), but a closing parenthesis directly followed by a double quote would end the
// literal early. "Usage" follows the opening delimiter at once, so that no empty line is printed
// first. Some statements repeat what other code decides and have to change with it: the TAV prefix
// tested in choose_path, status 130 in kBreakStatus, and the handling of --encoding in
// take_charset_option.
std::string_view usage_text() {
  return R"(Usage: zeb FILE
       zeb [TAV]
       zeb --help | -h | --version
       zeb [--encoding NAME] FILE
       zeb --dump [-s|--offset [-]N] [-l|--length N] [--encoding NAME] [--] [FILE]
       zeb --undo [--journal FILE] [--all] [--dry-run] [--] FILE
       zeb --write [--journal FILE] [--] OFFSET HEX... FILE
       zeb --write [--journal FILE] [--encoding NAME] [--] OFFSET --text STRING FILE

zeb is a full-screen hexadecimal dump editor for an 80 x 25 terminal, after
the PC-98 MS-DOS editor ZEB (Japanese screens, Shift-JIS shown in
the locale's encoding: UTF-8, EUC-JP or Shift-JIS; English screens in an
English locale).
It shows one file 16 rows at a time and overwrites bytes in hexadecimal or
as text. Every change is written to the file at once: there is no undo on
the screen and no save step, and the file never grows; zeb --undo takes
changes back from the journal afterwards.

Arguments:
  FILE          the file to edit: any path the shell can name (relative,
                with "..", absolute, through links), or a DOS path on drive A:
                (A:\WORK\DATA.BIN); a read-only file is only shown
  TAV           choose the file in the program's file selector; so does
                any argument beginning with TAV (write ./TAV.DAT to edit
                such a file), no argument, or more than one
  -h, --help    this text
  --version     the version
  --            ends the options ("zeb -- --help" edits a file "--help")
  --encoding NAME
                the file's character set for the text column, the text
                side, F2 and F3, --dump and --write --text: shift-jis (sjis,
                cp932; the default), euc-jp, utf-8 or ascii (a dot for every
                other byte); TAVZEB_ENCODING=NAME where the option is not
                given. A character of several bytes is drawn over its first
                cells, a "･" on each byte after them; one the charset cuts
                at the row's end, or a byte that starts none, is "."
  --dump        prints zeb's rows of FILE on standard output (no terminal
                needed): address, sixteen hex cells and the text column with
                Shift-JIS text and half-width katakana as the screen shows
                them, in UTF-8 (on a terminal: in its encoding); status 0,
                or 2 with a message. FILE may be "-" or left out (standard
                input, as xxd) or a stream (a pipe, <(cmd), a FIFO).
    -s, --offset N   start at byte N (as xxd -s); -N: N bytes before the
                     end of a regular file
    -l, --length N   at most N bytes
                N in decimal or 0x hex, with K, M or G (KiB, MiB, GiB);
                --offset=N works too. For example:
                  gzip -dc disk.img.gz | zeb --dump -s 0x1BE -l 64 -
  --undo        takes back the changes of the last run of zeb that changed
                FILE (--all: of every run), newest first, from \ZEB.JNL or
                --journal FILE: a byte that still holds the value the journal
                gave it gets its old value back; it stops at the first byte
                changed since (by "+" or "-" or another program); --dry-run
                prints "OFFSET NOW NEW" per byte and changes nothing; status
                0 all taken back, 1 stopped early, 2 trouble. What it writes
                is journalled as a run of its own: --undo again takes it back
  --write       overwrites bytes of FILE at OFFSET (as N above) with
                the HEX bytes (two digits each: 4A 00 FF or 4A00FF) or the
                text (as Shift-JIS), each journalled before it is written, as
                the HEX side does; never past the end, never a read-only
                file; status 0, or 2 with a message and nothing written

Keys (terminal key = PC-98 key):
  End = HELP (last page)         PageDown = ROLL UP    PageUp = ROLL DOWN
  Home = HOME/CLR (first page)   Insert = INS          Delete = DEL
  F1 ... F10 = F1 ... F10, also Alt+1 ... Alt+9, Alt+0
  Tab switches between the HEX and the text side, Esc ends zeb.
  Once the first hex digit of a byte is typed, Esc does not cancel it: the
  byte waits for its second digit. "+" and "-" add or subtract one.
  Ctrl-C ends zeb with status 130.

Terminals that draw ambiguous-width characters two columns wide:
  zeb asks the terminal at start-up; TAVZEB_AMBIGUOUS_WIDTH=wide or
  =narrow decides without asking (xterm -cjk_width and the "ambiguous: wide"
  setting of many terminals are the wide kind).

The journal:
  Drive A: is the directory zeb is started in, C: is /; DOS_DRIVE_A ...
  DOS_DRIVE_K set any drive. Each run appends to \ZEB.JNL on drive A: (the
  start directory) a header, the file's name and one record per byte changed
  by an overwrite; "+" and "-" write no record. A file outside drive A: is
  named by the drive that holds it (C:\...). The journal is Shift-JIS text
  with CR LF line ends; to read it on Linux:
    iconv -f CP932 -t UTF-8 ZEB.JNL

Language:
  The screens are English when the messages' locale is English (the first
  set of LC_ALL, LC_MESSAGES, LANG: en, en_US.UTF-8, ...) or LANGUAGE puts
  English first (LANGUAGE=en, read unless the locale is C or POSIX);
  otherwise they are the original Japanese ones. Keys, files and the
  journal are the same in both.

See zeb(1) and tav(1).
)";
}

std::string version_text() { return "zeb 4.50 (tav " TAVZEB_VERSION ")\n"; }

}  // namespace zeb
