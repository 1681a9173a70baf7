# zeb's searches on a real terminal: F2 with a text typed into the entry
# field highlights the occurrence on the first page; F5 runs forward behind
# its progress box and stops on the page of the next occurrence, drawn and
# highlighted, the progress box gone; HOME and F4 stop on the same page
# after drawing the pages between; a last F5 finds nothing more and stops
# on the page of placeholders after the end (the file ends on a page end).
# The file is left unchanged.
#
# Usage: bash test_zeb_search.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_zeb_search.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"

drive_a="$E2E_TMP/a"
mkdir -p "$drive_a"
# 48 KiB of dots; "Needle" at 0x25 (dump line 3, byte 5) and at 0x9345.
head -c 49152 /dev/zero | tr '\0' '.' >"$drive_a/DATA.BIN"
printf 'Needle' | dd of="$drive_a/DATA.BIN" bs=1 seek=$((0x25)) conv=notrunc status=none
printf 'Needle' | dd of="$drive_a/DATA.BIN" bs=1 seek=$((0x9345)) conv=notrunc status=none
cp "$drive_a/DATA.BIN" "$E2E_TMP/original"

printf '"%s" DATA.BIN\necho "E2E-DONE status=$?"\nexec sleep 600\n' "$ZEB" >"$E2E_TMP/run.sh"

cursor_at() { test "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "$1"; }

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "FILE:DATA.BIN"
e2e_wait_for "00000020 2E 2E 2E 2E 2E 4E 65 65 64 6C 65 2E"

e2e_step "F2 opens the entry dialog"
e2e_keys F2
e2e_wait_for "ASCII文字列を入れて下さい(20文字以内)"
e2e_until "the cursor in the entry field" cursor_at 6,6
e2e_type "Needle"
e2e_wait_for "│ Needle"

e2e_step "RETURN: the dialog goes, the occurrence on line 8 is highlighted"
e2e_keys Enter
e2e_wait_gone "ASCII文字列を入れて下さい"
e2e_wait_highlight 8 "4E"
e2e_until "the cursor on the first cell" cursor_at 11,5
[[ $(e2e_line 8) == "│ 00000020 2E 2E 2E 2E 2E 4E 65 65 64 6C 65 2E 2E 2E 2E 2E  .....Needle....."* ]] ||
  e2e_fail "line 8: $(e2e_line 8)"
[[ -z $(e2e_highlight 10) ]] || e2e_fail "line 10 has a highlight: $(e2e_highlight 10)"

e2e_step "F5 stops on the page of the next occurrence"
e2e_keys F5
e2e_wait_for "│ 00009300 2E 2E"
e2e_wait_highlight 10 "4E"
e2e_lacks_text "検索中です" || e2e_fail "the progress box is still there"
e2e_until "the cursor on the first cell" cursor_at 11,5
[[ $(e2e_line 10) == "│ 00009340 2E 2E 2E 2E 2E 4E 65 65 64 6C 65 2E"* ]] || e2e_fail "line 10: $(e2e_line 10)"
[[ -z $(e2e_highlight 8) ]] || e2e_fail "line 8 still has a highlight"

e2e_step "HOME, then F4 draws its way to the same page"
e2e_keys Home
e2e_wait_for "│ 00000000 2E 2E"
e2e_keys F4
e2e_wait_for "│ 00009300 2E 2E"
e2e_wait_highlight 10 "4E"
e2e_until "the cursor on the first cell" cursor_at 11,5

e2e_step "F5 again: no further occurrence; the file ends on a page end, so it stops on the page after it"
e2e_keys F5
e2e_wait_for "│ 0000C000 ･･ ･･ ･･"
e2e_until "the cursor on the first cell" cursor_at 11,5
[[ -z $(e2e_highlight 10) ]] || e2e_fail "line 10 still has a highlight"

e2e_step "ESC ends with status 0, the file unchanged"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
cmp -s "$drive_a/DATA.BIN" "$E2E_TMP/original" || e2e_fail "DATA.BIN changed"

e2e_pass
