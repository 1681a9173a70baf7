# Helpers for end-to-end runs of the real binaries in a private tmux server.
# Source it from a test script; every helper fails the test (exit 1, with the
# pane's screen on stderr) instead of hanging: waits poll with a deadline.
#
#   e2e_start DIR CMD...      run CMD in DIR in a fresh 80x25 pane
#   e2e_keys KEY...           tmux key names: Up Down Left Right Enter Escape
#                             End Home PageUp PageDown IC DC F1..F10 BSpace C-c
#   e2e_type TEXT             types TEXT literally (UTF-8 as typed by an IME)
#   e2e_screen                the pane as 25 lines of text
#   e2e_line N                line N (from 1), trailing blanks removed
#   e2e_highlight N           the first reverse-video run on line N
#   e2e_wait_for TEXT         until TEXT is on the screen
#   e2e_wait_gone TEXT        until TEXT is no longer on the screen
#   e2e_wait_highlight N TEXT until the reverse run on line N is TEXT
#   e2e_wait_file FILE        until FILE exists
#   e2e_tav_choose_files      tav's selector: A.BIN, then B.BIN
#   e2e_tav_quit_clean        quit tav, status 0, terminal as before
#   e2e_until WHAT CMD...     until CMD succeeds (CMD is run anew each time,
#                             so no "$(...)" in its words: use e2e_until_eq)
#   e2e_until_eq WHAT V CMD.. until the output of CMD is V
#   e2e_expect_bytes FILE B   FILE holds exactly B (printf %b escapes)
#   e2e_pane FORMAT           a tmux format of the pane (#{alternate_on} ...)
#   e2e_step NAME             names the step, for the failure message
#   e2e_fail MESSAGE          fails the test
#   e2e_pass                  prints the result and ends the test
#
# Without tmux the test is skipped with exit status 77.

set -u
unset TMUX  # the private server is used even when the tests run inside tmux

E2E_TIMEOUT=${E2E_TIMEOUT:-15}  # seconds any one wait may take
E2E_SOCKET="e2e-$$-${RANDOM}"
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
E2E_STEP="start"

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

E2E_SOCKET_PATH=""

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1
  [[ -n $E2E_SOCKET_PATH ]] && rm -f "$E2E_SOCKET_PATH"
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

# Names the step that follows, for the failure message.
e2e_step() { E2E_STEP="$*"; }

e2e_fail() {
  {
    echo "FAIL at step: $E2E_STEP"
    echo "  $*"
    echo "---- screen ----"
    e2e_screen 2>&1 | sed 's/^/|/'
    echo "----------------"
  } >&2
  exit 1
}

e2e_pass() {
  echo "PASS: $(basename "$0")"
  exit 0
}

