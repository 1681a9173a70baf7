# The scripted forms of the real binaries: tav --compare and zeb --dump with
# every standard stream redirected (no terminal at all), tav --compare ended
# by SIGTERM with the records so far kept, and its progress line on a
# terminal, drawn while it runs and cleared at the end.
#
# Usage: bash test_compare_script.sh /path/to/tav /path/to/build-dir
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_compare_script.sh /path/to/tav /path/to/build-dir}
ZEB=${2:?usage: test_compare_script.sh /path/to/tav /path/to/build-dir}/zeb
[[ -x $TAV && -x $ZEB ]] || e2e_fail "no tav or zeb binary"

dir="$E2E_TMP/d"
mkdir -p "$dir"
cd "$dir" || e2e_fail "no directory"

e2e_step "no terminal: stdin, stdout and stderr redirected"
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' >A.BIN
printf 'ABCDEFGHIJKLMNOpQRSTUVWXYZ' >B.BIN
setsid "$TAV" --compare --journal J.JNL A.BIN B.BIN </dev/null >out.txt 2>err.txt
status=$?
[[ $status == 1 ]] || e2e_fail "status $status, not 1"
[[ ! -s out.txt && ! -s err.txt ]] || e2e_fail "unexpected output: $(cat out.txt err.txt)"
grep -a -q 'MST-00000000' J.JNL || e2e_fail "no record in the journal"
setsid "$ZEB" --dump --length 16 A.BIN </dev/null >dump.txt 2>err.txt
status=$?
[[ $status == 0 ]] || e2e_fail "zeb --dump status $status"
[[ $(cat dump.txt) == "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP" ]] ||
  e2e_fail "dump: $(cat dump.txt)"
[[ ! -e ZEB.JNL ]] || e2e_fail "zeb --dump wrote a journal"

e2e_step "SIGTERM ends the walk with 143 and keeps the records so far"
# 15 TiB sparse files that differ in the first row: a walk of several seconds
# (holes are not read; the walk passes them at some TiB a second).
truncate -s 15T M.BIN T.BIN 2>/dev/null || e2e_fail "no room for sparse files"
printf 'x' | dd of=T.BIN bs=1 seek=3 conv=notrunc status=none
"$TAV" --compare --journal BIG.JNL M.BIN T.BIN </dev/null >/dev/null 2>err.txt &
pid=$!
e2e_until "the journal created" test -e BIG.JNL
e2e_until "tav's handler of SIGTERM" e2e_catches "$pid" 15
kill -0 "$pid" 2>/dev/null || e2e_fail "the walk ended before the signal"
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status == 143 ]] || e2e_fail "status $status, not 143"
lines=$(tr -cd '\n' <BIG.JNL | wc -c)
[[ $lines == 10 ]] || e2e_fail "the journal has $lines lines, not the header and one record"
! grep -a -q "$(printf '\x95\x73\x88\xea\x92\x76')" BIG.JNL || e2e_fail "a closing line after the signal"

e2e_step "the progress line on a terminal"
cat >"$E2E_TMP/run.sh" <<EOF
"$TAV" --compare --journal BIG2.JNL M.BIN T.BIN
echo "E2E-STATUS \$?"
exec sleep 600
EOF
e2e_start "$dir" bash "$E2E_TMP/run.sh"
e2e_wait_for "MB/s"
e2e_wait_for "left"
kill -TERM "$(pgrep -P "$(e2e_pane '#{pane_pid}')" | head -1)"
e2e_wait_for "E2E-STATUS 143"
e2e_until "the progress line cleared" eval '! e2e_screen | grep -q "MB/s"'
rm -f M.BIN T.BIN
e2e_pass
