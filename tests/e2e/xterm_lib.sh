# Helpers for end-to-end runs of the real binaries in real X terminals
# (xterm, mlterm, rxvt-unicode; GNU screen inside an xterm) on a private
# Xvfb display, for what tmux
# cannot show: tmux always draws East Asian ambiguous-width characters (box
# pieces, "※", "Ⅱ") one column wide, while xterm started with -cjk_width
# draws them two wide, as many Japanese users have their terminals set; and
# each terminal keeps its own cells, which only it can show. Source it from a
# test script; every helper fails the test (exit 1, with the screen on
# stderr) instead of hanging: waits poll with a deadline.
#
#   xt_start [KIND] DIR CMD...  run CMD in DIR in a fresh 80x25 terminal:
#                               an xterm, or with KIND -cjk an xterm that
#                               draws ambiguous-width characters two columns
#                               wide, -mlterm1 / -mlterm2 an mlterm with
#                               -a 1 / -a 2, -urxvt an rxvt-unicode,
#                               -screen / -screen-cjk GNU screen in an
#                               xterm / with cjkwidth on in an xterm
#                               -cjk_width, -st an st (simple terminal)
#                               (XT_OPTIONS: more options for the terminal)
#   xt_stop                     end the terminal and its program
#   xt_keys KEY...              xdotool key names: Up Down Left Right Return
#                               Escape End Home Prior Next Insert Delete
#                               F1..F10 Tab BackSpace ctrl+c
#   xt_key_paced KEY            presses KEY, then waits until the program has
#                               read it and waits for the next key
#   xt_type TEXT                types TEXT (UTF-8) through xdotool (for
#                               other than ASCII in an xterm: XT_STRING)
#   xt_read                     reads the screen into XT_CELLS[1..25]
#   xt_screen                   the screen last read, as 25 lines of text
#   xt_cells TEXT               TEXT in cell form (see below)
#   xt_wait_for TEXT            until TEXT is on the screen
#   xt_settle WHAT FUNC         until FUNC finds no problem on a new read
#   xt_settle_soft WHAT FUNC    the same, but returns 1 after a short time,
#                               the problems in XT_PROBLEMS
#   xt_expect_at N COL TEXT     (in FUNC) TEXT starts at column COL of line N
#   xt_expect_line N TEXT       (in FUNC) line N is TEXT, blanks to column 80
#   xt_expect_cells N COL CELLS (in FUNC) the same as xt_expect_at, CELLS
#                               given in cell form (U+FFFF written out)
#   xt_expect_symbol N COL CH   (in FUNC) a double-byte symbol CH in columns
#                               COL and COL+1: one column wide and a blank, or
#                               one glyph two wide
#   xt_expect_piece_end N COL CH (in FUNC) the double-byte box piece that
#                               ends a frame line in columns COL-1..COL shows
#                               CH at the frame's edge (see the function)
#   xt_expect_screen FILE [NAME] (in FUNC) every cell as in FILE, a screen
#                               saved with xt_save_screen (NAME: its terminal)
#   xt_save_screen FILE         saves the screen last read
#   xt_problem MESSAGE          (in FUNC) notes a problem
#   xt_step NAME                names the step, for the failure message
#   xt_fail MESSAGE             fails the test
#   xt_skip MESSAGE             skips the test (exit status 77)
#   xt_pass                     prints the result and ends the test
#
# The screen is read back cell by cell, each terminal its own way, all bound
# to Ctrl+F12 (which the programs never see):
# - xterm: its print-everything() action, bound by the translations given to
#   xterm, and printerCommand appending to a file. xterm prints each line
#   without attributes and without its trailing blanks, a newline after
#   each line and a form feed after the page; a character two columns wide
#   is followed by U+FFFF, which stands for its second column.
# - mlterm: the key "proto:snapshot" in the private HOME's ~/.mlterm/key;
#   mlterm writes its screen to ~/.mlterm/screen-TIME.snp (see
#   xt_read_mlterm).
# - urxvt: the perl extension tests/e2e/urxvt/tavzeb-dump, loaded with
#   -perl-lib and -pe, writes the rows as urxvt keeps them, U+FFFF after a
#   wide character as xterm prints it.
# - st: its printscreen (Shift+Print) writes the screen to the file given
#   with -o, which st also writes all its program's output to; each line
#   without its trailing blanks, a NUL for a wide character's second column
#   (see xt_read_st).
# xt_read keeps that U+FFFF and pads every line with blanks to 80
# characters: in that "cell form" the Nth character of a line is column N,
# so ${XT_CELLS[n]:col-1:len} is what the columns col.. of line n hold.
# xt_cells turns an expected text into the same form; it measures with the C
# library's wcwidth(), which counts ambiguous-width characters one column:
# for a terminal of the wide kind, compare only texts without them.
#
# Without Xvfb, xterm or xdotool the test is skipped with exit status 77; a
# test of another terminal checks for it with xt_need_mlterm or
# xt_need_urxvt.

