# zeb --undo and zeb --write, the real binary: a slip typed on a real
# terminal (Ctrl-Z on the text side writes 0x1A) taken back with --undo after
# a --dry-run, with every stream redirected; a second --undo takes the first
# back; the statuses 0, 1 and 2; a long --write killed with SIGKILL leaves
# every written byte with its record, and --undo then gives the file back; a
# line cut short by a killed run is ended by the next and read past.
#
# Usage: bash test_zeb_undo_write.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_zeb_undo_write.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"

drive_a="$E2E_TMP/a"
mkdir -p "$drive_a"
cd "$drive_a" || e2e_fail "no directory"
printf 'ABCDEFGHIJKLMNOPQRST' >DATA.BIN

cat >"$E2E_TMP/run.sh" <<EOF
"$ZEB" DATA.BIN
echo "E2E-DONE status=\$?"
exec sleep 600
EOF

e2e_step "the slip: Ctrl-Z on the text side of byte 2"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "00000000 41 42 43 44"
e2e_keys Tab
e2e_until_eq "the cursor on the text of byte 0" 60,5 e2e_pane '#{cursor_x},#{cursor_y}'
e2e_keys Right
e2e_until_eq "the cursor on the text of byte 1" 61,5 e2e_pane '#{cursor_x},#{cursor_y}'
e2e_keys Right
e2e_until_eq "the cursor on the text of byte 2" 62,5 e2e_pane '#{cursor_x},#{cursor_y}'
e2e_keys C-z
e2e_wait_for "00000000 41 42 1A 44"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
e2e_expect_bytes DATA.BIN 'AB\x1ADEFGHIJKLMNOPQRST'

e2e_step "--undo --dry-run shows it and changes nothing"
journal=$(cat ZEB.JNL | od -An -tx1)
setsid "$ZEB" --undo --dry-run DATA.BIN </dev/null >out.txt 2>err.txt
status=$?
[[ $status == 0 ]] || e2e_fail "status $status: $(cat err.txt)"
[[ $(cat out.txt) == "00000002 1A 43" ]] || e2e_fail "dry run printed: $(cat out.txt)"
[[ ! -s err.txt ]] || e2e_fail "stderr: $(cat err.txt)"
e2e_expect_bytes DATA.BIN 'AB\x1ADEFGHIJKLMNOPQRST'
[[ $(od -An -tx1 <ZEB.JNL) == "$journal" ]] || e2e_fail "the dry run changed the journal"

e2e_step "--undo takes it back, journalled"
setsid "$ZEB" --undo DATA.BIN </dev/null >out.txt 2>err.txt
status=$?
[[ $status == 0 && ! -s out.txt && ! -s err.txt ]] || e2e_fail "status $status: $(cat out.txt err.txt)"
e2e_expect_bytes DATA.BIN 'ABCDEFGHIJKLMNOPQRST'
grep -a -c 'UPDATE-JOURNAL' ZEB.JNL | grep -qx 2 || e2e_fail "no run of the undo in the journal"

e2e_step "a second --undo takes the undo back"
"$ZEB" --undo DATA.BIN </dev/null || e2e_fail "second undo: status $?"
e2e_expect_bytes DATA.BIN 'AB\x1ADEFGHIJKLMNOPQRST'
"$ZEB" --undo DATA.BIN </dev/null || e2e_fail "third undo: status $?"
e2e_expect_bytes DATA.BIN 'ABCDEFGHIJKLMNOPQRST'

e2e_step "status 1: a byte changed since stops it"
"$ZEB" --write 0 5A5A DATA.BIN || e2e_fail "write: status $?"
printf 'Y' | dd of=DATA.BIN bs=1 seek=0 conv=notrunc status=none
"$ZEB" --undo DATA.BIN </dev/null 2>err.txt
status=$?
[[ $status == 1 ]] || e2e_fail "status $status, not 1"
grep -q "00000000" err.txt || e2e_fail "the message does not name the offset: $(cat err.txt)"
e2e_expect_bytes DATA.BIN 'YBCDEFGHIJKLMNOPQRST'

e2e_step "status 2: odd digits, past the end, a journal that is not zeb's"
cp DATA.BIN SAVED.BIN
"$ZEB" --write 0 4A0 DATA.BIN 2>/dev/null
[[ $? == 2 ]] || e2e_fail "odd digits: not status 2"
"$ZEB" --write 19 4142 DATA.BIN 2>/dev/null
[[ $? == 2 ]] || e2e_fail "past the end: not status 2"
printf 'not a journal\r\n' >OTHER.JNL
"$ZEB" --undo --journal OTHER.JNL DATA.BIN 2>/dev/null
[[ $? == 2 ]] || e2e_fail "a journal that is not zeb's: not status 2"
cmp -s DATA.BIN SAVED.BIN || e2e_fail "the file changed"

e2e_step "SIGKILL during a long --write"
head -c $((512 * 1024)) /dev/zero >BIG.BIN
rm -f BIG.JNL
# 512 KiB in 64 hex arguments of 8 KiB each.
hex=$(head -c 8192 /dev/zero | tr '\0' 'b' | od -An -v -tx1 | tr -d ' \n')
args=()
for ((i = 0; i < 64; i++)); do args+=("$hex"); done
"$ZEB" --write --journal BIG.JNL 0 "${args[@]}" BIG.BIN </dev/null >/dev/null 2>&1 &
pid=$!
e2e_until "the journal to grow" eval '[[ -e BIG.JNL && $(stat -c %s BIG.JNL) -gt 1000000 ]]'
kill -KILL "$pid"
wait "$pid"
status=$?
[[ $status == 137 ]] || e2e_fail "the write ended with status $status before it was killed"
records=$(grep -a -c 'UPDATE-JOURNAL' BIG.JNL)
[[ $records == 1 ]] || e2e_fail "$records run headers"
records=$(($(tr -cd '\n' <BIG.JNL | wc -c) - 3))
written=$(od -An -v -tx1 BIG.BIN | tr -s ' \n' '\n' | grep -c '^62$')
prefix=$(head -c "$written" BIG.BIN | tr -d 'b' | wc -c)
[[ $prefix == 0 ]] || e2e_fail "the bytes written are not the first ones"
((written <= records)) || e2e_fail "$written bytes written, only $records records"
((records < 512 * 1024)) || e2e_fail "the write was not cut"
"$ZEB" --undo --journal BIG.JNL BIG.BIN </dev/null || e2e_fail "undo after the kill: status $?"
cmp -s BIG.BIN <(head -c $((512 * 1024)) /dev/zero) || e2e_fail "the undo did not give the file back"

e2e_step "a line a killed run left cut short: the next run ends it, --undo reads past it"
printf 'ABCD' >CUT.BIN
rm -f CUT.JNL
"$ZEB" --write --journal CUT.JNL 0 31 CUT.BIN || e2e_fail "first write: status $?"
# What a run killed in the middle of its append leaves: half a record,
# whose byte was never written.
printf '\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:CUT.BIN\r\n\xb1\xc4\xde\xda\xbd:000000' >>CUT.JNL
"$ZEB" --write --journal CUT.JNL 2 33 CUT.BIN || e2e_fail "write after the cut: status $?"
e2e_expect_bytes CUT.BIN '1B3D'
[[ $(grep -a -c $'\xbd:000000\r$' CUT.JNL) == 1 ]] || e2e_fail "the cut line was not ended: $(od -c CUT.JNL | tail -5)"
"$ZEB" --undo --all --journal CUT.JNL CUT.BIN </dev/null || e2e_fail "undo past the cut line: status $?"
e2e_expect_bytes CUT.BIN 'ABCD'

e2e_pass
