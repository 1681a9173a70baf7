# SIGTERM, SIGKILL and SIGHUP at the moments where most is at stake: during a
# compare walk with journal records written, during a long search, and while
# a nested shell runs. Each time the program ends with 128 + the signal, the
# terminal's modes are as before and the alternate screen is left, every
# journal record written so far is in the file, and no data file changed.
#
# Usage: bash test_signals.sh /path/to/tav /path/to/build-dir
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_signals.sh /path/to/tav /path/to/build-dir}
ZEB=${2:?usage: test_signals.sh /path/to/tav /path/to/build-dir}/zeb
[[ -x $TAV && -x $ZEB ]] || e2e_fail "no tav or zeb binary"

# Runs "$@" in the pane between two snapshots of the terminal's modes.
runner() {
  cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
unset COMSPEC ENV
export PS1='E2E-SH> '
stty -a >"$E2E_TMP/stty.before"
"\$@"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE"
exec sleep 600
EOF
}

# The pid of the program the pane's shell runs.
program_pid() { pgrep -P "$(e2e_pane '#{pane_pid}')" | head -1; }

# Sends a signal to the program and checks how it ended.
signal_and_check() {
  local sig=$1 status=$2 pid
  pid=$(program_pid)
  [[ -n $pid ]] || e2e_fail "no program running"
  kill -"$sig" "$pid"
  e2e_wait_for "E2E-DONE"
  [[ $(cat "$E2E_TMP/status") == "$status" ]] || e2e_fail "status $(cat "$E2E_TMP/status"), not $status"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes changed"
  [[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "the alternate screen is still on"
  [[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "the cursor is hidden"
}

# Starts tav in the pane, opens the normal compare on A.BIN and B.BIN and
# presses the start key.
start_normal_walk() {
  e2e_start "$dir" bash "$E2E_TMP/run.sh" "$TAV"
  e2e_wait_highlight 22 "通　常"
  e2e_keys Enter
  e2e_tav_choose_files
  e2e_wait_for "何かキーを押すとコンペアを開始します。"
  e2e_keys s
}

fresh_server() {
  e2e_tmux kill-server 2>/dev/null
  E2E_SOCKET="$E2E_SOCKET-x"
}

dir="$E2E_TMP/a"
mkdir -p "$dir"
runner

e2e_step "tav: SIGTERM in a normal walk after two records"
# 4 KiB that differ in one byte of every 256.
head -c 4096 /dev/zero >"$dir/A.BIN"
python3 - "$dir/B.BIN" <<'EOF'
import sys
data = bytearray(4096)
for off in range(0x100, 4096, 0x100):
    data[off + 3] = 0x41
open(sys.argv[1], "wb").write(data)
EOF
cp "$dir/A.BIN" "$E2E_TMP/A.orig"; cp "$dir/B.BIN" "$E2E_TMP/B.orig"
printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$dir/TAV.CNF"
start_normal_walk
e2e_wait_for "│ 00000100 :"
e2e_keys x
e2e_wait_for "│ 00000200 :"
e2e_keys x
e2e_wait_for "│ 00000300 :"
signal_and_check TERM 143
# The header lines and exactly two records of eight lines, no closing line.
lines=$(tr -cd '\n' <"$dir/TAV.JNL" | wc -c)
[[ $lines == 18 ]] || e2e_fail "the journal has $lines lines, not 2 + 2 x 8"
grep -a -q 'MST-00000200' "$dir/TAV.JNL" || e2e_fail "the second record is missing"
! grep -a -q 'MST-00000300' "$dir/TAV.JNL" || e2e_fail "the unanswered row was recorded"
cmp -s "$dir/A.BIN" "$E2E_TMP/A.orig" && cmp -s "$dir/B.BIN" "$E2E_TMP/B.orig" || e2e_fail "a data file changed"

e2e_step "tav: SIGKILL in a normal walk after three answered rows"
# A hard kill (an OOM kill, a crash) runs no handler: the records answered so
# far must already be in the file.
fresh_server
rm -f "$dir/TAV.JNL"
start_normal_walk
for row in 100 200 300; do
  e2e_wait_for "│ 00000$row :"
  e2e_keys x
done
e2e_wait_for "│ 00000400 :"
kill -KILL "$(program_pid)"
e2e_wait_for "E2E-DONE"
[[ $(cat "$E2E_TMP/status") == 137 ]] || e2e_fail "status $(cat "$E2E_TMP/status"), not 137"
lines=$(tr -cd '\n' <"$dir/TAV.JNL" | wc -c)
[[ $lines == 26 ]] || e2e_fail "the journal has $lines lines, not 2 + 3 x 8"
grep -a -q 'MST-00000300' "$dir/TAV.JNL" || e2e_fail "the third record is missing"
! grep -a -q 'MST-00000400' "$dir/TAV.JNL" || e2e_fail "the unanswered row was recorded"
e2e_tmux kill-server 2>/dev/null

e2e_step "zeb: SIGHUP during a launcher search"
fresh_server
# 15 TiB of holes: the search passes over holes, about 60 GiB a second.
truncate -s 15T "$dir/BIG.BIN" 2>/dev/null || e2e_fail "no room for a sparse file"
e2e_start "$dir" bash "$E2E_TMP/run.sh" "$ZEB" BIG.BIN
e2e_wait_for "FILE:BIG.BIN"
e2e_keys F2
e2e_wait_for "ASCII文字列を入れて下さい(20文字以内)"
e2e_type "NOWHERE"
e2e_wait_for "│ NOWHERE"
e2e_keys Enter
e2e_wait_gone "ASCII文字列を入れて下さい"
e2e_keys F5
e2e_wait_for "検索中です"
e2e_until "zeb's handler of SIGHUP" eval 'pid=$(program_pid); [[ -n $pid ]] && e2e_catches "$pid" 1'
signal_and_check HUP 129
[[ $(stat -c %s "$dir/BIG.BIN") == $((15 << 40)) ]] || e2e_fail "the searched file changed size"
journal_lines=$(tr -cd '\n' <"$dir/ZEB.JNL" | wc -c)
[[ $journal_lines == 3 ]] || e2e_fail "the update journal has $journal_lines lines, not the run header and file line"
rm -f "$dir/BIG.BIN"

e2e_step "zeb: SIGTERM while its nested shell runs"
fresh_server
printf 'ABCDEFGHIJKLMNOP' >"$dir/SMALL.BIN"
e2e_start "$dir" bash "$E2E_TMP/run.sh" "$ZEB" SMALL.BIN
e2e_wait_for "FILE:SMALL.BIN"
e2e_keys F10
e2e_wait_for "E2E-SH>"
kill -TERM "$(program_pid)"
e2e_type "exit"
e2e_keys Enter
e2e_wait_for "E2E-DONE"
[[ $(cat "$E2E_TMP/status") == 143 ]] || e2e_fail "status $(cat "$E2E_TMP/status"), not 143"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes changed"
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "the alternate screen is still on"
[[ $(cat "$dir/SMALL.BIN") == ABCDEFGHIJKLMNOP ]] || e2e_fail "the edited file changed"
e2e_pass
