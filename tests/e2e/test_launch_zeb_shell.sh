# zeb's nested shell (F10) on a real terminal, with COMSPEC unset: the
# standard shell runs on the terminal's normal screen with the cursor on, in
# zeb's start directory and with zeb's drives; a command written there leaves
# its file; `exit` brings the same page back, the cursor on the first HEX
# cell of its line, and the HEX side edits the byte there. In a second
# run, F10 with COMSPEC naming a shell that is killed by a signal comes back
# the same way. The terminal is as it was once zeb ends.
#
# Usage: bash test_launch_zeb_shell.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_launch_zeb_shell.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"

drive_a="$E2E_TMP/a"  # zeb's start directory, drive A:
mkdir -p "$drive_a"
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345' >"$drive_a/DATA.BIN"

cat >"$E2E_TMP/killed-shell" <<EOF
#!/bin/sh
touch "$E2E_TMP/killed-shell.ran"
kill -KILL \$\$
EOF
chmod +x "$E2E_TMP/killed-shell"

# Two runs of zeb: the first with the standard shell, the second with
# COMSPEC naming the shell that is killed.
cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
unset COMSPEC ENV
export PS1='E2E-SH> '
stty -a >"$E2E_TMP/stty.before"
printf 'BEFORE-ZEB %s\\n' 1 2 3 4 5
"$ZEB" DATA.BIN
echo \$? >"$E2E_TMP/status.first"
COMSPEC="$E2E_TMP/killed-shell" "$ZEB" DATA.BIN
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
EOF

cursor_is() { [[ $(e2e_pane '#{cursor_flag} #{cursor_x},#{cursor_y}') == "$1" ]]; }

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "00000010 51 52 53 54 55 56 57 58 59 5A 30 31 32 33 34 35  QRSTUVWXYZ012345"

e2e_step "to the text side of byte 2 on the second row"
e2e_keys Down
e2e_until "the cursor on row 1" cursor_is "1 11,6"
e2e_keys Right
e2e_until "the cursor on byte 1" cursor_is "1 14,6"
e2e_keys Right
e2e_until "the cursor on byte 2" cursor_is "1 17,6"
e2e_keys Tab
e2e_until "the cursor on the text of byte 2" cursor_is "1 62,6"
page=$(e2e_screen)

e2e_step "F10: the standard shell on the normal screen"
e2e_keys F10
e2e_wait_for "E2E-SH>"
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "the shell runs on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "no cursor in the shell"
# The banner at the top of a cleared screen, the shell below it, as on the
# console; what the normal screen showed before zeb is gone.
[[ $(e2e_line 1) == "ZEB Version 4.5 COMMAND-SHELL" ]] || e2e_fail "line 1 is not the banner: $(e2e_line 1)"
[[ $(e2e_line 3) == "E2E-SH>"* ]] || e2e_fail "the shell does not start on line 3: $(e2e_screen | head -5)"
e2e_screen | grep -q BEFORE-ZEB && e2e_fail "the banner follows the screen's old lines"

e2e_step "a command in the shell"
e2e_type 'echo "in the shell $DOS_DRIVE_A" > SHELL.TXT'
e2e_keys Enter
e2e_wait_file "$drive_a/SHELL.TXT"
real_a=$(cd "$drive_a" && pwd -P)
e2e_until "SHELL.TXT written" test -s "$drive_a/SHELL.TXT"
[[ $(<"$drive_a/SHELL.TXT") == "in the shell $real_a" ]] || e2e_fail "SHELL.TXT holds [$(<"$drive_a/SHELL.TXT")]"

e2e_step "exit: the same page, the cursor on the first HEX cell of its line"
e2e_type exit
e2e_keys Enter
e2e_until "the cursor on column 12 of line 7" cursor_is "1 11,6"
e2e_until_eq "the same page" "$page" e2e_screen
[[ $(e2e_pane '#{alternate_on}') == 1 ]] || e2e_fail "zeb is not on the alternate screen"

e2e_step "the HEX side edits byte 0 of the row"
e2e_keys 7
e2e_keys e
e2e_wait_for "00000010 7E 52 53"
e2e_expect_bytes "$drive_a/DATA.BIN" 'ABCDEFGHIJKLMNOP~RSTUVWXYZ012345'
e2e_until "the cursor on byte 1" cursor_is "1 14,6"

e2e_step "ESC ends the first run"
e2e_keys Escape
e2e_wait_file "$E2E_TMP/status.first"
[[ $(<"$E2E_TMP/status.first") == 0 ]] || e2e_fail "the first run ended with status $(<"$E2E_TMP/status.first")"

e2e_step "second run: a shell killed by a signal brings the same page back"
e2e_wait_for "00000010 7E 52 53 54"
e2e_keys Down
e2e_until "the cursor on row 1" cursor_is "1 11,6"
e2e_keys Tab
e2e_until "the cursor on the text of byte 0" cursor_is "1 60,6"
page=$(e2e_screen)
e2e_keys F10
e2e_wait_file "$E2E_TMP/killed-shell.ran"
e2e_until "the cursor on column 12 of line 7" cursor_is "1 11,6"
e2e_until_eq "the same page" "$page" e2e_screen
e2e_keys 2
e2e_keys 0
e2e_wait_for "00000010 20 52 53"

e2e_step "ESC ends zeb"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "still on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "the cursor is still hidden"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
  e2e_fail "terminal modes changed: $(diff "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" | tr '\n' ' ')"

e2e_pass
