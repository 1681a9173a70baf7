# tav's application menu on a real terminal. \QAF TAV with no qaf anywhere
# runs nothing and tav goes on; a stand-in qaf on PATH is then started with
# the one argument TAV, sees tav's drives, and one killed by a signal leaves
# tav working. \ZEB TAV starts the zeb beside tav: it chooses the file with
# its selector, edits a byte, ends with ESC, and tav's whole screen is back
# with its own keys working. The terminal is as it was once tav ends.
#
# Usage: bash test_launch_zeb.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_launch_zeb.sh /path/to/tav BUILD_DIR}
BUILD=${2:?usage: test_launch_zeb.sh /path/to/tav BUILD_DIR}
[[ -x $TAV ]] || e2e_fail "no tav binary at $TAV"
[[ -x $BUILD/zeb ]] || e2e_fail "no zeb binary at $BUILD/zeb"
[[ $(dirname "$TAV") -ef $BUILD ]] || e2e_fail "zeb is not beside tav"

drive_a="$E2E_TMP/a"  # tav's start directory, drive A:
tools="$E2E_TMP/tools" # on PATH, empty until qaf is put there
mkdir -p "$drive_a" "$tools"
printf 'ABCDEFGHIJKLMNOP' >"$drive_a/DATA.BIN"

cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
export PATH="$tools:/usr/bin:/bin"
stty -a >"$E2E_TMP/stty.before"
"$TAV"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
EOF

# The screen with trailing blanks removed, line by line.
screen_trimmed() { e2e_screen | sed 's/ *$//'; }
screen_is() { [[ $(screen_trimmed) == "$1" ]]; }
wait_screen() {
  e2e_until "the screen: $2" screen_is "$1"
}

frame_top='┌──────────────────────────────────────────────────────────────────────────────┐'
frame_bottom='└──────────────────────────────────────────────────────────────────────────────┘'
title_bar="$frame_top
│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
$frame_bottom"
blank15=""
for _ in {1..15}; do blank15+=$'\n'; done
app_menu_screen="$title_bar$blank15
$frame_top
│ ［TAVアプリケーションメニュー］                                              │
│                                                                              │
│ ZEB起動        QAF起動        　終　了　                                     │
│                                                                              │
│                                                                              │
$frame_bottom"
main_menu_screen="$title_bar$blank15
$frame_top
│ ［メインメニュー］                                                           │
│                                                                              │
│ 通　常    簡　易    前　後    ｼﾞｬｰﾅﾙ     ｶｽﾀﾑ     ｴﾃﾞｨﾀｰ    環　境    終　了 │
│                                                                              │
│ F1:ｱﾌﾟﾘｹｰｼｮﾝ     F2:シェル起動                                               │
$frame_bottom"

# The application menu reads without flushing, but a tool started from it
# takes the keyboard: one key at a time, each waiting for the screen.
e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "通　常"

e2e_step "F1 opens the application menu"
e2e_keys F1
e2e_wait_for "［TAVアプリケーションメニュー］"
e2e_wait_highlight 22 "ZEB起動"
e2e_keys Right
e2e_wait_highlight 22 "QAF起動"

e2e_step "\\QAF TAV with no qaf runs nothing; the screen is drawn anew"
e2e_keys Enter
e2e_wait_gone "Programmed by"  # the title bar's redraw cleared the banner
wait_screen "$app_menu_screen" "the application menu, whole"
e2e_wait_highlight 22 "QAF起動"

e2e_step "a stand-in qaf on PATH: one argument, TAV, and tav's drives"
cat >"$tools/qaf" <<EOF
#!/bin/sh
printf '%s\n' "\$#" "\$@" "\$DOS_DRIVE_A" "\$(pwd -P)" >"$E2E_TMP/qaf.seen"
EOF
chmod +x "$tools/qaf"
e2e_keys Enter
e2e_wait_file "$E2E_TMP/qaf.seen"
wait_screen "$app_menu_screen" "the application menu after qaf"
e2e_wait_highlight 22 "QAF起動"
real_a=$(cd "$drive_a" && pwd -P)
expected_seen=$(printf '1\nTAV\n%s\n%s' "$real_a" "$real_a")
[[ $(<"$E2E_TMP/qaf.seen") == "$expected_seen" ]] ||
  e2e_fail "qaf saw [$(tr '\n' '|' <"$E2E_TMP/qaf.seen")], expected [$(tr '\n' '|' <<<"$expected_seen")]"

e2e_step "a qaf killed by a signal leaves tav working"
cat >"$tools/qaf" <<EOF
#!/bin/sh
touch "$E2E_TMP/qaf.killed"
kill -KILL \$\$
EOF
e2e_keys Enter
e2e_wait_file "$E2E_TMP/qaf.killed"
wait_screen "$app_menu_screen" "the application menu after the killed qaf"
e2e_keys Left
e2e_wait_highlight 22 "ZEB起動"

e2e_step "\\ZEB TAV: zeb's selector, then its page"
e2e_keys Enter
e2e_wait_for "編集ファイル名を選んで下さい"
e2e_until "DATA.BIN highlighted" e2e_has_highlight 5
[[ $(e2e_highlight 5) == *DATA.BIN* ]] || e2e_fail "DATA.BIN is not highlighted: $(e2e_highlight 5)"
e2e_keys Enter
e2e_wait_for "FILE:A:\\DATA.BIN"
e2e_wait_for "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"

e2e_step "zeb edits the first byte"
e2e_keys 7
e2e_keys a
e2e_wait_for "00000000 7A 42 43"
e2e_expect_bytes "$drive_a/DATA.BIN" 'zBCDEFGHIJKLMNOP'

e2e_step "ESC ends zeb: tav's whole screen is back"
e2e_keys Escape
wait_screen "$app_menu_screen" "the application menu after zeb"
e2e_wait_highlight 22 "ZEB起動"
[[ $(e2e_pane '#{alternate_on}') == 1 ]] || e2e_fail "tav is not on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 0 ]] || e2e_fail "the cursor is visible in the menu"
e2e_expect_bytes "$drive_a/ZEB.JNL" \
  '\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:A:\\DATA.BIN\r\n\xB1\xC4\xDE\xDA\xBD:00000000 \x8F\x43\x90\xB3\x91\x4F:41 \x8F\x43\x90\xB3\x8C\xE3:7A \r\n'

e2e_step "tav's keys work again"
e2e_keys Right
e2e_wait_highlight 22 "QAF起動"
e2e_keys Right
e2e_wait_highlight 22 "  終　了  "
e2e_keys Enter
wait_screen "$main_menu_screen" "the main menu"
e2e_wait_highlight 22 "通　常"

e2e_step "quit"
e2e_tav_quit_clean

e2e_pass