# Starts a private server with one window of exactly 80 x 25 running CMD in DIR.
e2e_start() {
  local dir=$1
  shift
  local cmd
  printf -v cmd '%q ' "$@"
  # No status line, so the pane is the whole 80 x 25 window; no Esc delay in
  # tmux; the pane stays after its command ends, so its state can be checked.
  e2e_tmux start-server \; set -g status off \; set -g escape-time 0 \; \
    set -g remain-on-exit on \; set -g exit-empty off \; \
    new-session -d -s e2e -x 80 -y 25 -c "$dir" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 "exec $cmd" ||
    e2e_fail "tmux could not start"
  E2E_SOCKET_PATH=$(e2e_pane '#{socket_path}')
  local size
  size=$(e2e_pane '#{pane_width}x#{pane_height}')
  [[ $size == 80x25 ]] || e2e_fail "pane is $size, not 80x25"
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@" || e2e_fail "send-keys $*"; }
e2e_type() { e2e_tmux send-keys -t e2e -l "$1" || e2e_fail "send-keys -l $1"; }
e2e_pane() { e2e_tmux display-message -p -t e2e "$1"; }
e2e_screen() { e2e_tmux capture-pane -p -t e2e; }

e2e_line() {
  local line
  line=$(e2e_screen | sed -n "${1}p")
  printf '%s\n' "${line%"${line##*[! ]}"}"
}

e2e_highlight() {
  local esc=$'\e' line run
  line=$(e2e_tmux capture-pane -p -e -t e2e | sed -n "${1}p")
  run=${line#*"${esc}[7m"}
  [[ $run == "$line" ]] && return 0  # nothing in reverse
  printf '%s\n' "${run%%"${esc}["*}"
}

# Polls COMMAND... until it succeeds or the deadline passes.
e2e_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until "$@"; do
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for $what"
    sleep 0.05
  done
}

# True once process PID has a handler of its own for signal number SIG (the
# SigCgt mask of /proc/PID/status): a signal sent then meets the program's
# handler, not the signal's default action.
e2e_catches() {
  local pid=$1 sig=$2 mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  [[ -n $mask ]] && (((16#$mask >> (sig - 1)) & 1))
}

# Polls until the output of COMMAND... (run anew each time) equals EXPECTED.
#   e2e_until_eq WHAT EXPECTED COMMAND...
e2e_until_eq() {
  local what=$1 expected=$2
  shift 2
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [[ $("$@") == "$expected" ]]; do
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for $what (now: $("$@"))"
    sleep 0.05
  done
}

e2e_has_highlight() { [[ -n $(e2e_highlight "$1") ]]; }
highlight_has() { [[ $(e2e_highlight "$1") == *"$2"* ]]; }

# In tav's file selector: A.BIN as the master, B.BIN (the next entry) as the
# transaction file. The selector flushes before each read, so each key
# waits for its effect.
e2e_tav_choose_files() {
  e2e_wait_for "入力ファイル名を選んで下さい"
  e2e_wait_for "A.BIN"
  e2e_keys Enter
  e2e_wait_for "対象ファイル名を選んで下さい"
  e2e_wait_for "B.BIN"
  e2e_keys Down
  e2e_until "B.BIN highlighted" highlight_has 6 "B.BIN"
  e2e_keys Enter
}

# Quits tav from its main menu by the confirmation, then checks that it ended
# with status 0 and gave the terminal back as it was (the pane's script
# writes "E2E-DONE status=N" and the stty snapshots).
e2e_tav_quit_clean() {
  e2e_keys Escape
  e2e_wait_for "ＴＡＶを終了しますか？"
  e2e_keys Right
  e2e_wait_highlight 22 "は　い"
  e2e_keys Enter
  e2e_wait_for "E2E-DONE status=0"
  [[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "still on the alternate screen"
  [[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "the cursor is still hidden"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
    e2e_fail "terminal modes changed: $(diff "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" | tr '\n' ' ')"
}
e2e_has_text() { e2e_screen | grep -qF -- "$1"; }
e2e_lacks_text() { ! e2e_has_text "$1"; }
e2e_highlight_is() { [[ $(e2e_highlight "$1") == "$2" ]]; }

e2e_wait_for() { e2e_until "\"$1\" on the screen" e2e_has_text "$1"; }
e2e_wait_gone() { e2e_until "\"$1\" to leave the screen" e2e_lacks_text "$1"; }
e2e_wait_highlight() { e2e_until "\"$2\" highlighted on line $1" e2e_highlight_is "$1" "$2"; }

# Types KEY until line N's highlight is TEXT. For screens that flush pending
# keys before each read: a key that arrives just after the screen showed its
# answer to the key before, but before the flush, is dropped. KEY is typed
# again only while the highlight stays where it was, 2 s after the last try;
# a highlight that moved elsewhere fails at once.
e2e_key_until_highlight() {
  local key=$1 n=$2 text=$3 before now tries wait
  before=$(e2e_highlight "$n")
  for ((tries = 0; tries < E2E_TIMEOUT / 2; ++tries)); do
    e2e_keys "$key"
    for ((wait = 0; wait < 40; ++wait)); do
      now=$(e2e_highlight "$n")
      [[ $now == "$text" ]] && return 0
      [[ -z $now || $now == "$before" ]] || e2e_fail "$key highlighted \"$now\" on line $n, not \"$text\""
      sleep 0.05
    done
  done
  e2e_fail "timed out waiting for \"$text\" highlighted on line $n after $key (now: $(e2e_highlight "$n"))"
}
e2e_wait_file() { e2e_until "file $1" test -e "$1"; }

# Fails unless FILE holds exactly BYTES, written with backslash escapes
# (\\ \r \n \xHH) as printf %b reads them.
e2e_expect_bytes() {
  local file=$1 bytes=$2
  printf '%b' "$bytes" >"$E2E_TMP/expected.bin"
  cmp -s "$file" "$E2E_TMP/expected.bin" ||
    e2e_fail "$file differs: got [$(od -An -c "$file" | tr -s ' ')], expected [$(od -An -c "$E2E_TMP/expected.bin" | tr -s ' ')]"
}
