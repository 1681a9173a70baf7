# Helpers for end-to-end runs of the real binaries in a real xterm on a
# private Xvfb display, for what tmux cannot show: tmux always draws East
# Asian ambiguous-width characters (box pieces, "※", "Ⅱ") one column wide,
# while xterm started with -cjk_width draws them two wide, as many Japanese
# users have their terminals set. Source it from a test script; every helper
# fails the test (exit 1, with the screen on stderr) instead of hanging:
# waits poll with a deadline.
#
#   xt_start [-cjk] DIR CMD...  run CMD in DIR in a fresh 80x25 xterm; with
#                               -cjk the xterm draws ambiguous-width
#                               characters two columns wide
#   xt_stop                     end the xterm and its program
#   xt_keys KEY...              xdotool key names: Up Down Left Right Return
#                               Escape End Home Prior Next Insert Delete
#                               F1..F10 Tab BackSpace ctrl+c
#   xt_type TEXT                types TEXT (UTF-8) through xdotool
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
#   xt_problem MESSAGE          (in FUNC) notes a problem
#   xt_step NAME                names the step, for the failure message
#   xt_fail MESSAGE             fails the test
#   xt_pass                     prints the result and ends the test
#
# The screen is read back with xterm's print-everything() action, bound to
# Ctrl+F12 by the translations given to xterm, and printerCommand appending
# to a file. xterm prints each line without attributes and without its
# trailing blanks, a newline after each line and a form feed after the page;
# a character two columns wide is followed by U+FFFF, which stands for its
# second column. xt_read keeps that U+FFFF and pads every line with blanks to
# 80 characters: in that "cell form" the Nth character of a line is column N,
# so ${XT_CELLS[n]:col-1:len} is what the columns col.. of line n hold.
# xt_cells turns an expected text into the same form; it measures with the C
# library's wcwidth(), which counts ambiguous-width characters one column:
# for an xterm started with -cjk_width, compare only texts without them.
#
# Without Xvfb, xterm or xdotool the test is skipped with exit status 77.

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

for tool in Xvfb xterm xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (Debian packages xvfb, xterm, xdotool)"
    exit 77
  fi
done

XT_TMP=$(mktemp -d "${TMPDIR:-/tmp}/xterm-e2e.XXXXXX")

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

# Starts an xterm of exactly 80 x 25 running CMD in DIR. A wrapper inside the
# xterm writes the window's id (xterm exports it as WINDOWID), the process id
# of CMD and the terminal's size before it becomes CMD.
xt_start() {
  local cjk=()
  XT_MODE="xterm"
  if [[ ${1:-} == -cjk ]]; then
    cjk=(-cjk_width)
    XT_MODE="xterm -cjk_width"
    shift
  fi
  local dir=$1
  shift
  xt_stop_quietly
  xt_start_display
  rm -f "$XT_TMP/window" "$XT_TMP/pid" "$XT_TMP/size" "$XT_TMP/print.out"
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
  # two columns wide: kana, kanji and, with -cjk_width, the ambiguous ones.
  # Without the fonts xterm falls back on others; the cells read back are the
  # same, only a screenshot would look worse.
  (
    cd "$dir" || exit 1
    exec xterm "${cjk[@]}" -geometry 80x25 -u8 -sl 0 +sb \
      -fa 'DejaVu Sans Mono' -fd 'VL Gothic' -fs 11 \
      -xrm 'XTerm*printAttributes: 0' \
      -xrm 'XTerm*printerExtent: true' \
      -xrm "XTerm*printerCommand: cat >>'$XT_TMP/print.out'" \
      -xrm 'XTerm*vt100.translations: #override Ctrl<Key>F12: print-everything(noAttrs,NewLine,FormFeed)' \
      -e bash "$XT_TMP/wrapper.sh" "$XT_TMP" "$@"
  ) >"$XT_TMP/xterm.log" 2>&1 &
  XT_XTERM_PID=$!
  local deadline=$((SECONDS + XT_TIMEOUT))
  until [[ -s $XT_TMP/window ]]; do
    kill -0 "$XT_XTERM_PID" 2>/dev/null || xt_fail "xterm ended: $(tail -n 5 "$XT_TMP/xterm.log")"
    ((SECONDS < deadline)) || xt_fail "xterm started no program"
    sleep 0.05
  done
  XT_WINDOW=$(<"$XT_TMP/window")
  [[ $(<"$XT_TMP/size") == "25 80" ]] || xt_fail "the terminal is $(<"$XT_TMP/size") (rows columns), not 25 80"
  xt_until "the focus on the xterm" xt_has_focus
}

# The xterm ends when its program does; a wait on it would only time out.
xt_alive() {
  kill -0 "$XT_XTERM_PID" 2>/dev/null ||
    xt_fail "the xterm has ended (its program ended or could not start): $(tail -n 5 "$XT_TMP/xterm.log")"
}

xt_stop_quietly() {
  if [[ -n $XT_XTERM_PID ]]; then
    xt_end_pid "$XT_XTERM_PID"
    # xterm hangs up its program as it goes; one that stays is ended too.
    [[ -s $XT_TMP/pid ]] && xt_end_pid "$(<"$XT_TMP/pid")"
  fi
  XT_XTERM_PID=""
  XT_WINDOW=""
}

xt_stop() { xt_stop_quietly; }

xt_keys() { xdotool key --delay 20 "$@" || xt_fail "xdotool key $*"; }
xt_type() { xdotool type --delay 20 -- "$1" || xt_fail "xdotool type $1"; }

# Has xterm print the screen, and reads the new page into XT_CELLS[1..25].
xt_read() {
  local file=$XT_TMP/print.out before after=0
  xt_alive
  before=$(stat -c %s "$file" 2>/dev/null || echo 0)
  xdotool key --clearmodifiers ctrl+F12 || xt_fail "xdotool could not press Ctrl+F12"
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    after=$(stat -c %s "$file" 2>/dev/null || echo 0)
    if ((after > before)) && [[ $(tail -c 1 "$file" | od -An -tx1) == " 0c" ]]; then
      break
    fi
    ((SECONDS < deadline)) || xt_fail "xterm printed no page (print-everything)"
    sleep 0.02
  done
  local lines=()
  mapfile -t lines < <(tail -c +$((before + 1)) "$file" | head -c $((after - before - 1)))
  ((${#lines[@]} == 25)) || xt_fail "the print holds ${#lines[@]} lines, not 25"
  XT_CELLS=("")
  local n line
  for ((n = 0; n < 25; n++)); do
    line=${lines[n]}
    ((${#line} <= 80)) || xt_fail "line $((n + 1)) of the print holds ${#line} columns"
    while ((${#line} < 80)); do line+=" "; done
    XT_CELLS+=("$line")
  done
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