set -u
export LC_ALL=C.UTF-8 LANG=C.UTF-8  # characters, not bytes, in ${s:i:n}

XT_TIMEOUT=${XT_TIMEOUT:-15}  # seconds any one wait may take
XT_SOFT_TIMEOUT=${XT_SOFT_TIMEOUT:-1}  # seconds xt_settle_soft may take
XT_STEP="start"
XT_FFFF=$'\uffff'
XT_TMP=""
XT_XVFB_PID=""
XT_XTERM_PID=""
XT_WINDOW=""
XT_CELLS=()
XT_PROBLEMS=()
XT_MODE=""
XT_KIND=""
XT_OPTIONS=()  # more options for the terminal xt_start starts
# Text an xterm sends as typed on Ctrl+F11 (its string() action): one key
# event, where xdotool type would remap a key for each character and a
# terminal may read the event before the new map.
XT_STRING=""
XT_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in Xvfb xterm xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (Debian packages xvfb, xterm, xdotool)"
    exit 77
  fi
done

XT_TMP=$(mktemp -d "${TMPDIR:-/tmp}/xterm-e2e.XXXXXX")
XT_HOME=$XT_TMP/home  # the terminals' HOME, made anew for each

# Ends a process by its id and waits (a short while) for it to go.
xt_end_pid() {
  local pid=$1 i
  [[ -n $pid ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 40; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

xt_cleanup() {
  xt_stop_quietly
  xt_end_pid "$XT_XVFB_PID"
  XT_XVFB_PID=""
  rm -rf "$XT_TMP"
}
trap xt_cleanup EXIT
trap 'exit 1' INT TERM HUP

xt_step() { XT_STEP="$*"; }

xt_fail() {
  {
    echo "FAIL at step: $XT_STEP${XT_MODE:+ ($XT_MODE)}"
    echo "  $*"
    echo "---- screen (last read) ----"
    xt_screen 2>/dev/null | sed 's/^/|/'
    echo "----------------------------"
  } >&2
  exit 1
}

xt_skip() {
  echo "SKIP: $*"
  exit 77
}

# Skips the test unless the fonts the terminals are started with are there
# (urxvt and mlterm, unlike xterm, would pick others whose widths they
# may measure differently).
xt_need_fonts() {
  command -v fc-list >/dev/null 2>&1 || xt_skip "fc-list is not installed (Debian package fontconfig)"
  fc-list 'DejaVu Sans Mono' | grep -q . || xt_skip "the font DejaVu Sans Mono is missing (Debian package fonts-dejavu-core)"
  fc-list 'VL Gothic' | grep -q . || xt_skip "the font VL Gothic is missing (Debian package fonts-vlgothic)"
}

# Skips the test unless mlterm is installed; whether it writes snapshots is
# seen on the first read (XT_NO_READ_SKIPS).
# Takes the screen tests' arguments (/path/to/tav BUILD_DIR) and sets TAV,
# ZEB and PROBE to absolute paths (the programs start in drive A:, so their
# paths must not be relative), failing when one is missing.
xt_programs() {
  local usage="usage: $(basename "$0") /path/to/tav BUILD_DIR"
  [[ $# -ge 2 ]] || xt_fail "$usage"
  TAV=$(realpath -- "$1")
  ZEB=$(realpath -- "$2/zeb")
  PROBE=$(realpath -- "$2/tests/width_probe_driver")
  [[ -x $PROBE ]] || xt_fail "no width_probe_driver at $PROBE"
  [[ -x $TAV ]] || xt_fail "no tav binary at $TAV"
  [[ -x $ZEB ]] || xt_fail "no zeb binary at $ZEB"
}

xt_need_mlterm() {
  command -v mlterm >/dev/null 2>&1 || xt_skip "mlterm is not installed (Debian package mlterm)"
  xt_need_fonts
}

# Skips the test unless urxvt is installed with its perl interpreter.
xt_need_urxvt() {
  command -v urxvt >/dev/null 2>&1 || xt_skip "urxvt is not installed (Debian package rxvt-unicode)"
  urxvt -help 2>&1 | grep -q '^options:.*\bperl\b' ||
    xt_skip "this urxvt is built without perl: its screen cannot be read back"
  perl -e 'exit("\x{4E00}" =~ /\p{East_Asian_Width=Wide}/ ? 0 : 1)' 2>/dev/null ||
    xt_skip "perl lacks the Unicode East_Asian_Width property"
  xt_need_fonts
}

# Skips the test unless GNU screen is installed.
xt_need_screen() {
  command -v screen >/dev/null 2>&1 || xt_skip "GNU screen is not installed (Debian package screen)"
}

# Skips the test unless st and its terminfo entry are installed.
xt_need_st() {
  command -v st >/dev/null 2>&1 || xt_skip "st is not installed (Debian package stterm)"
  infocmp st >/dev/null 2>&1 || xt_skip "st's terminfo entry is missing (Debian package ncurses-term)"
  xt_need_fonts
}

# GNU screen as a user starts it inside the xterm, with nothing of its own
# on the screen (no start-up message, no status line) and a private socket
# directory; it ends with its one window, and a hang-up ends the session
# rather than detaching it, so nothing is left running. Its command key is
# moved from Ctrl+A to Ctrl+] (no test types it). For screen-cjk it counts
# ambiguous-width characters two columns wide (cjkwidth on), as a user of
# an xterm -cjk_width sets it. Inside, a second wrapper writes the process
# id of CMD over the outer one's, for xt_key_paced. Prints the command, one
# word a line.
xt_screen_command() {
  mkdir -p -m 700 "$XT_TMP/screens"
  printf '%s\n' 'startup_message off' 'autodetach off' 'defutf8 on' 'hardstatus off' 'escape ^]]' \
    'vbell off' "cjkwidth $([[ $1 == screen-cjk ]] && echo on || echo off)" >"$XT_TMP/screenrc"
  printf '%s\n' 'echo $$ >"$1/pid.new" && mv "$1/pid.new" "$1/pid"' 'shift' 'exec "$@"' >"$XT_TMP/inside.sh"
  printf '%s\n' env "SCREENDIR=$XT_TMP/screens" screen -q -c "$XT_TMP/screenrc" bash "$XT_TMP/inside.sh" "$XT_TMP"
}

# Set while a test reads a terminal's screen for the first time: a terminal
# that gives back nothing then skips the test instead of failing it (a
# terminal built without the feature the harness reads its screen with).
XT_NO_READ_SKIPS=""
xt_no_read() {  # xt_no_read MESSAGE: fails, or skips under XT_NO_READ_SKIPS
  [[ -n $XT_NO_READ_SKIPS ]] && xt_skip "$*"
  xt_fail "$*"
}

# ITEM... one a line, indented, the first XT_LIST_MAX (60) of them.
xt_list() {
  local max=${XT_LIST_MAX:-60}
  printf '\n  %s' "${@:1:max}"
  (($# > max)) && printf '\n  ... and %d more' $(($# - max))
  return 0
}

xt_pass() {
  echo "PASS: $(basename "$0")"
  exit 0
}

# Polls COMMAND... until it succeeds or the deadline passes.
xt_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + XT_TIMEOUT))
  until "$@"; do
    ((SECONDS < deadline)) || xt_fail "timed out waiting for $what"
    sleep 0.05
  done
}

# The private display: Xvfb picks a free display number itself and writes it
# to the descriptor given with -displayfd once it accepts clients, so tests
# that run at the same time never meet.
xt_start_display() {
  [[ -n $XT_XVFB_PID ]] && return 0
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$XT_TMP/display" >"$XT_TMP/xvfb.log" 2>&1 &
  XT_XVFB_PID=$!
  local deadline=$((SECONDS + XT_TIMEOUT)) number=""
  while :; do
    number=$(head -n 1 "$XT_TMP/display" 2>/dev/null)
    [[ $number =~ ^[0-9]+$ && $(wc -l <"$XT_TMP/display") -ge 1 ]] && break
    kill -0 "$XT_XVFB_PID" 2>/dev/null || xt_fail "Xvfb ended: $(tail -n 5 "$XT_TMP/xvfb.log")"
    ((SECONDS < deadline)) || xt_fail "Xvfb gave no display number"
    sleep 0.05
  done
  export DISPLAY=":$number"
}

# True once the xterm's window has the keyboard focus. There is no window
# manager: the focus is set straight on the window.
xt_has_focus() {
  xt_alive
  [[ $(xdotool getwindowfocus 2>/dev/null) == "$XT_WINDOW" ]] && return 0
  xdotool windowfocus "$XT_WINDOW" >/dev/null 2>&1
  [[ $(xdotool getwindowfocus 2>/dev/null) == "$XT_WINDOW" ]]
}

# Starts a terminal of exactly 80 x 25 running CMD in DIR: an xterm; with
# -cjk an xterm started with -cjk_width; with -mlterm1 or -mlterm2 an mlterm
# started with -a 1 or -a 2 (East Asian ambiguous-width characters one or
# two columns wide); with -urxvt an rxvt-unicode; with -screen or
# -screen-cjk GNU screen running CMD inside an xterm (xt_screen_command). A
# wrapper inside the terminal writes the window's id (each of them exports
# it as WINDOWID), the process id of CMD and the terminal's size before it
# becomes CMD. Each terminal runs with a private HOME: no user's resources
# or key bindings.
xt_start() {
  local kind=xterm
  case ${1:-} in
    -cjk) kind=xterm-cjk ;;
    -mlterm1 | -mlterm2) kind=${1#-} ;;
    -urxvt) kind=urxvt ;;
    -screen | -screen-cjk) kind=${1#-} ;;
    -st) kind=st ;;
  esac
  [[ $kind == xterm ]] || shift
  XT_KIND=$kind
  case $kind in
    xterm) XT_MODE="xterm" ;;
    xterm-cjk) XT_MODE="xterm -cjk_width" ;;
    mlterm1) XT_MODE="mlterm -a 1" ;;
    mlterm2) XT_MODE="mlterm -a 2" ;;
    urxvt) XT_MODE="urxvt" ;;
    screen) XT_MODE="GNU screen in an xterm" ;;
    screen-cjk) XT_MODE="GNU screen with cjkwidth on in an xterm -cjk_width" ;;
    st) XT_MODE="st" ;;
  esac
  local dir=$1
  shift
  xt_stop_quietly
  xt_start_display
  rm -f "$XT_TMP/window" "$XT_TMP/pid" "$XT_TMP/size" "$XT_TMP/print.out" "$XT_TMP/dump" "$XT_TMP/st.io"
  rm -rf "$XT_HOME"
  mkdir -p "$XT_HOME/.mlterm"
  cat >"$XT_TMP/wrapper.sh" <<'EOF'
