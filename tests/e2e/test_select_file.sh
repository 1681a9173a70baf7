# The file selector on a real terminal: from the root of drive A: two
# directories down (the first with a Japanese name), the prefix filter there,
# RETURN on the file; the driver then writes the path it was handed back.
#
# Usage: bash test_select_file.sh /path/to/tav BUILD_DIR
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_select_file.sh /path/to/tav BUILD_DIR}
DRIVER="$BUILD/tests/selector_driver"
[[ -x $DRIVER ]] || e2e_fail "no selector driver at $DRIVER"

drive_a="$E2E_TMP/a"  # the driver's start directory, drive A:
mkdir -p "$drive_a/データ/TWO"
printf 'root' >"$drive_a/ROOT.TXT"
printf 'first' >"$drive_a/データ/FIRST.BIN"
printf 'other' >"$drive_a/データ/TWO/OTHER.BIN"
printf 'target' >"$drive_a/データ/TWO/TARGET.BIN"
printf 'hidden' >"$drive_a/データ/TWO/.hidden"

cat >"$E2E_TMP/run.sh" <<SCRIPT
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
"$DRIVER" "$E2E_TMP/result" 1
echo "E2E-DONE status=\$?"
exec sleep 600
SCRIPT

wait_highlight_has() { e2e_until "\"$2\" highlighted on line $1" highlight_has "$1" "$2"; }
line_has() { [[ $(e2e_line "$1") == *"$2"* ]]; }
wait_line_has() { e2e_until "\"$2\" on line $1" line_has "$1" "$2"; }

e2e_step "start: the root of drive A:"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "入力ファイル名を選んで下さい"
wait_line_has 24 '現在のディレクトリ：\'
wait_highlight_has 5 "ROOT.TXT"
line_has 6 "データ" || e2e_fail "no データ on line 6"
line_has 6 "<DIRECT>" || e2e_fail "データ is not shown as a directory"

e2e_step "into データ"
e2e_keys Down
wait_highlight_has 6 "データ"
e2e_keys Enter
wait_line_has 24 '現在のディレクトリ：A:\データ\'
wait_highlight_has 5 "."
line_has 6 ".." || e2e_fail "no .. on line 6"

e2e_step "into TWO, past FIRST.BIN"
for n in 6 7 8; do
  e2e_keys Down
  e2e_until "the highlight on line $n" e2e_has_highlight $n
done
highlight_has 8 "TWO" || e2e_fail "TWO is not highlighted"
e2e_keys Enter
wait_line_has 24 '現在のディレクトリ：A:\データ\TWO\'
line_has 7 "OTHER.BIN" || e2e_fail "no OTHER.BIN on line 7"
e2e_has_text ".hidden" && e2e_fail "a hidden file is listed"

e2e_step "filter on t, then RETURN on TARGET.BIN"
e2e_type t
wait_highlight_has 5 "TARGET.BIN"
line_has 6 "OTHER.BIN" && e2e_fail "the filter kept OTHER.BIN"
e2e_keys Enter
e2e_wait_for "E2E-DONE status=0"

e2e_step "the path handed back"
e2e_wait_file "$E2E_TMP/result"
# A:\データ\TWO\TARGET.BIN in Shift-JIS (データ = 83 66 81 5B 83 5E), the host
# path, and drive A: current again.
e2e_expect_bytes "$E2E_TMP/result" "A:\\\\\x83\x66\x81\x5B\x83\x5E\\\\TWO\\\\TARGET.BIN\n$drive_a/データ/TWO/TARGET.BIN\nA\n"
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "still on the alternate screen"

e2e_pass
