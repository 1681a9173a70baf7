# zeb on a real terminal over a sparse file of 5 GiB: the last page (HELP)
# and a page reached with F6 and eight digits show their rows past 4 GiB with
# all their digits, the ninth over the frame's left edge; one row back brings
# a row below 4 GiB in with the edge, HOME gives every line its edge again.
# Nothing is written.
#
# Usage: bash test_zeb_large.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_zeb_large.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"

drive_a="$E2E_TMP/a"
mkdir -p "$drive_a"
truncate -s 5G "$drive_a/BIG.BIN" 2>/dev/null || { echo "SKIP: no sparse file of 5 GiB here"; exit 77; }
printf 'ABCDEFGHIJKLMNOP' | dd of="$drive_a/BIG.BIN" bs=1 seek=$((0x13FFFFFF0)) conv=notrunc status=none

cat >"$E2E_TMP/run.sh" <<EOF
"$ZEB" BIG.BIN
echo "E2E-DONE status=\$?"
exec sleep 600
EOF

line_starts() {  # line_starts N TEXT: screen line N (from 1) begins with TEXT
  [[ $(e2e_line "$1") == "$2"* ]] || e2e_fail "line $1 is not \"$2...\": $(e2e_line "$1")"
}

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "FILE:BIG.BIN"
e2e_wait_for "00000000 00 00 00"
line_starts 6 "│ 00000000 00"

e2e_step "HELP: the last page"
e2e_keys End
e2e_wait_for " 13FFFFFF0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"
line_starts 6 " 13FFFFFF0 41 42"
line_starts 7 " 140000000 ･･ ･･"

e2e_step "F6 with eight digits"
e2e_keys F6
e2e_wait_for "移動する"
e2e_type "10000000"
e2e_keys Enter
e2e_wait_for " 100000000 00 00"
line_starts 6 " 100000000 00"
line_starts 21 " 1000000F0 00"

e2e_step "one row back: the row below 4 GiB with the frame's edge"
e2e_keys Up
e2e_wait_for "│ FFFFFFF0 00 00"
line_starts 6 "│ FFFFFFF0 00"
line_starts 7 " 100000000 00"

e2e_step "HOME: the edge on every line"
e2e_keys Home
e2e_wait_for "│ 000000F0 00 00"
for y in $(seq 6 21); do line_starts "$y" "│ 000000"; done

e2e_step "ESC"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
[[ $(stat -c %s "$drive_a/BIG.BIN") == $((5 << 30)) ]] || e2e_fail "the size changed"
e2e_pass
