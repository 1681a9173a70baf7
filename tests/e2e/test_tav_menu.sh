# tav on a real terminal: the main menu by the arrow keys, the setup screen
# (menu item 7) writing \TAV.CNF, the help box on End (HELP), and the quit
# confirmation; afterwards the process has ended with status 0 and the
# terminal is back in the state it was in before.
#
# Usage: bash test_tav_menu.sh /path/to/tav
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_tav_menu.sh /path/to/tav}
[[ -x $TAV ]] || e2e_fail "no tav binary at $TAV"

drive_a="$E2E_TMP/a"  # tav's start directory, drive A:
mkdir -p "$drive_a"
printf 'OLD CONTENTS\r\n' >"$drive_a/TAV.CNF"

# The pane runs tav between two snapshots of the terminal's modes, then
# stays open so that the terminal's state after tav can be looked at.
cat >"$E2E_TMP/run.sh" <<EOF
stty -a >"$E2E_TMP/stty.before"
"$TAV"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
EOF

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "［メインメニュー］"
e2e_wait_for "Programmed by"  # the start-up banner
[[ $(e2e_line 2) == "│  ｢TAV Ⅱ ｣ TAV  Version 1.2"*"│" ]] || e2e_fail "title bar: $(e2e_line 2)"
e2e_wait_highlight 22 "通　常"
[[ $(e2e_pane '#{alternate_on}') == 1 ]] || e2e_fail "tav is not on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 0 ]] || e2e_fail "the cursor is visible in the menu"

# The menu flushes pending keys before each read, as it always has: keys
# typed ahead are dropped, so each key waits for the screen to answer.
menu_key() { e2e_key_until_highlight "$1" 22 "$2"; }

e2e_step "walk the menu"
menu_key Right "簡　易"
menu_key Right "前　後"
menu_key Right "ｼﾞｬｰﾅﾙ"
menu_key Left "前　後"
menu_key Right "ｼﾞｬｰﾅﾙ"
menu_key Right " ｶｽﾀﾑ "
menu_key Right "ｴﾃﾞｨﾀｰ"
menu_key Right "環　境"
menu_key Right "終　了"
# Item 8 is the last: Right changes nothing, so there is nothing to wait
# for, and a Left typed before the menu has read the Right may be dropped
# (Left is typed again then). A Right that wrapped around to item 1 would
# make Left give item 8, not item 7.
e2e_keys Right
sleep 0.2
menu_key Left "環　境"

e2e_step "open the setup screen (item 7)"
e2e_keys Enter
e2e_wait_for "通常ジャーナルのファイル名をパス名込みで入れて下さい。"
e2e_wait_gone "［メインメニュー］"
[[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "no cursor in the path field"
# The file was made anew when the screen opened.
[[ ! -s $drive_a/TAV.CNF ]] || e2e_fail "TAV.CNF still has its old contents"

e2e_step "type the first path, with a Japanese name typed as UTF-8"
e2e_type '\E2E\テスト.JNL'
e2e_wait_for '\E2E\テスト.JNL'
e2e_keys Enter
e2e_wait_for "前後比較ジャーナルのファイル名をパス名込みで入れて下さい。"

e2e_step "RETURN on the second field takes the default"
e2e_keys Enter
e2e_wait_for '\TAV.JN2'
e2e_wait_for "環境が更新されました。"
# "\E2E\" テスト (Shift-JIS 83 65 83 58 83 67) ".JNL" CR LF, "\TAV.JN2" CR LF.
e2e_expect_bytes "$drive_a/TAV.CNF" '\\E2E\\\x83\x65\x83\x58\x83\x67.JNL\r\n\\TAV.JN2\r\n'

e2e_step "back in the menu on item 7"
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "環　境"
[[ $(e2e_pane '#{cursor_flag}') == 0 ]] || e2e_fail "the cursor stayed on after the setup screen"

e2e_step "help box on End (HELP)"
e2e_keys End
e2e_wait_for "メインメニューの説明"
e2e_wait_for "ESC・終了を選択"
e2e_keys x
e2e_wait_gone "メインメニューの説明"
e2e_wait_highlight 22 "環　境"
e2e_has_text "［メインメニュー］" || e2e_fail "the menu did not come back whole"

e2e_step "quit: Esc, Right to yes, Enter"
e2e_keys Escape
e2e_wait_for "ＴＡＶを終了しますか？"
e2e_wait_highlight 22 "いいえ"
e2e_keys Right
e2e_wait_highlight 22 "は　い"
e2e_keys Enter
e2e_wait_for "E2E-DONE status=0"

e2e_step "the process has ended and the terminal is clean"
[[ $(<"$E2E_TMP/status") == 0 ]] || e2e_fail "exit status $(<"$E2E_TMP/status")"
e2e_until_eq "tav to be gone from the pane" sleep e2e_pane '#{pane_current_command}'
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "still on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "the cursor is still hidden"
[[ $(e2e_pane '#{keypad_cursor_flag}#{keypad_flag}') == 00 ]] || e2e_fail "a keypad mode is left on"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
  e2e_fail "terminal modes changed: $(diff "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" | tr '\n' ' ')"
# Only the wrapper's line is left: tav's screens went with the alternate screen.
[[ $(e2e_screen | grep -c .) == 1 && $(e2e_line 1) == "E2E-DONE status=0" ]] ||
  e2e_fail "the normal screen holds more than the wrapper's line"

e2e_pass
