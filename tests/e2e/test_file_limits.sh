# Every limit a disk can set, on the real binaries: a file size limit
# (ulimit -f, which would end a program by SIGXFSZ) and a full device. The
# scripted forms end with status 2, a message naming the real cause, and
# output that ends after a whole record or row; interactive zeb refuses the
# change whose record does not fit, keeps every record before it, ends
# normally and gives the terminal back.
#
# Usage: bash test_file_limits.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_file_limits.sh /path/to/tav BUILD_DIR}
BUILD=${2:?usage: test_file_limits.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $TAV && -x $ZEB ]] || e2e_fail "no tav or zeb binary"

work="$E2E_TMP/w"
mkdir -p "$work"
cd "$work" || e2e_fail "no work directory"
# 64 KiB, every row differing: far more journal than 4 KiB.
head -c 65536 /dev/zero | tr '\0' 'A' >A.BIN
head -c 65536 /dev/zero | tr '\0' 'B' >B.BIN

# FILE holds a prefix of FULL that is longer than MIN bytes and ends with END.
expect_whole_prefix() {
  local file=$1 full=$2 min=$3 end=$4 size
  size=$(stat -c %s "$file")
  ((size > min)) || e2e_fail "$file keeps only $size bytes"
  ((size <= 4096)) || e2e_fail "$file is $size bytes, beyond the limit"
  cmp -s -n "$size" "$file" "$full" || e2e_fail "$file is no prefix of the whole output"
  local want
  want=$(printf '%b' "$end" | xxd -p)
  [[ $(tail -c $((${#want} / 2)) "$file" | xxd -p) == "$want" ]] ||
    e2e_fail "$file ends inside a record: $(tail -c 16 "$file" | xxd -p)"
}

e2e_step "tav --compare --journal under ulimit -f 4"
"$TAV" --compare --journal FULL.JNL A.BIN B.BIN 2>/dev/null
[[ $? == 1 ]] || e2e_fail "the unlimited compare did not report differences"
(ulimit -f 4 && exec "$TAV" --compare --journal J.JNL A.BIN B.BIN) 2>err.txt
status=$?
[[ $status == 2 ]] || e2e_fail "status $status, not 2 ($(cat err.txt))"
grep -q "cannot write the journal: File too large" err.txt || e2e_fail "message: $(cat err.txt)"
expect_whole_prefix J.JNL FULL.JNL 100 '\r\n\r\n'

e2e_step "tav --compare to standard output under ulimit -f 4"
(ulimit -f 4 && exec "$TAV" --compare A.BIN B.BIN >J.OUT) 2>err.txt
status=$?
[[ $status == 2 ]] || e2e_fail "status $status, not 2 ($(cat err.txt))"
grep -q "File too large" err.txt || e2e_fail "message: $(cat err.txt)"
expect_whole_prefix J.OUT FULL.JNL 100 '\r\n\r\n'

e2e_step "zeb --dump under ulimit -f 4"
"$ZEB" --dump A.BIN >FULL.DUMP || e2e_fail "the unlimited dump failed"
(ulimit -f 4 && exec "$ZEB" --dump A.BIN >D.OUT) 2>err.txt
status=$?
[[ $status == 2 ]] || e2e_fail "status $status, not 2 ($(cat err.txt))"
grep -q "cannot write the dump: File too large" err.txt || e2e_fail "message: $(cat err.txt)"
expect_whole_prefix D.OUT FULL.DUMP 100 '\n'

e2e_step "zeb --dump > /dev/full names ENOSPC"
"$ZEB" --dump A.BIN >/dev/full 2>err.txt
status=$?
[[ $status == 2 ]] || e2e_fail "status $status, not 2"
grep -q "cannot write the dump: No space left on device" err.txt || e2e_fail "message: $(cat err.txt)"

e2e_step "interactive zeb under ulimit -f 1: the second record does not fit"
printf 'ABCDEFGHIJKLMNOPQRST' >DATA.BIN
# 1024 bytes may be written (bash counts ulimit -f in KiB): the old contents (a last line without its
# line end, which is ended first: 2), the run header (34), the file line (15) and one record (37) fit, a
# second record does not.
head -c 920 /dev/zero | tr '\0' '#' >ZEB.JNL
cp ZEB.JNL OLD.JNL
cat >"$E2E_TMP/run.sh" <<SCRIPT
stty -a >"$E2E_TMP/stty.before"
( ulimit -f 1 && exec "$ZEB" DATA.BIN )
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
SCRIPT
e2e_start "$work" bash "$E2E_TMP/run.sh"
e2e_wait_for "00000000 41 42 43 44"
e2e_keys 4 a
e2e_wait_for "00000000 4A 42 43"
e2e_until_eq "the cursor on byte 1" 14,5 e2e_pane '#{cursor_x},#{cursor_y}'
e2e_keys 4 b
e2e_wait_for "ジャーナル異常：変更出来ません"
e2e_wait_for "00000000 4A 42 43"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
e2e_until_eq "zeb to be gone from the pane" sleep e2e_pane '#{pane_current_command}'
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "still on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "the cursor is still hidden"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
  e2e_fail "terminal modes changed: $(diff "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" | tr '\n' ' ')"
e2e_expect_bytes DATA.BIN 'JBCDEFGHIJKLMNOPQRST'
e2e_expect_bytes ZEB.JNL "$(cat OLD.JNL)\r\n\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:DATA.BIN\r\n\xB1\xC4\xDE\xDA\xBD:00000000 \x8F\x43\x90\xB3\x91\x4F:41 \x8F\x43\x90\xB3\x8C\xE3:4A \r\n"

e2e_pass
