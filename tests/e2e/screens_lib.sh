# The screens of tav and zeb that the real-terminal tests read back cell by
# cell, and the one walk that shows them all, shared by test_xterm_screens.sh
# (xterm, both kinds), test_mlterm_screens.sh, test_urxvt_screens.sh and
# test_gnuscreen_screens.sh.
# Source it after xterm_lib.sh, with TAV, ZEB and PROBE set.
#
# In an xterm every screen passes its check (the frames' corners and the
# texts at the columns the tmux tests find them at) and is saved as the
# reference of its kind: narrow (ambiguous-width characters one column, as
# in xterm and urxvt and mlterm -a 1) or wide (two columns, as in
# xterm -cjk_width and mlterm -a 2). Every other terminal must then show
# each screen exactly as the xterm of its kind did, cell for cell.
#
#   screens_walk MODE KIND...   the walk in a terminal started with
#                               xt_start KIND...; MODE is check (an xterm:
#                               each screen checked, then saved) or compare
#                               (each screen equal to the saved one; the
#                               differences are collected in SCREENS_FOUND)
#   screens_report              fails the test if SCREENS_FOUND holds any
#   show_probe KIND...          a terminal showing probe_line on line 1
#   check_probe_narrow/_wide    (for xt_settle) the probe line's cells
#   check_width_probe KIND... EXPECTED
#                               the start-up width probe finds EXPECTED

F=$XT_FFFF
SCREENS_REF=$XT_TMP/reference  # the xterm's screens, one file each
SCREENS_FOUND=()
mkdir -p "$SCREENS_REF"

# Drive A: for each run, copied afresh from a template so that every terminal
# shows the same directory (the runs write journals), with the same times.
SCREENS_TEMPLATE=$XT_TMP/a.template
drive_a="$XT_TMP/a"  # the programs' start directory, drive A:
mkdir -p "$SCREENS_TEMPLATE"
# "ABC", 日本語, ｶﾀｶﾅ (half-width), ※ (an ambiguous-width symbol), a lead
# byte at the row's end whose trail starts the next row, "Txyz0123456789",
# あい across the row end, CR LF.
printf 'ABC\x93\xfa\x96\x7b\x8c\xea\xb6\xc0\xb6\xc5\x81\xa6\x87\x54xyz0123456789\x82\xa0\x82\xa2\r\n' \
  >"$SCREENS_TEMPLATE/DATA.BIN"