out=$1
shift
stty size >"$out/size.new" && mv "$out/size.new" "$out/size"
echo $$ >"$out/pid"
echo "$WINDOWID" >"$out/window.new" && mv "$out/window.new" "$out/window"
exec "$@"
EOF
  # DejaVu Sans Mono for the one-column characters (ambiguous-width ones
  # included, as a narrow terminal measures them), VL Gothic for characters
  # two columns wide: kana, kanji and, in the wide kind, the ambiguous ones.
  # Without the fonts xterm falls back on others; the cells read back are the
  # same, only a screenshot would look worse.
  local terminal=()
  local inside=()
  case $kind in
    xterm | xterm-cjk | screen | screen-cjk)
      terminal=(xterm -geometry 80x25 -u8 -sl 0 +sb
        -fa 'DejaVu Sans Mono' -fd 'VL Gothic' -fs 11
        -xrm 'XTerm*printAttributes: 0'
        -xrm 'XTerm*printerExtent: true'
        -xrm "XTerm*printerCommand: cat >>'$XT_TMP/print.out'"
        -xrm "XTerm*vt100.translations: #override Ctrl<Key>F12: print-everything(noAttrs,NewLine,FormFeed)${XT_STRING:+\\n Ctrl<Key>F11: string(\"$XT_STRING\")}")
      [[ $kind == xterm-cjk || $kind == screen-cjk ]] && terminal+=(-cjk_width)
      [[ $kind == screen* ]] && mapfile -t inside < <(xt_screen_command "$kind")
      ;;
    mlterm1 | mlterm2)
      # Ctrl+F12 has mlterm write a snapshot of its screen (see xt_read); no
      # backlog, so that the snapshot holds the screen alone.
      printf '%s\n' 'Control+F12="proto:snapshot screen UTF-8"' >"$XT_HOME/.mlterm/key"
      printf '%s\n' 'DEFAULT=DejaVu Sans Mono' 'ISO10646_UCS4_1_FULLWIDTH=VL Gothic' \
        >"$XT_HOME/.mlterm/aafont"
      terminal=(mlterm -g 80x25 -l 0 -a "${kind#mlterm}" -E UTF-8 --type=xft
        --fontsize=11 --sb=false)
      ;;
    urxvt)
      # Ctrl+F12 runs the extension tests/e2e/urxvt/tavzeb-dump (see xt_read).
      terminal=(urxvt -geometry 80x25 -sl 0 +sb
        -fn 'xft:DejaVu Sans Mono:size=11,xft:VL Gothic:size=11'
        -perl-lib "$XT_LIB_DIR/urxvt" -pe tavzeb-dump
        -keysym.C-F12 'tavzeb-dump:dump')
      ;;
    st)
      # TERM=st-256color, st's own; its screen is read with Shift+Print (see xt_read).
      terminal=(st -g 80x25 -f 'DejaVu Sans Mono:size=11' -o "$XT_TMP/st.io")
      ;;
  esac
  terminal+=("${XT_OPTIONS[@]}")
  (
    cd "$dir" || exit 1
    export HOME=$XT_HOME TAVZEB_TEST_DUMP="$XT_TMP/dump"
    exec "${terminal[@]}" -e bash "$XT_TMP/wrapper.sh" "$XT_TMP" "${inside[@]}" "$@"
  ) >"$XT_TMP/terminal.log" 2>&1 &
  XT_XTERM_PID=$!
  local deadline=$((SECONDS + XT_TIMEOUT))
  until [[ -s $XT_TMP/window ]]; do
    kill -0 "$XT_XTERM_PID" 2>/dev/null || xt_fail "$XT_MODE ended: $(tail -n 5 "$XT_TMP/terminal.log")"
    ((SECONDS < deadline)) || xt_fail "$XT_MODE started no program"
    sleep 0.05
  done
  XT_WINDOW=$(<"$XT_TMP/window")
  [[ $(<"$XT_TMP/size") == "25 80" ]] || xt_fail "the terminal is $(<"$XT_TMP/size") (rows columns), not 25 80"
  xt_until "the focus on the terminal" xt_has_focus
}

