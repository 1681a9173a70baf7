# tav's shell command (F2) on a real terminal: the prompt box, a typed
# command line that writes files in the start directory (drive A:), with a
# Japanese word and tav's drives in it; then commands that fail, that are
# killed by a signal or that name no program, and an empty line. After each
# the whole screen is back and tav's keys work; the terminal is as it was
# once tav ends.
#
# Usage: bash test_launch_shell.sh /path/to/tav BUILD_DIR
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_launch_shell.sh /path/to/tav BUILD_DIR}
[[ -x $TAV ]] || e2e_fail "no tav binary at $TAV"

drive_a="$E2E_TMP/a"  # tav's start directory, drive A:
mkdir -p "$drive_a"

cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
unset COMSPEC
stty -a >"$E2E_TMP/stty.before"
"$TAV"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
EOF

screen_trimmed() { e2e_screen | sed 's/ *$//'; }
screen_is() { [[ $(screen_trimmed) == "$1" ]]; }
wait_screen() { e2e_until "the screen: $2" screen_is "$1"; }

frame_top='┌──────────────────────────────────────────────────────────────────────────────┐'
frame_bottom='└──────────────────────────────────────────────────────────────────────────────┘'
blank15=""
for _ in {1..15}; do blank15+=$'\n'; done
main_menu_screen="$frame_top
│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
$frame_bottom$blank15
$frame_top
│ ［メインメニュー］                                                           │
│                                                                              │
│ 通　常    簡　易    前　後    ｼﾞｬｰﾅﾙ     ｶｽﾀﾑ     ｴﾃﾞｨﾀｰ    環　境    終　了 │
│                                                                              │
│ F1:ｱﾌﾟﾘｹｰｼｮﾝ     F2:シェル起動                                               │
$frame_bottom"

box_top='    ┌──────────────────────────────────────────────────────────────────────────┐'
box_prompt='    │ 起動するコマンドを入れて下さい。(７０文字以内)　　　　　　　　　　　　　 │'
box_bottom='    └──────────────────────────────────────────────────────────────────────────┘'

# F2, the prompt box with the cursor in the bar, then the typed line and
# RETURN. The field flushes pending keys when it opens: the line is typed
# only once the box is there.
shell_command() {
  e2e_keys F2
  e2e_wait_for "起動するコマンドを入れて下さい。"
  [[ $(e2e_line 5) == "$box_top" ]] || e2e_fail "box line 5: $(e2e_line 5)"
  [[ $(e2e_line 6) == "$box_prompt" ]] || e2e_fail "box line 6: $(e2e_line 6)"
  [[ $(e2e_line 8) == "$box_bottom" ]] || e2e_fail "box line 8: $(e2e_line 8)"
  e2e_until_eq "the cursor in the bar" "1 6,6" e2e_pane '#{cursor_flag} #{cursor_x},#{cursor_y}'
  if [[ -n $1 ]]; then
    e2e_type "$1"
    e2e_wait_for "$1"
  fi
  e2e_keys Enter
}

# After a command: the whole screen, item 1, no cursor, and the arrow keys
# are tav's again (one step right and back).
screen_is_back() {
  wait_screen "$main_menu_screen" "the main menu, whole, $1"
  e2e_wait_highlight 22 "通　常"
  [[ $(e2e_pane '#{alternate_on}') == 1 ]] || e2e_fail "tav is not on the alternate screen ($1)"
  [[ $(e2e_pane '#{cursor_flag}') == 0 ]] || e2e_fail "the cursor is visible in the menu ($1)"
  e2e_keys Right
  e2e_wait_highlight 22 "簡　易"
  e2e_keys Left
  e2e_wait_highlight 22 "通　常"
}

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "通　常"

e2e_step "a command line that writes files in drive A:"
shell_command 'printf "made by tav\n" > MADE.TXT; echo 漢字 "$DOS_DRIVE_A" > 漢字.TXT'
e2e_wait_file "$drive_a/漢字.TXT"
screen_is_back "after the command"
e2e_expect_bytes "$drive_a/MADE.TXT" 'made by tav\n'
real_a=$(cd "$drive_a" && pwd -P)
[[ $(<"$drive_a/漢字.TXT") == "漢字 $real_a" ]] || e2e_fail "漢字.TXT holds [$(<"$drive_a/漢字.TXT")]"

e2e_step "a command that fails"
shell_command 'touch FAILED.TXT; exit 3'
e2e_wait_file "$drive_a/FAILED.TXT"
screen_is_back "after exit 3"

e2e_step "a command killed by a signal"
shell_command 'touch KILLED.TXT; kill -KILL $$'
e2e_wait_file "$drive_a/KILLED.TXT"
screen_is_back "after SIGKILL"

e2e_step "a command that names no program"
shell_command 'no-such-program-here; touch MISSING.TXT'
e2e_wait_file "$drive_a/MISSING.TXT"
screen_is_back "after a missing program"

e2e_step "an empty line runs nothing"
shell_command ''
screen_is_back "after an empty line"

e2e_step "quit"
e2e_tav_quit_clean

e2e_pass