# The normal compare's files: 40 bytes that differ in byte 0x13 only.
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' >"$SCREENS_TEMPLATE/A.BIN"
printf 'AAAAAAAAAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAA' >"$SCREENS_TEMPLATE/B.BIN"
printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$SCREENS_TEMPLATE/TAV.CNF"
# More files than the selector's list shows (15 rows), so that moving down
# scrolls it: X01.BIN .. X16.BIN come after the others.
for n in $(seq -w 1 16); do printf 'X' >"$SCREENS_TEMPLATE/X$n.BIN"; done
# A directory: its row holds full-width blanks, the bar moves onto it and
# the list changes as the selector enters it and comes back.
mkdir -p "$SCREENS_TEMPLATE/SUB"
printf 'X' >"$SCREENS_TEMPLATE/SUB/ONE.BIN"
touch -d '2024-02-29 12:34:56' "$SCREENS_TEMPLATE"/* "$SCREENS_TEMPLATE"/SUB/*

fresh_drive_a() {
  rm -rf "$drive_a"
  cp -a "$SCREENS_TEMPLATE" "$drive_a"
}
fresh_drive_a

# ---- the screens' checks, the same in both kinds of xterm --------------------
# Texts placed by these checks hold no ambiguous-width character, so their
# cells are the same in both kinds; the ambiguous ones are checked with
# xt_expect_symbol and xt_expect_piece_end, which accept either drawing.

# WIDE is set while the screens run in a terminal that draws ambiguous-width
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

blanks() { printf '%*s' "$1" ''; }

# Columns 3-78 of line N (inside a frame as wide as the screen) hold TEXT,
# then blanks.
expect_inside() {
  local n=$1 cells
  cells=$(xt_cells "$2")
  while ((${#cells} < 76)); do cells+=" "; done
  xt_expect_cells "$n" 3 "$cells"
}

check_menu() {
  frame_line 1 1 80 "┌" "┐"
  side_lines 2 2 1 80
  frame_line 3 1 80 "└" "┘"
  xt_expect_at 2 4 "｢TAV"
  xt_expect_symbol 2 9 "Ⅱ"
  xt_expect_at 2 11 "｣ TAV  Version 1.2"
  # Nothing between the title and the banner, nor around the banner.
  local n
  for n in 4 5 6 7 8 9 17 18; do xt_expect_line "$n" ""; done
  xt_expect_at 10 1 "$(blanks 20)TAV"
  xt_expect_symbol 10 25 "Ⅱ"
  xt_expect_at 10 27 "$(blanks 54)"
  xt_expect_line 11 "$(blanks 25)　  ＴＡＶ"
  xt_expect_line 12 "$(blanks 32)Version 1.2"
  xt_expect_line 13 "$(blanks 23)Programmed by  the TAV developers"
  xt_expect_line 14 "$(blanks 23)Screen design  the TAV developers"
  xt_expect_line 15 "$(blanks 22)Specialized for PC9801/9821 Series"
  xt_expect_line 16 "$(blanks 23)Support        the TAV developers"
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

# A dialog of zeb's over its page: the page's frame and the dialog's left
# edge, its first text ZEB_DIALOG_TEXT, its bottom on line ZEB_DIALOG_BOTTOM.
ZEB_DIALOG_TEXT=""
ZEB_DIALOG_BOTTOM=8
check_zeb_dialog() {
  frame_line 1 1 80 "┌" "┐"
  frame_line 3 1 80 "└" "┘"
  xt_expect_at 4 3 "FILE:DATA.BIN "
  xt_expect_at 5 3 "ア"
  xt_expect_at 5 5 "┌"
  xt_expect_at 6 5 "│"
  xt_expect_at 6 7 "$ZEB_DIALOG_TEXT"
  xt_expect_at "$ZEB_DIALOG_BOTTOM" 5 "└"
  side_lines 5 21 1 80
  frame_line 22 1 80 "└" "┘"
  xt_expect_at 23 3 "HOME:先頭ADDR  HELP:最終ADDR　TAB:HEX<>ASCII ESC:終了"
}

xt_lacks_text() { ! xt_has_text "$1"; }

# The selector's list frame (columns 1-54, lines 4-20) beside the key
# legend, its right edge whole on every line, the prompt PROMPT on line 23.
SELECTOR_PROMPT="入力ファイル名を選んで下さい"
SELECTOR_DIR='\'  # the directory line: "\" at first, "A:\" once it has changed
check_selector_frame() {
  frame_line 4 1 54 "┌" "┐"
  side_lines 5 19 1 54
  frame_line 20 1 54 "└" "┘"
  xt_expect_at 10 55 "　　　　選択：上下"
  xt_expect_at 13 55 "ドライブ変更：F1"
  xt_expect_line 23 "   $SELECTOR_PROMPT"
}

check_selector() {  # the list's first page
  check_selector_frame
  xt_expect_at 5 12 "A.BIN"
  xt_expect_at 6 12 "B.BIN"
  xt_expect_at 7 9 "DATA.BIN"
  xt_expect_at 8 14 "SUB       <DIRECT>"
  xt_expect_at 9 10 "TAV.CNF"
  xt_expect_at 10 10 "X01.BIN"
  xt_expect_line 24 "   現在のディレクトリ：$SELECTOR_DIR"
}

check_selector_scrolled() {  # the list moved on: X16.BIN on its last row
  check_selector_frame
  xt_expect_at 19 10 "X16.BIN"
}

check_selector_sub() {  # in SUB: ".", ".." and ONE.BIN, the rest blank
  check_selector_frame
  xt_expect_at 5 3 "$(blanks 13).       <DIRECT>$(blanks 21)"
  xt_expect_at 6 3 "$(blanks 12)..       <DIRECT>$(blanks 21)"
  xt_expect_at 7 10 "ONE.BIN"
  local n
  for ((n = 8; n <= 19; n++)); do xt_expect_at "$n" 3 "$(blanks 50)"; done
  xt_expect_line 24 "   現在のディレクトリ：A:\\SUB\\"
}

check_compare_start() {
  # The compare screen before it starts: its boxes empty, no piece of the
  # selector left (its prompt stood on line 23).
  frame_line 1 1 80 "┌" "┐"
  frame_line 3 1 80 "└" "┘"
  xt_expect_at 4 10 "通常コンペアモード"
  xt_expect_at 5 4 "マスタファイル：A:\A.BIN"
  xt_expect_at 9 4 "トランファイル：A:\B.BIN"
  frame_line 19 1 80 "┌" "┐"
  side_lines 20 24 1 80
  expect_inside 21 "何かキーを押すとコンペアを開始します。"
  local n
  for n in 20 22 23 24; do expect_inside "$n" ""; done
  frame_line 25 1 80 "└" "┘"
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
  expect_inside 21 "このアドレスには不一致があります。何かキーを押すとコンペアを再開します。"
  expect_inside 23 "コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。"
  local n
  for n in 20 22 24; do expect_inside "$n" ""; done
  frame_line 25 1 80 "└" "┘"
}

# ---- the harness itself: what each kind of terminal does with a known line ---

probe_line='A─※Ⅱあ|'
check_probe_narrow() { xt_expect_cells 1 1 "A─※Ⅱあ${F}|  "; }
check_probe_wide() { xt_expect_cells 1 1 "A─${F}※${F}Ⅱ${F}あ${F}|  "; }

show_probe() {  # show_probe [KIND]: a terminal showing probe_line on its first line
  xt_start "$@" "$drive_a" bash -c 'printf "%s\n" "$1"; exec sleep 600' probe "$probe_line"
  xt_wait_for "|"
}

# The start-up probe (common/terminal/width_probe.*) on its own: it must tell
# the two kinds of terminal apart by the terminal's answer.
check_width_probe() {  # check_width_probe [KIND] EXPECTED
  local expected=${*: -1}
  xt_start "${@:1:$#-1}" "$drive_a" bash -c '"$1"; exec sleep 600' probe "$PROBE"
  xt_wait_for "ambiguous width:"
  xt_screen | grep -qF -- "ambiguous width: $expected, other input: 0 bytes" ||
    xt_fail "the probe did not find \"$expected\""
}

# ---- the walk ----------------------------------------------------------------

SCREENS_MODE=""
SCREENS_KIND=""  # narrow or wide: which xterm's screens a terminal matches
SCREENS_COMPARE_TIMEOUT=${SCREENS_COMPARE_TIMEOUT:-5}  # seconds a screen may take to match

SCREENS_REF_FILE=""
screens_match_reference() { xt_expect_screen "$SCREENS_REF_FILE" "xterm"; }

# screens_point NAME CHECK: the screen shown now, checked and saved (check) or
# compared with the saved one (compare).
screens_point() {
  local name=$1 check=$2
  SCREENS_REF_FILE=$SCREENS_REF/$SCREENS_KIND-$name
  case $SCREENS_MODE in
    check)
      # Checked, and the same on the next read: the whole screen is drawn.
      local previous=""
      while :; do
        xt_settle "$name" "$check"
        [[ $(xt_screen) == "$previous" ]] && break
        previous=$(xt_screen)
      done
      xt_save_screen "$SCREENS_REF_FILE"
      ;;
    compare)
      [[ -f $SCREENS_REF_FILE ]] || xt_fail "no xterm screen \"$name\" to compare with"
      local p
      XT_SOFT_TIMEOUT=$SCREENS_COMPARE_TIMEOUT xt_settle_soft "$name" screens_match_reference ||
        for p in "${XT_PROBLEMS[@]}"; do SCREENS_FOUND+=("$XT_MODE, $name: $p"); done
      ;;
  esac
}

screens_walk() {  # screens_walk check|compare [KIND]
  SCREENS_MODE=$1
  shift
  SCREENS_KIND=narrow
  [[ -n $WIDE ]] && SCREENS_KIND=wide

  xt_step "tav's main menu"
  fresh_drive_a
  xt_start "$@" "$drive_a" "$TAV"
  xt_wait_for "Programmed by"
  xt_wait_for "メインメニュー"
  screens_point "main menu" check_menu

  xt_step "the main menu's help box (End = HELP)"
  xt_keys End
  xt_wait_for "メインメニューの説明"
  xt_wait_for "ZEBを起動したい方は"
  screens_point "help box" check_help

  xt_step "the main menu again, the help box closed (Escape)"
  xt_keys Escape
  xt_until "the help box gone" xt_lacks_text "ZEBを起動したい方は"
  # The banner back at its column, nothing of the help box left.
  screens_point "main menu after the help box" check_menu
  xt_stop

  xt_step "tav's file selector"
  fresh_drive_a
  xt_start "$@" "$drive_a" "$TAV"
  xt_wait_for "メインメニュー"
  xt_keys Return
  xt_wait_for "入力ファイル名を選んで下さい"
  xt_wait_for "DATA.BIN"
  SELECTOR_PROMPT="入力ファイル名を選んで下さい"
  SELECTOR_DIR='\'
  screens_point "file selector" check_selector

  xt_step "the file selector, its bar on the directory SUB"
  # Paced keys: the selector drops keys typed ahead, and the bar does not
  # show in the cells read back.
  local i
  for ((i = 0; i < 3; i++)); do xt_key_paced Down; done
  screens_point "file selector on SUB" check_selector

  xt_step "the file selector in the directory SUB"
  xt_key_paced Return
  xt_wait_for 'A:\SUB\'
  screens_point "file selector in SUB" check_selector_sub

  xt_step "the file selector back from SUB (..)"
  xt_key_paced Down
  xt_key_paced Return
  xt_until "the selector back in the root" xt_lacks_text 'A:\SUB\'
  xt_wait_for "X01.BIN"
  SELECTOR_DIR='A:\'
  screens_point "file selector back from SUB" check_selector

  xt_step "the file selector, its bar moved down past the list's last row"
  for ((i = 0; i < 40; i++)); do
    xt_has_text "X16.BIN" && break
    xt_key_paced Down
  done
  xt_wait_for "X16.BIN"
  screens_point "file selector scrolled" check_selector_scrolled

  xt_step "the file selector, its bar moved back to the top"
  # The list shows A.BIN on its first row again once the bar is on it.
  for ((i = 0; i < 40; i++)); do
    xt_has_text "   A.BIN" && break
    xt_key_paced Up
  done
  xt_wait_for "   A.BIN"
  screens_point "file selector back at the top" check_selector

  xt_step "the second file selector"
  xt_key_paced Return
  xt_wait_for "対象ファイル名を選んで下さい"
  SELECTOR_PROMPT="対象ファイル名を選んで下さい"
  SELECTOR_DIR='\'
  screens_point "second file selector" check_selector

  xt_step "the normal compare before it starts"
  xt_key_paced Down
  xt_keys Return
  xt_wait_for "何かキーを押すとコンペアを開始します。"
  screens_point "compare before the start" check_compare_start

  xt_step "the normal compare stopped at a differing row"
  xt_keys s
  xt_wait_for "このアドレスには不一致があります。"
  screens_point "compare at a difference" check_compare
  xt_stop

  xt_step "zeb's page of a file with Shift-JIS text"
  fresh_drive_a
  xt_start "$@" "$drive_a" "$ZEB" DATA.BIN
  xt_wait_for "FILE:DATA.BIN"
  xt_wait_for "000000F0"
  screens_point "zeb page" check_zeb

  xt_step "zeb's settings view (F7) over the page"
  xt_keys F7
  xt_wait_for "検索文字列："
  ZEB_DIALOG_TEXT="検索文字列："
  ZEB_DIALOG_BOTTOM=9
  screens_point "zeb settings view" check_zeb_dialog

  xt_step "zeb's page again, the settings view closed"
  xt_keys Escape
  xt_until "the settings view gone" xt_lacks_text "検索文字列："
  screens_point "zeb page after the settings view" check_zeb

  xt_step "zeb's address dialog (F6) over the page"
  xt_keys F6
  xt_wait_for "移動する ｱﾄﾞﾚｽを入れて下さい"
  ZEB_DIALOG_TEXT="移動する ｱﾄﾞﾚｽを入れて下さい(１６進数)"
  ZEB_DIALOG_BOTTOM=8
  screens_point "zeb address dialog" check_zeb_dialog

  xt_step "zeb's page again, the address dialog closed"
  xt_keys Escape
  xt_until "the address dialog gone" xt_lacks_text "移動する"
  screens_point "zeb page after the address dialog" check_zeb

  xt_step "zeb's page with a search highlight (F2)"
  xt_keys F2
  xt_wait_for "ASCII文字列を入れて下さい(20文字以内)"
  xt_type "xyz"
  xt_keys Return
  xt_until "the search dialog gone" xt_lacks_text "ASCII文字列を入れて下さい"
  # The occurrence on line 7 is drawn in reverse through the stream path:
  # every cell stays where it was.
  screens_point "zeb search highlight" check_zeb
  xt_stop
}

# Fails the test with every difference collected by the compare walks.
screens_report() {
  ((${#SCREENS_FOUND[@]} == 0)) && return 0
  XT_STEP="the screens compared with xterm's"
  xt_fail "${#SCREENS_FOUND[@]} lines differ from xterm's:$(xt_list "${SCREENS_FOUND[@]}")"
}
