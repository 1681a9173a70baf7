# tav's two repair modes on a real terminal. The custom mode stops at the
# differing row; one master byte and one transaction byte are typed in the
# byte editor, and both files hold exactly the repaired bytes afterwards.
# The editor compare mode shows the differing byte in blue and its signed
# difference; two digits typed on it are written back by ESC.
#
# Usage: bash test_tav_repair.sh /path/to/tav
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_tav_repair.sh /path/to/tav}
[[ -x $TAV ]] || e2e_fail "no tav binary at $TAV"

drive_a="$E2E_TMP/a"  # tav's start directory, drive A:
mkdir -p "$drive_a"
# 40 bytes; the transaction differs in byte 0x13 ('T' against 'x').
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn' >"$drive_a/A.BIN"
printf 'ABCDEFGHIJKLMNOPQRSxUVWXYZabcdefghijklmn' >"$drive_a/B.BIN"

cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
"$TAV"
echo "E2E-DONE status=\$?"
exec sleep 600
EOF

line_is() { [[ $(e2e_line "$1") == "$2" ]] || e2e_fail "line $1 is [$(e2e_line "$1")], not [$2]"; }
cursor_at() { [[ $(e2e_pane '#{cursor_x},#{cursor_y}') == "$1" ]]; }
# Line N as the terminal draws it, with its colour sequences.
raw_line() { e2e_tmux capture-pane -p -e -t e2e | sed -n "${1}p"; }
blue_has() { [[ $(raw_line "$1") == *$'\e[34m'"$2"* ]]; }

# One key in a screen that flushes before each read, then its effect.
key_then() {
  local key=$1
  shift
  e2e_keys "$key"
  e2e_until "$key to act" "$@"
}

e2e_step "start"
e2e_start "$drive_a" bash "$E2E_TMP/run.sh"
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "通　常"
for item in "簡　易" "前　後" "ｼﾞｬｰﾅﾙ" "ｶｽﾀﾑ"; do
  key_then Right highlight_has 22 "$item"
done

e2e_step "custom mode: the stop at row 00000010"
e2e_keys Enter
e2e_tav_choose_files
e2e_wait_for "何かキーを押すとコンペアを開始します。"
line_is 4 " ■ ■ ■   カスタムコンペアモード  ■ ■ ■"
e2e_keys s
e2e_wait_for "このアドレスには不一致があります。  修正しますか？"
line_is 7 "│ 00000010 : 51 52 53 54 55 56 57 58 59 5A 61 62 63 64 65 66 QRSTUVWXYZabcdef  │"
line_is 11 "│ 00000010 : 51 52 53 78 55 56 57 58 59 5A 61 62 63 64 65 66 QRSxUVWXYZabcdef  │"
e2e_wait_highlight 22 "す　る"

e2e_step "custom mode: master byte 3 becomes 78"
key_then Enter e2e_wait_highlight 7 "51"
for cell in 52 53 54; do key_then Right highlight_has 7 "$cell"; done
key_then Enter e2e_has_text "修正後の１６進数を入れて下さい。"
e2e_type "78"
e2e_keys Enter
e2e_wait_gone "修正後の１６進数を入れて下さい。"
e2e_wait_highlight 7 "78"

e2e_step "custom mode: transaction byte 0 becomes 71"
key_then Down highlight_has 11 "78"
for cell in 53 52 51; do key_then Left highlight_has 11 "$cell"; done
key_then Enter e2e_has_text "修正後の１６進数を入れて下さい。"
e2e_type "71"
e2e_keys Enter
e2e_wait_gone "修正後の１６進数を入れて下さい。"
e2e_wait_highlight 11 "71"

e2e_step "custom mode: ESC ends the editor, the walk ends, both files repaired"
e2e_keys Escape
e2e_wait_for "［メインメニュー］"
e2e_until "ｶｽﾀﾑ highlighted" highlight_has 22 "ｶｽﾀﾑ"
e2e_expect_bytes "$drive_a/A.BIN" 'ABCDEFGHIJKLMNOPQRSxUVWXYZabcdefghijklmn'
e2e_expect_bytes "$drive_a/B.BIN" 'ABCDEFGHIJKLMNOPqRSxUVWXYZabcdefghijklmn'

e2e_step "editor mode: the differing byte in blue"
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn' >"$drive_a/A.BIN"
key_then Right highlight_has 22 "ｴﾃﾞｨﾀｰ"
e2e_keys Enter
e2e_tav_choose_files
e2e_wait_for "MST:TRN増減："
line_is 7 "│  00000000   41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP │"
line_is 18 "│  00000000   41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP │"
e2e_until "bytes 0x10 and 0x13 in blue" blue_has 8 "51"
blue_has 8 "54" || e2e_fail "byte 0x13 is not blue: $(raw_line 8 | od -c | head -5)"
e2e_until "the cursor on byte 0" cursor_at 14,6

e2e_step "editor mode: 78 typed on byte 0x13, written back by ESC"
key_then Down cursor_at 14,7
line_is 18 "│  00000010   71 52 53 78 55 56 57 58 59 5A 61 62 63 64 65 66 qRSxUVWXYZabcdef │"
for x in 17 20 23; do key_then Right cursor_at "$x,7"; done
e2e_wait_for "MST:TRN増減：-24"
e2e_type "78"
e2e_wait_for "│  00000010   51 52 53 78 55"
e2e_wait_for "MST:TRN増減："
e2e_keys Escape
e2e_wait_for "終了です。　何かキーを押して下さい。"
e2e_expect_bytes "$drive_a/A.BIN" 'ABCDEFGHIJKLMNOPQRSxUVWXYZabcdefghijklmn'
e2e_expect_bytes "$drive_a/B.BIN" 'ABCDEFGHIJKLMNOPqRSxUVWXYZabcdefghijklmn'
e2e_keys q
e2e_wait_for "［メインメニュー］"
e2e_until "ｴﾃﾞｨﾀｰ highlighted" highlight_has 22 "ｴﾃﾞｨﾀｰ"

e2e_step "quit"
e2e_keys Escape
e2e_wait_for "ＴＡＶを終了しますか？"
e2e_keys Right Enter
e2e_wait_for "E2E-DONE status=0"
e2e_pass
