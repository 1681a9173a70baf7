# Insert, Delete and Shift+Home in zeb in st (simple terminal). st sends the
# strings its terminfo entry lists only in keypad-transmit mode; without it
# Insert is ESC [ 4 h, Delete ESC [ P (which would be taken for F1 and open
# zeb's hex search) and Shift+Home ESC [ 2 J. In zeb Insert moves on 256
# rows, Delete back 256 rows, and Shift+Home on the ASCII side writes the two
# bytes its key definition holds (0x16 0x40): the file shows that each key
# arrived as itself.
#
# Usage: bash test_st_keys.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"

xt_programs "$@"
xt_need_st

drive_a="$XT_TMP/a"
mkdir -p "$drive_a"
head -c 12288 /dev/zero | tr '\0' 'A' >"$drive_a/DATA.BIN"

# zeb's process id in place of the wrapper's, for xt_key_paced.
cat >"$XT_TMP/run.sh" <<'SCRIPT'
bash -c 'echo $$ >"$2/pid.new" && mv "$2/pid.new" "$2/pid" && exec "$1" DATA.BIN' zeb "$1" "$2"
printf '\nzeb ended %s\n' "$?"
exec sleep 600
SCRIPT

xt_step "zeb's page in st"
xt_start -st "$drive_a" bash "$XT_TMP/run.sh" "$ZEB" "$XT_TMP"
xt_wait_for "FILE:DATA.BIN"
xt_wait_for "00000000 41 41 41"

xt_step "Insert moves on 256 rows"
xt_key_paced Insert
xt_wait_for "00001000 41 41 41"

xt_step "Shift+Home on the ASCII side there"
xt_key_paced Tab
xt_key_paced shift+Home
xt_wait_for "00001000 16 40 41"

xt_step "Delete moves back 256 rows, no search prompt"
xt_key_paced Delete
xt_wait_for "00000000 41 41 41"
xt_has_text "検索文字列を入れて下さい" && xt_fail "Delete opened the F1 prompt"
xt_key_paced shift+Home
xt_wait_for "00000000 16 40 41"

xt_step "Esc ends zeb, the bytes in the file"
xt_keys Escape
xt_wait_for "zeb ended 0"
got=$(od -An -tx1 -j 0 -N 3 "$drive_a/DATA.BIN" | tr -d ' ')
[[ $got == 164041 ]] || xt_fail "offset 0 holds $got, not 16 40 41"
got=$(od -An -tx1 -j 4096 -N 3 "$drive_a/DATA.BIN" | tr -d ' ')
[[ $got == 164041 ]] || xt_fail "offset 0x1000 holds $got, not 16 40 41"

xt_pass
