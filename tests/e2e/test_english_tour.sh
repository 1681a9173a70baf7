# tav and zeb in English on a real terminal (LANG=en_US.UTF-8, whether or not
# that locale is installed): the main menu, the setup screen writing
# \TAV.CNF, a normal compare whose journal is byte for byte the one the
# design's texts give (tav --compare in the C locale), the quit box; then zeb
# with its English legend, one byte overwritten and the update journal's
# record in the design's words.
#
# Usage: bash test_english_tour.sh /path/to/tav
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_english_tour.sh /path/to/tav}
ZEB=$(dirname "$TAV")/zeb
[[ -x $TAV && -x $ZEB ]] || e2e_fail "no tav and zeb at $TAV"
command -v iconv >/dev/null || e2e_fail "iconv is needed to spell the journals' Shift-JIS"

drive_a="$E2E_TMP/a"
mkdir -p "$drive_a"
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' >"$drive_a/A.BIN"
printf 'AAAAAAAAAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAA' >"$drive_a/B.BIN"

cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=en_US.UTF-8
stty -a >"$E2E_TMP/stty.before"
"$TAV"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
"$ZEB" A.BIN
echo "E2E-DONE status=\$?"
exec sleep 600
EOF

menu_key() { e2e_key_until_highlight "$1" 22 "$2"; }

e2e_step "start in English"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "［Main menu］"
e2e_wait_for "F1:Applications  F2:Shell"
e2e_wait_highlight 22 "Normal"
menu_key Right "Simple"
menu_key Right "Contxt"
menu_key Right " View "
menu_key Right "Custom"
menu_key Right "Editor"
menu_key Right "Setup "

e2e_step "the setup screen writes \\TAV.CNF in its own words"
e2e_keys Enter
e2e_wait_for "Enter the path of the compare journal."
e2e_keys Enter
e2e_wait_for "Enter the path of the context journal."
e2e_keys Enter
e2e_wait_for "Setup is saved."
e2e_wait_for "［Main menu］"
e2e_expect_bytes "$drive_a/TAV.CNF" '\\TAV.JNL\r\n\\TAV.JN2\r\n'

e2e_step "HELP shows the main menu's help box"
e2e_keys End
e2e_wait_for "Main menu help"
e2e_wait_for "To quit, choose Quit or press ESC."
e2e_keys Escape
e2e_wait_gone "Main menu help"

e2e_step "a normal compare"
for item in Editor Custom " View " Contxt Simple Normal; do menu_key Left "$item"; done
e2e_keys Enter
e2e_wait_for "Choose the master file"
e2e_wait_for "A.BIN"
e2e_keys Enter
e2e_wait_for "Choose the transaction file"
e2e_keys Down
e2e_until "B.BIN highlighted" highlight_has 6 "B.BIN"
e2e_keys Enter
e2e_wait_for "Press any key to start the compare."
e2e_keys Space
e2e_wait_for "This address has differences. Press any key to go on comparing."
e2e_wait_for 'Master:         A:\A.BIN'
e2e_keys Space
e2e_wait_for "Differences: 1 byte(s)."
e2e_wait_for "Press any key for the main menu."
e2e_keys Space
e2e_wait_for "［Main menu］"

e2e_step "the journal holds the design's words"
(cd "$drive_a" && LC_ALL=C "$TAV" --compare --journal "$E2E_TMP/design.jnl" A.BIN B.BIN >/dev/null 2>&1)
cmp -s "$drive_a/TAV.JNL" "$E2E_TMP/design.jnl" ||
  e2e_fail "the journal written in English differs: $(cmp "$drive_a/TAV.JNL" "$E2E_TMP/design.jnl" 2>&1)"
iconv -f CP932 -t UTF-8 "$drive_a/TAV.JNL" | grep -qF '入力ファイル：A:\A.BIN' || e2e_fail "no header in the journal"

e2e_step "quit by the English quit box"
e2e_keys Escape
e2e_wait_for "Quit TAV?"
e2e_keys Right
e2e_wait_highlight 22 " Yes  "
e2e_keys Enter
e2e_wait_file "$E2E_TMP/stty.after"
[[ $(cat "$E2E_TMP/status") == 0 ]] || e2e_fail "tav ended with status $(cat "$E2E_TMP/status")"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes changed"

e2e_step "zeb in English"
e2e_wait_for "HOME:Top ADDR  HELP:End ADDR  TAB:HEX<>ASCII ESC:Quit"
e2e_wait_for "F10:Shell"
e2e_wait_for "Address  +0 +1"
e2e_type "42"
e2e_wait_for "00000000 42 41 41"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
[[ $(head -c 2 "$drive_a/A.BIN") == "BA" ]] || e2e_fail "A.BIN was not overwritten"
iconv -f CP932 -t UTF-8 "$drive_a/ZEB.JNL" | grep -qF 'ｱﾄﾞﾚｽ:00000000 修正前:41 修正後:42' ||
  e2e_fail "the update journal's record: $(iconv -f CP932 -t UTF-8 "$drive_a/ZEB.JNL" | tail -1)"

e2e_pass
