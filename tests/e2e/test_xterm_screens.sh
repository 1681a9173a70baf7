# tav and zeb in a real xterm, read back cell by cell: tav's main menu, the
# main menu's help box (End = HELP), the file selector, a normal compare
# stopped at a differing row and zeb's page of a file with Shift-JIS text,
# also with a search highlight. In an xterm that draws East Asian ambiguous-width characters one
# column wide (as tmux does) every line holds exactly 80 columns, the frames'
# corners and texts stand at the columns the tmux tests find them at.
#
# The same screens in an xterm started with -cjk_width (ambiguous-width
# characters two columns wide) are checked the same way: the programs ask
# the terminal at start-up, and there every box piece and symbol is one glyph
# over its two cells, every line still exactly 80 columns. First the harness
# shows that it sees the difference: the probe line at the start shows each
# ambiguous-width character as two columns, and the start-up width probe
# (run alone by width_probe_driver) finds "wide" there and "narrow" in the
# other xterm.
#
# Usage: bash test_xterm_screens.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"

TAV=${1:?usage: test_xterm_screens.sh /path/to/tav BUILD_DIR}
BUILD=${2:?usage: test_xterm_screens.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
# The programs start in drive A:, so their paths must not be relative.
TAV=$(realpath -- "$TAV")
ZEB=$(realpath -- "$ZEB")
PROBE=$(realpath -- "$BUILD/tests/width_probe_driver")
[[ -x $PROBE ]] || xt_fail "no width_probe_driver at $PROBE"
[[ -x $TAV ]] || xt_fail "no tav binary at $TAV"
[[ -x $ZEB ]] || xt_fail "no zeb binary at $ZEB"

drive_a="$XT_TMP/a"  # the programs' start directory, drive A:
mkdir -p "$drive_a"
# "ABC", 日本語, ｶﾀｶﾅ (half-width), ※ (an ambiguous-width symbol), a lead
# byte at the row's end whose trail starts the next row, "Txyz0123456789",
# あい across the row end, CR LF.
printf 'ABC\x93\xfa\x96\x7b\x8c\xea\xb6\xc0\xb6\xc5\x81\xa6\x87\x54xyz0123456789\x82\xa0\x82\xa2\r\n' \
  >"$drive_a/DATA.BIN"
# The normal compare's files: 40 bytes that differ in byte 0x13 only.
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' >"$drive_a/A.BIN"
printf 'AAAAAAAAAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAA' >"$drive_a/B.BIN"
printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$drive_a/TAV.CNF"

F=$XT_FFFF

# ---- the screens' checks, the same in both kinds of xterm --------------------
# Texts placed by these checks hold no ambiguous-width character, so their
# cells are the same in both kinds; the ambiguous ones are checked with
# xt_expect_symbol and xt_expect_piece_end, which accept either drawing.

# WIDE is set while the screens run in an xterm that draws ambiguous-width
# characters two columns wide: there every box piece must be one glyph over
# its two cells, as on the PC-98; elsewhere it is two narrow glyphs.
WIDE=""

frame_line() {  # frame_line N FIRST_COL LAST_COL LEFT RIGHT: a frame's top or bottom
  local n=$1 first=$2 last=$3 left=$4 right=$5
  xt_expect_at "$n" "$first" "$left"
  if [[ -n $WIDE ]]; then
    xt_expect_cells "$n" "$first" "$left$F─$F"
    xt_expect_cells "$n" "$((last - 1))" "$right$F"
  else
    xt_expect_at "$n" "$((first + 1))" "─"
  fi
  xt_expect_piece_end "$n" "$last" "$right"
}

side_lines() {  # side_lines FROM TO FIRST_COL LAST_COL: the frame's sides
  local n
  for ((n = $1; n <= $2; n++)); do
    xt_expect_at "$n" "$3" "│"
    xt_expect_piece_end "$n" "$4" "│"
  done
}

check_menu() {
  frame_line 1 1 80 "┌" "┐"
  side_lines 2 2 1 80
  frame_line 3 1 80 "└" "┘"
  xt_expect_at 2 4 "｢TAV"
  xt_expect_symbol 2 9 "Ⅱ"
  xt_expect_at 2 11 "｣ TAV  Version 1.2"
  xt_expect_at 10 21 "TAV"
  xt_expect_symbol 10 25 "Ⅱ"
  xt_expect_at 11 26 "　  ＴＡＶ"
  xt_expect_at 12 33 "Version 1.2"
  xt_expect_at 13 24 "Programmed by  the TAV developers"
  xt_expect_at 14 24 "Screen design  the TAV developers"
  xt_expect_at 15 23 "Specialized for PC9801/9821 Series"
  xt_expect_at 16 24 "Support        the TAV developers"
  frame_line 19 1 80 "┌" "┐"
  side_lines 20 24 1 80
  frame_line 25 1 80 "└" "┘"
  xt_expect_at 20 3 "［メインメニュー］"
  xt_expect_at 22 3 "通　常    簡　易    前　後    ｼﾞｬｰﾅﾙ     ｶｽﾀﾑ     ｴﾃﾞｨﾀｰ    環　境    終　了"
  xt_expect_at 24 3 "F1:ｱﾌﾟﾘｹｰｼｮﾝ     F2:シェル起動"
}

check_help() {
  # The title frame stays; the help box (columns 10-57, a column between its
  # two parts) and the explanation box (columns 1-78) cover the menu.
  frame_line 1 1 80 "┌" "┐"
  frame_line 3 1 80 "└" "┘"
  frame_line 5 10 57 "┌" "┐"
  side_lines 6 6 10 57
  xt_expect_at 6 24 "メインメニューの説明"
  xt_expect_at 7 10 "├"
  xt_expect_at 7 30 "┬"
  xt_expect_piece_end 7 57 "┤"
  local n
  for ((n = 8; n <= 12; n++)); do
    xt_expect_at "$n" 10 "│"
    xt_expect_at "$n" 30 "│"
    xt_expect_piece_end "$n" 57 "│"
  done
  xt_expect_at 8 13 "モードの選択"
  xt_expect_at 8 33 "ｶｰｿﾙ左右・ﾃﾝｷｰ４６"
  xt_expect_at 9 33 "ｽﾍﾟｰｽ・ﾘﾀｰﾝ"
  xt_expect_at 12 21 "終了"
  xt_expect_at 12 33 "ESC・終了を選択"
  xt_expect_at 13 10 "└"
  xt_expect_at 13 30 "┴"
  xt_expect_piece_end 13 57 "┘"
  frame_line 14 1 78 "┌" "┐"
  side_lines 15 23 1 78
  frame_line 24 1 78 "└" "┘"
  xt_expect_at 15 3 "単純にコンペアをしたい方は通常を選んで下さい"
  xt_expect_at 17 3 "前後ｱﾄﾞﾚｽ付きのコンペア・ジャーナル作成したい方は前後を選択して下さい"
  xt_expect_at 23 3 "ZEBを起動したい方はF1を、一時MS-DOSに戻りたい方はF2を押して下さい"
  frame_line 25 1 80 "└" "┘"
}

check_zeb() {
  frame_line 1 1 80 "┌" "┐"
  side_lines 2 2 1 80
  frame_line 3 1 80 "└" "┘"
  xt_expect_at 2 3 "｢ZEB｣      ＺＥＢ　Version 4.50 　　"
  xt_expect_at 4 1 "┌"
  xt_expect_at 4 3 "FILE:DATA.BIN "
  xt_expect_piece_end 4 80 "┐"
  side_lines 5 21 1 80
  frame_line 22 1 80 "└" "┘"
  xt_expect_at 5 3 "アドレス +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F  0123456789ABCDEF"
  xt_expect_at 6 3 "00000000 41 42 43 93 FA 96 7B 8C EA B6 C0 B6 C5 81 A6 87  ABC日本語ｶﾀｶﾅ"
  xt_expect_symbol 6 74 "※"
  xt_expect_at 6 76 "."
  xt_expect_at 7 3 "00000010 54 78 79 7A 30 31 32 33 34 35 36 37 38 39 82 A0  Txyz0123456789あ"
  xt_expect_at 8 3 "00000020 82 A2 0D 0A ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･ ･･  い..            "
  xt_expect_at 21 3 "000000F0 ･･ ･･"
  xt_expect_at 23 3 "HOME:先頭ADDR  HELP:最終ADDR　TAB:HEX<>ASCII ESC:終了"
  xt_expect_at 24 3 "F･1:１６進検索 F･2:ASCII検索　F･3:再検索　　 F･4:移動検索 　F･5:ﾗﾝﾁｬｰ検索"
  xt_expect_at 25 3 "F･6:ｱﾄﾞﾚｽ移動　F･7:設定の確認 F･8:10"
}

xt_lacks_text() { ! xt_has_text "$1"; }

check_selector() {
  # The list frame (columns 1-54, lines 4-20) beside the key legend.
  frame_line 4 1 54 "┌" "┐"
  side_lines 5 19 1 54
  frame_line 20 1 54 "└" "┘"
  xt_expect_at 5 12 "A.BIN"
  xt_expect_at 6 12 "B.BIN"
  xt_expect_at 7 9 "DATA.BIN"
  xt_expect_at 10 55 "　　　　選択：上下"
  xt_expect_at 13 55 "ドライブ変更：F1"
  xt_expect_at 23 4 "入力ファイル名を選んで下さい"
}

check_compare() {
  # Stopped at row 0x10: both rows, the mark and the increase under byte 3.
  frame_line 1 1 80 "┌" "┐"
  frame_line 3 1 80 "└" "┘"
  local col
  for col in 2 4 6 30 32 34; do xt_expect_symbol 4 "$col" "■"; done
  xt_expect_at 4 10 "通常コンペアモード"
  xt_expect_at 5 1 "┌"
  xt_expect_at 5 4 "マスタファイル：A:\A.BIN"
  xt_expect_piece_end 5 80 "┐"
  side_lines 6 7 1 80
  frame_line 8 1 80 "└" "┘"
  xt_expect_at 9 4 "トランファイル：A:\B.BIN"
  xt_expect_piece_end 9 80 "┐"
  xt_expect_at 7 3 "00000010 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA"
  xt_expect_at 11 3 "00000010 : 41 41 41 43 41 41 41 41 41 41 41 41 41 41 41 41 AAACAAAAAAAAAAAA"
  frame_line 12 1 80 "└" "┘"
  xt_expect_at 13 4 "１６進数比較増減"
  xt_expect_at 15 6 "不一致"
  xt_expect_symbol 15 23 "※"
  xt_expect_at 16 8 "増数"
  xt_expect_at 16 23 "02"
  frame_line 18 1 80 "└" "┘"
  frame_line 19 1 80 "┌" "┐"
  side_lines 20 24 1 80
  xt_expect_at 21 3 "このアドレスには不一致があります。何かキーを押すとコンペアを再開します。"
  frame_line 25 1 80 "└" "┘"
}

# ---- the harness itself: what each kind of xterm does with a known line ------

probe_line='A─※Ⅱあ|'
check_probe_narrow() { xt_expect_cells 1 1 "A─※Ⅱあ${F}|  "; }
check_probe_wide() { xt_expect_cells 1 1 "A─${F}※${F}Ⅱ${F}あ${F}|  "; }

show_probe() {  # show_probe [-cjk]: an xterm showing probe_line on its first line
  xt_start "$@" "$drive_a" bash -c 'printf "%s\n" "$1"; exec sleep 600' probe "$probe_line"
  xt_wait_for "|"
}

# The start-up probe (common/terminal/width_probe.*) on its own: it must tell
# the two kinds of xterm apart by the terminal's answer.
check_width_probe() {  # check_width_probe [-cjk] EXPECTED
  local expected=${*: -1}
  xt_start "${@:1:$#-1}" "$drive_a" bash -c '"$1"; exec sleep 600' probe "$PROBE"
  xt_wait_for "ambiguous width:"
  xt_screen | grep -qF -- "ambiguous width: $expected, other input: 0 bytes" ||
    xt_fail "the probe did not find \"$expected\""
}

# ---- the three screens in one kind of xterm ----------------------------------

# Runs the three screens' checks in an xterm started with the options given;
# SETTLE is xt_settle (a problem fails the test) or xt_settle_soft (problems
# are collected in FOUND).
FOUND=()
run_screens() {
  local settle=$1
  shift
  record() {  # record WHAT: the problems xt_settle_soft left
    local p
    for p in "${XT_PROBLEMS[@]}"; do FOUND+=("$1: $p"); done
  }

  xt_step "tav's main menu"
  xt_start "$@" "$drive_a" "$TAV"
  xt_wait_for "Programmed by"
  xt_wait_for "メインメニュー"
  "$settle" "the main menu" check_menu || record "main menu"

  xt_step "the main menu's help box (End = HELP)"
  xt_keys End
  xt_wait_for "メインメニューの説明"
  xt_wait_for "ZEBを起動したい方は"
  "$settle" "the help box" check_help || record "help box"
  xt_stop

  xt_step "tav's file selector and a normal compare stopped at a differing row"
  xt_start "$@" "$drive_a" "$TAV"
  xt_wait_for "メインメニュー"
  xt_keys Return
  xt_wait_for "入力ファイル名を選んで下さい"
  xt_wait_for "DATA.BIN"
  "$settle" "the file selector" check_selector || record "file selector"
  xt_keys Return
  xt_wait_for "対象ファイル名を選んで下さい"
  xt_keys Down
  xt_keys Return
  xt_wait_for "何かキーを押すとコンペアを開始します。"
  xt_keys s
  xt_wait_for "このアドレスには不一致があります。"
  "$settle" "the compare screen" check_compare || record "compare screen"
  xt_stop

  xt_step "zeb's page of a file with Shift-JIS text"
  xt_start "$@" "$drive_a" "$ZEB" DATA.BIN
  xt_wait_for "FILE:DATA.BIN"
  xt_wait_for "000000F0"
  "$settle" "zeb's page" check_zeb || record "zeb page"

  xt_step "zeb's page with a search highlight (F2)"
  xt_keys F2
  xt_wait_for "ASCII文字列を入れて下さい(20文字以内)"
  xt_type "xyz"
  xt_keys Return
  xt_until "the search dialog gone" xt_lacks_text "ASCII文字列を入れて下さい"
  # The occurrence on line 7 is drawn in reverse through the stream path:
  # every cell stays where it was.
  "$settle" "zeb's page with the highlight" check_zeb || record "zeb search highlight"
  xt_stop
}

xt_step "the probe line in an xterm without -cjk_width"
show_probe
xt_settle "ambiguous-width characters one column wide" check_probe_narrow
xt_step "the probe line in an xterm with -cjk_width"
show_probe -cjk
xt_settle "ambiguous-width characters two columns wide" check_probe_wide

xt_step "the start-up probe in an xterm without -cjk_width"
check_width_probe "narrow (moved one column)"
xt_step "the start-up probe in an xterm with -cjk_width"
check_width_probe -cjk "wide (moved two columns)"
xt_stop

run_screens xt_settle

WIDE=1
run_screens xt_settle -cjk
WIDE=""

xt_pass