# The terminal ends when its program does; a wait on it would only time out.
xt_alive() {
  kill -0 "$XT_XTERM_PID" 2>/dev/null ||
    xt_fail "$XT_MODE has ended (its program ended or could not start): $(tail -n 5 "$XT_TMP/terminal.log")"
}

xt_stop_quietly() {
  if [[ -n $XT_XTERM_PID ]]; then
    xt_end_pid "$XT_XTERM_PID"
    # The terminal hangs up its program as it goes; one that stays is ended too.
    [[ -s $XT_TMP/pid ]] && xt_end_pid "$(<"$XT_TMP/pid")"
  fi
  XT_XTERM_PID=""
  XT_WINDOW=""
}

xt_stop() { xt_stop_quietly; }

xt_keys() { xdotool key --delay 20 "$@" || xt_fail "xdotool key $*"; }

# The characters the program has read so far (from the terminal and files).
xt_read_count() { sed -n 's/^rchar: //p' "/proc/$1/io" 2>/dev/null; }

# True while the process waits in poll, ppoll, select or epoll (for a key):
# by its system call, or where that may not be read (a stricter ptrace
# policy) by its wait channel, or at least by its state.
xt_waits_for_input() {
  local call wchan state
  if read -r call _ <"/proc/$1/syscall" 2>/dev/null && [[ $call =~ ^[0-9]+$ ]]; then
    [[ $call == 7 || $call == 271 || $call == 23 || $call == 270 || $call == 232 || $call == 281 ]]
    return
  fi
  wchan=$(<"/proc/$1/wchan") 2>/dev/null
  if [[ -n $wchan && $wchan != 0 ]]; then
    [[ $wchan == *poll* || $wchan == *select* ]]
    return
  fi
  read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null && [[ $state == S ]]
}

