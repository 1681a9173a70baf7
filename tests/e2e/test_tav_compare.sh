# tav's normal and simple compare modes on a real terminal: both files chosen
# with the selector, the stop at the differing row, the result, the compare
# journal byte for byte (the same from both modes); then a long simple walk
# paused by a key and ended with ESC, leaving the header lines alone.
#
# Usage: bash test_tav_compare.sh /path/to/tav
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_tav_compare.sh /path/to/tav}
[[ -x $TAV ]] || e2e_fail "no tav binary at $TAV"
command -v iconv >/dev/null || e2e_fail "iconv is needed to spell the journal's Shift-JIS"

# tav's start directory, drive A:, in memory where the machine has it: the
# long walk below goes over 15 TiB of sparse files, whose holes tmpfs reports.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  drive_a=$(mktemp -d /dev/shm/tav-e2e.XXXXXX) || e2e_fail "mktemp in /dev/shm"
  trap 'rm -rf "$drive_a"; e2e_cleanup' EXIT
else
  drive_a="$E2E_TMP/a"
  mkdir -p "$drive_a"
fi
# 40 bytes that differ in byte 0x13 only ('A' against 'C').
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' >"$drive_a/A.BIN"
printf 'AAAAAAAAAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAA' >"$drive_a/B.BIN"
printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$drive_a/TAV.CNF"

cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
"$TAV"
echo "E2E-DONE status=\$?"
exec sleep 600
EOF

sj() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
blanks() { printf '%*s' "$1" ''; }

# The compare journal of the two files, written out from the format.
expected_journal() {
  sj '入力ファイル：'; printf 'A:\\A.BIN \r\n'
  sj '対象ファイル：'; printf 'A:\\B.BIN \r\n'
  printf ' '; sj 'アドレス'; printf ' \x81\x40  +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F      KANJI\r\n'
  printf 'MST-00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n'
  printf 'TRN-00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA\r\n'
  printf 'EXE-C          '; blanks 9; printf '\x81\xA6 '; blanks 36; printf '\r\n'
  sj '増数１６進'; blanks 5; blanks 9; printf '02 '; blanks 36; printf '\r\n'
  sj '減数１６進'; blanks 5; blanks 48; printf '\r\n'
  printf '\r\n\r\n\r\n'
  sj '不一致バイト数－'; printf '1'
}
expected_journal >"$E2E_TMP/expected.jnl"

check_journal() {
  cmp -s "$drive_a/TAV.JNL" "$E2E_TMP/expected.jnl" ||
    e2e_fail "journal differs: $(cmp "$drive_a/TAV.JNL" "$E2E_TMP/expected.jnl" 2>&1)"
}

line_is() { [[ $(e2e_line "$1") == "$2" ]] || e2e_fail "line $1 is [$(e2e_line "$1")], not [$2]"; }

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "通　常"

e2e_step "normal mode: choose the files"
e2e_keys Enter
e2e_tav_choose_files
e2e_wait_for "何かキーを押すとコンペアを開始します。"
line_is 4 " ■ ■ ■   通常コンペアモード  ■ ■ ■"
[[ -e $drive_a/TAV.JNL && ! -s $drive_a/TAV.JNL ]] || e2e_fail "the journal is not there, empty, before the start"

e2e_step "normal mode: the stop at row 00000010"
e2e_keys s
e2e_wait_for "このアドレスには不一致があります。"
line_is 7 "│ 00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA  │"
line_is 11 "│ 00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA  │"
line_is 15 "│    不一致           ※                                                        │"
line_is 16 "│      増数           02                                                       │"

e2e_step "normal mode: the result and the journal"
e2e_keys x
e2e_wait_for "不一致バイトは1バイトです。"
e2e_wait_for "何かキーを押すとメニューに戻ります。"
line_is 7 "│ 00000020 : 41 41 41 41 41 41 41 41                         AAAAAAAA          │"
check_journal

e2e_step "back to the menu"
e2e_keys q
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "通　常"

e2e_step "simple mode: the same journal, no stop"
rm -f "$drive_a/TAV.JNL"
e2e_keys Right
e2e_wait_highlight 22 "簡　易"
e2e_keys Enter
e2e_tav_choose_files
e2e_wait_for "何かキーを押すとコンペアを開始します。"
line_is 7 "│        画面確認はありません                                                  │"
e2e_keys s
e2e_wait_for "不一致バイトは1バイトです。"
check_journal
e2e_keys q
e2e_wait_for "［メインメニュー］"

e2e_step "simple mode: a long walk paused by a key, ended by ESC"
# Sparse files of 15 TiB, identical: long enough to press a key in the walk
# (holes are not read; the walk passes them at some TiB a second).
rm -f "$drive_a/A.BIN" "$drive_a/B.BIN" "$drive_a/TAV.JNL"
truncate -s 15T "$drive_a/A.BIN" "$drive_a/B.BIN"
e2e_wait_highlight 22 "簡　易"
e2e_keys Enter
e2e_tav_choose_files
e2e_wait_for "何かキーを押すとコンペアを開始します。"
e2e_keys s
e2e_wait_for "現在ｱﾄﾞﾚｽ："
# The walk moves: its offset line changes on the screen, and tav reads the
# files (the bytes it has read, from /proc, grow).
tav_pid=$(e2e_pane "#{pane_pid}")
tav_pid=$(tr -d " " <"/proc/$tav_pid/task/$tav_pid/children")
[[ $tav_pid =~ ^[0-9]+$ ]] || e2e_fail "no single tav process under the pane: [$tav_pid]"
tav_read() { awk '/^rchar:/ {print $2}' "/proc/$tav_pid/io"; }
moving_from=$(e2e_line 21)
offset_moved() { [[ $(e2e_line 21) != "$moving_from" ]]; }
e2e_until "the walk's offset to move" offset_moved
e2e_keys p
# Paused: the offset line and the bytes read stay the same over ten polls in
# a row (the reader may fill its blocks ahead first); a walk that went on
# would change both on every poll. The journal does not grow either.
stable_polls=0 last_line="" last_read=""
paused_long_enough() {
  local line read
  line=$(e2e_line 21) read=$(tav_read)
  if [[ $line == "$last_line" && $read == "$last_read" ]]; then
    ((++stable_polls))
  else
    stable_polls=0 last_line=$line last_read=$read
  fi
  ((stable_polls >= 10))
}
journal_before=$(stat -c %s "$drive_a/TAV.JNL")
e2e_until "the walk to stay paused" paused_long_enough
[[ $last_line == *"現在ｱﾄﾞﾚｽ："* ]] || e2e_fail "the paused walk shows no offset: $last_line"
[[ $(stat -c %s "$drive_a/TAV.JNL") == "$journal_before" ]] || e2e_fail "the journal grew while the walk was paused"
e2e_lacks_text "不一致バイトは" || e2e_fail "the walk ended instead of pausing"
e2e_keys Escape
e2e_wait_for "［メインメニュー］"
{ sj '入力ファイル：'; printf 'A:\\A.BIN \r\n'; sj '対象ファイル：'; printf 'A:\\B.BIN \r\n'; } >"$E2E_TMP/header.jnl"
cmp -s "$drive_a/TAV.JNL" "$E2E_TMP/header.jnl" || e2e_fail "the journal of the ended walk is not the header lines alone"

e2e_step "quit"
e2e_keys Escape
e2e_wait_for "ＴＡＶを終了しますか？"
e2e_keys Right Enter
e2e_wait_for "E2E-DONE status=0"
e2e_pass
