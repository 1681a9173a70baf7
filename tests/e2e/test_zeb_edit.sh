# zeb on a real terminal: a HEX-side overwrite, a double-byte character typed
# as UTF-8 on the ASCII side, HELP, ESC; the file and \ZEB.JNL hold exactly
# the changes, and the terminal is back as it was. A second run is ended by
# SIGTERM while it waits for the second digit of a byte: the file and the
# journal hold every change made before it, and the terminal is restored.
# A third run ends by Ctrl-C and gives the terminal back the same way.
#
# Usage: bash test_zeb_edit.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_zeb_edit.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"

drive_a="$E2E_TMP/a"  # zeb's start directory, drive A:
mkdir -p "$drive_a"
printf 'ABCDEFGHIJKLMNOPQRST' >"$drive_a/DATA.BIN"

# The pane runs zeb between two snapshots of the terminal's modes; zeb's
# process id is kept so that the test can signal exactly that process.
cat >"$E2E_TMP/run.sh" <<EOF
stty -a >"$E2E_TMP/stty.before"
( echo \$BASHPID >"$E2E_TMP/pid"; exec "$ZEB" DATA.BIN )
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
EOF

terminal_is_clean() {
  e2e_until_eq "zeb to be gone from the pane" sleep e2e_pane '#{pane_current_command}'
  [[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "still on the alternate screen"
  [[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "the cursor is still hidden"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
    e2e_fail "terminal modes changed: $(diff "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" | tr '\n' ' ')"
}

header='\r\nZEB Version 4.5 UPDATE-JOURNAL\r\nFILE:DATA.BIN\r\n'
address='\xB1\xC4\xDE\xDA\xBD:'  # ｱﾄﾞﾚｽ:
before='\x8F\x43\x90\xB3\x91\x4F:'  # 修正前:
after='\x8F\x43\x90\xB3\x8C\xE3:'  # 修正後:

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "FILE:DATA.BIN"
e2e_wait_for "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"
[[ $(e2e_line 2) == "│ ｢ZEB｣      ＺＥＢ　Version 4.50"*"│" ]] || e2e_fail "title: $(e2e_line 2)"
[[ $(e2e_pane '#{alternate_on}') == 1 ]] || e2e_fail "zeb is not on the alternate screen"
[[ $(e2e_pane '#{cursor_flag}') == 1 ]] || e2e_fail "no cursor on the dump"
[[ $(e2e_pane '#{cursor_x},#{cursor_y}') == 11,5 ]] || e2e_fail "cursor at $(e2e_pane '#{cursor_x},#{cursor_y}')"

e2e_step "HEX side: 4 a"
e2e_keys 4 a
e2e_wait_for "00000000 4A 42 43"
e2e_until_eq "the cursor on byte 1" 14,5 e2e_pane '#{cursor_x},#{cursor_y}'

e2e_step "ASCII side: あ typed as UTF-8 writes two bytes"
e2e_keys Tab  # TAB discards keys typed ahead of it: wait for it to act
e2e_until_eq "the cursor on the text of byte 1" 61,5 e2e_pane '#{cursor_x},#{cursor_y}'
e2e_type "あ"
e2e_wait_for "00000000 4A 82 A0 44"
e2e_expect_bytes "$drive_a/DATA.BIN" 'J\x82\xA0DEFGHIJKLMNOPQRST'

e2e_step "HELP redraws the page: the pair shows whole"
e2e_keys End
e2e_wait_for "JあDEFGHIJKLMNOP"

e2e_step "ESC ends with status 0"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
terminal_is_clean
e2e_expect_bytes "$drive_a/ZEB.JNL" \
  "${header}${address}00000000 ${before}41 ${after}4A \r\n${address}00000001 ${before}42 ${after}82\r\n${address}00000002 ${before}43 ${after}A0 \r\n"

e2e_step "second run, ended by SIGTERM while the second digit is awaited"
e2e_tmux kill-session -t e2e >/dev/null 2>&1
rm -f "$E2E_TMP/status"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "00000000 4A 82 A0 44"
# An arrow discards the keys typed ahead of it: one key at a time.
for x in 14 17 20 23; do
  e2e_keys Right
  e2e_until_eq "the cursor on column $((x + 4))" "$x,5" e2e_pane '#{cursor_x},#{cursor_y}'
done
e2e_keys 6 6
e2e_wait_for "00000000 4A 82 A0 44 66 46"
e2e_keys 7
e2e_wait_for "00000000 4A 82 A0 44 66 76"
kill -TERM "$(<"$E2E_TMP/pid")"
e2e_wait_for "E2E-DONE status=143"
terminal_is_clean
e2e_expect_bytes "$drive_a/DATA.BIN" 'J\x82\xA0DfFGHIJKLMNOPQRST'
e2e_expect_bytes "$drive_a/ZEB.JNL" \
  "${header}${address}00000000 ${before}41 ${after}4A \r\n${address}00000001 ${before}42 ${after}82\r\n${address}00000002 ${before}43 ${after}A0 \r\n${header}${address}00000004 ${before}45 ${after}66 \r\n"

e2e_step "third run, ended by Ctrl-C (there is no break handler): status 130"
e2e_tmux kill-session -t e2e >/dev/null 2>&1
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "00000000 4A 82 A0 44 66 46"
e2e_keys C-c
e2e_wait_for "E2E-DONE status=130"
terminal_is_clean
e2e_expect_bytes "$drive_a/DATA.BIN" 'J\x82\xA0DfFGHIJKLMNOPQRST'

e2e_pass