# Presses KEY and waits until the program (the CMD given to xt_start) has
# read it and waits for input again. A program that drops keys typed ahead
# (the menus and the selector do) then sees every key: the key's effect need
# not show on the screen, as a bar moving does not in the cells read back.
xt_key_paced() {
  local pid before after
  pid=$(<"$XT_TMP/pid")
  before=$(xt_read_count "$pid")
  [[ -n $before ]] || xt_fail "cannot read /proc/$pid/io: no paced keys"
  xt_keys "$1"
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    after=$(xt_read_count "$pid")
    [[ -n $after ]] || xt_alive
    ((${after:-0} > before)) && xt_waits_for_input "$pid" && return 0
    ((SECONDS < deadline)) || xt_fail "the program did not read the key $1"
    sleep 0.02
  done
}
xt_type() { xdotool type --delay 20 -- "$1" || xt_fail "xdotool type $1"; }

# Has the terminal show its screen (Ctrl+F12) and reads it into
# XT_CELLS[1..25], in cell form.
xt_read() {
  xt_alive
  local lines=()
  case $XT_KIND in
    xterm | xterm-cjk) xt_read_xterm ;;
    mlterm1 | mlterm2) xt_read_mlterm ;;
    urxvt) xt_read_urxvt ;;
    screen | screen-cjk) xt_read_xterm ;;
    st) xt_read_st ;;
  esac
  XT_CELLS=("")
  local n line
  for ((n = 0; n < 25; n++)); do
    line=${lines[n]:-}
    ((${#line} <= 80)) || xt_fail "line $((n + 1)) of the screen read back holds ${#line} columns"
    while ((${#line} < 80)); do line+=" "; done
    XT_CELLS+=("$line")
  done
}

# xterm prints the page (print-everything) at the end of print.out.
xt_read_xterm() {
  local file=$XT_TMP/print.out before after=0
  before=$(stat -c %s "$file" 2>/dev/null || echo 0)
  xdotool key --clearmodifiers ctrl+F12 || xt_fail "xdotool could not press Ctrl+F12"
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    after=$(stat -c %s "$file" 2>/dev/null || echo 0)
    if ((after > before)) && [[ $(tail -c 1 "$file" | od -An -tx1) == " 0c" ]]; then
      break
    fi
    ((SECONDS < deadline)) || xt_no_read "xterm printed no page (print-everything)"
    sleep 0.02
  done
  mapfile -t lines < <(tail -c +$((before + 1)) "$file" | head -c $((after - before - 1)))
  ((${#lines[@]} == 25)) || xt_fail "the print holds ${#lines[@]} lines, not 25"
}

# mlterm writes its snapshot to a new file ~/.mlterm/screen-TIME.snp: the
# screen's rows as UTF-8 text, each without its trailing blanks, the empty
# rows at the bottom left out, no mark for a wide character's second column.
# The file is complete once mlterm no longer holds it open. The cells are
# rebuilt from the characters' East Asian widths, ambiguous ones as many
# columns as -a gave.
xt_read_mlterm() {
  local dir=$XT_HOME/.mlterm file="" fd held
  rm -f "$dir"/*.snp
  xdotool key --clearmodifiers ctrl+F12 || xt_fail "xdotool could not press Ctrl+F12"
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    file=$(find "$dir" -maxdepth 1 -name '*.snp' -print -quit)
    if [[ -n $file ]]; then
      held=""
      for fd in /proc/"$XT_XTERM_PID"/fd/*; do
        [[ $(readlink "$fd" 2>/dev/null) == "$file" ]] && held=1
      done
      [[ -z $held ]] && break
    fi
    ((SECONDS < deadline)) || xt_no_read "mlterm wrote no snapshot of its screen (proto:snapshot) to $dir"
    sleep 0.02
  done
  mapfile -t lines < <(xt_cells_of_text "${XT_KIND#mlterm}" <"$file")
  ((${#lines[@]} <= 25)) || xt_fail "the snapshot holds ${#lines[@]} lines, not 25"
}

# The urxvt extension writes the rows in its cell form (a wide character's
# second column is U+FFFF) to a new file and renames it to TAVZEB_TEST_DUMP.
# A tab's cells come back as the tab and U+FFFFs: they are blanks.
xt_read_urxvt() {
  local file=$XT_TMP/dump
  rm -f "$file"
  xdotool key --clearmodifiers ctrl+F12 || xt_fail "xdotool could not press Ctrl+F12"
  local deadline=$((SECONDS + XT_TIMEOUT))
  until [[ -f $file ]]; do
    ((SECONDS < deadline)) || xt_no_read "urxvt wrote no dump of its screen (perl extension tavzeb-dump)"
    sleep 0.02
  done
  mapfile -t lines < <(perl -X -CSD -pe 's/\t(\x{FFFF}*)/" " x (1 + length $1)/ge' "$file")
  ((${#lines[@]} == 25)) || xt_fail "the dump holds ${#lines[@]} lines, not 25"
}

# st's printscreen appends the 25 lines to the file of -o, after the output
# written so far (read once the program waits for a key, nothing else comes
# in between); a NUL stands for a wide character's second column.
xt_read_st() {
  local file=$XT_TMP/st.io before after=0
  before=$(stat -c %s "$file" 2>/dev/null || echo 0)
  xdotool key --clearmodifiers shift+Print || xt_fail "xdotool could not press Shift+Print"
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    after=$(stat -c %s "$file" 2>/dev/null || echo 0)
    ((after > before)) && (($(tail -c +$((before + 1)) "$file" | tr -cd '\n' | wc -c) >= 25)) && break
    ((SECONDS < deadline)) || xt_no_read "st wrote no screen (printscreen) to $file"
    sleep 0.02
  done
  mapfile -t lines < <(tail -c +$((before + 1)) "$file" | perl -X -CSD -pe 's/\0/\x{FFFF}/g' | head -n 25)
  ((${#lines[@]} == 25)) || xt_fail "the print holds ${#lines[@]} lines, not 25"
}

# Text on stdin in cell form: each character two columns wide (East Asian
# Wide or Fullwidth, or Ambiguous when AMBIGUOUS is 2) followed by U+FFFF.
xt_cells_of_text() {
  perl -X -CSD -ne '
    BEGIN { $ambiguous = shift @ARGV }
    chomp;
    for my $c (split //) {
      print $c;
      print "\x{FFFF}" if $c =~ /\p{East_Asian_Width=Wide}|\p{East_Asian_Width=Fullwidth}/
        || ($ambiguous == 2 && $c =~ /\p{East_Asian_Width=Ambiguous}/);
    }
    print "\n";' "$1"
}

# The screen last read, as text: the U+FFFF of each wide character dropped.
xt_screen() {
  local n
  for ((n = 1; n < ${#XT_CELLS[@]}; n++)); do
    printf '%s\n' "${XT_CELLS[n]//"$XT_FFFF"/}"
  done
}

# TEXT as the cells it fills: each two-column character followed by U+FFFF.
xt_cells() {
  local text=$1 i c out=""
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    out+=$c
    if [[ ! ($c == [[:print:]] && $(printf '%d' "'$c") -lt 128) ]] &&
      [[ $(printf '%s' "$c" | wc -L) == 2 ]]; then
      out+=$XT_FFFF
    fi
  done
  printf '%s' "$out"
}

xt_has_text() { xt_read && xt_screen | grep -qF -- "$1"; }
xt_wait_for() { xt_until "\"$1\" on the screen" xt_has_text "$1"; }

xt_problem() { XT_PROBLEMS+=("$*"); }

# Notes a problem unless the columns COL.. of line N hold TEXT.
xt_expect_at() {
  local n=$1 col=$2 text=$3 cells got
  cells=$(xt_cells "$text")
  got=${XT_CELLS[n]:col-1:${#cells}}
  [[ $got == "$cells" ]] ||
    xt_problem "line $n column $col: expected [$text], found [${got//"$XT_FFFF"/<w>}]"
}

xt_expect_cells() {
  local n=$1 col=$2 cells=$3 got
  got=${XT_CELLS[n]:col-1:${#cells}}
  [[ $got == "$cells" ]] ||
    xt_problem "line $n column $col: expected [${cells//"$XT_FFFF"/}], found [${got//"$XT_FFFF"/<w>}]"
}

xt_expect_symbol() {
  local n=$1 col=$2 ch=$3 got
  got=${XT_CELLS[n]:col-1:2}
  [[ $got == "$ch " || $got == "$ch$XT_FFFF" ]] ||
    xt_problem "line $n column $col: expected the symbol [$ch] in two columns, found [${got//"$XT_FFFF"/<w>}]"
}

# The last piece of a frame line fills columns COL-1 and COL. Accepted: CH in
# column COL (a narrow terminal, the frame closed at its edge); CH in COL-1
# and U+FFFF in COL (one glyph two columns wide); and, for the vertical side
# only, CH in COL-1 and a blank in COL, as the pieces are drawn today in a
# narrow terminal (each vertical piece as its line and a blank), the same as
# the tmux tests accept.
xt_expect_piece_end() {
  local n=$1 col=$2 ch=$3 got
  got=${XT_CELLS[n]:col-2:2}
  [[ ${got:1:1} == "$ch" || $got == "$ch$XT_FFFF" || ($ch == "│" && $got == "$ch ") ]] ||
    xt_problem "line $n: expected the frame's edge [$ch] ending at column $col, found [${got//"$XT_FFFF"/<w>}] in columns $((col - 1))-$col"
}

# Notes a problem unless line N is TEXT followed by blanks up to column 80.
xt_expect_line() {
  local n=$1 text=$2 cells
  cells=$(xt_cells "$text")
  while ((${#cells} < 80)); do cells+=" "; done
  [[ ${XT_CELLS[n]} == "$cells" ]] ||
    xt_problem "line $n: expected [$text], found [$(xt_screen | sed -n "${n}p" | sed 's/ *$//')]"
}

# Reads the screen anew until FUNC notes no problem; fails at the deadline
# with the problems of the last read.
xt_settle() {
  local what=$1 func=$2
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    xt_read
    XT_PROBLEMS=()
    "$func"
    ((${#XT_PROBLEMS[@]} == 0)) && return 0
    ((SECONDS < deadline)) || xt_fail "$what:$(printf '\n  %s' "${XT_PROBLEMS[@]}")"
    sleep 0.1
  done
}

# Like xt_settle, but gives up after XT_SOFT_TIMEOUT seconds and returns 1,
# the problems of the last read left in XT_PROBLEMS.
xt_settle_soft() {
  local func=$2
  local deadline=$((SECONDS + XT_SOFT_TIMEOUT))
  while :; do
    xt_read
    XT_PROBLEMS=()
    "$func"
    ((${#XT_PROBLEMS[@]} == 0)) && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Saves the screen last read, in cell form, one line a row.
xt_save_screen() { printf '%s\n' "${XT_CELLS[@]:1}" >"$1"; }

# Notes a problem for every line whose cells differ from those of FILE,
# with the columns that differ and what they hold in each; NAME names the
# terminal that drew FILE. A cell U+FFFE in FILE matches any cell.
XT_ANY=$'\ufffe'
xt_expect_screen() {
  local file=$1 name=${2:-the reference} expected=() n i first last want got
  mapfile -t expected <"$file"
  for ((n = 1; n <= 25; n++)); do
    want=${expected[n - 1]}
    got=${XT_CELLS[n]}
    [[ $got == "$want" ]] && continue
    if [[ $want == *"$XT_ANY"* ]]; then
      local any=$want
      for ((i = 0; i < 80; i++)); do
        [[ ${any:i:1} == "$XT_ANY" ]] && any=${any:0:i}${got:i:1}${any:i+1}
      done
      [[ $got == "$any" ]] && continue
      want=${want//"$XT_ANY"/"?"}  # shown as "?": any cell would do there
    fi
    first=0
    while ((first < 79)) && [[ ${want:first:1} == "${got:first:1}" ]]; do ((first += 1)); done
    last=79
    while ((last > first)) && [[ ${want:last:1} == "${got:last:1}" ]]; do ((last -= 1)); done
    want=${want:first:last-first+1}
    got=${got:first:last-first+1}
    xt_problem "line $n columns $((first + 1))-$((last + 1)): $name has [${want//"$XT_FFFF"/<w>}], $XT_MODE [${got//"$XT_FFFF"/<w>}]"
  done
}
