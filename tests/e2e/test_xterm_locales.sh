# tav and zeb for a user of a legacy Japanese locale: ja_JP.eucJP and
# ja_JP.SJIS, generated with localedef in a private LOCPATH, each run in an
# xterm through luit (which turns the locale's encoding into the xterm's
# UTF-8 and the keys typed back into it), here in an xterm started with
# -cjk_width, which draws every double-byte character two columns wide as
# a terminal set to such an encoding does (test_xterm_locales_narrow.sh:
# the same in an xterm as it comes, XT_LOCALE_KINDS=narrow). Every screen
# must hold the cells the same screen holds under UTF-8 in the same kind of
# xterm: tav's main menu and its help box,
# zeb's page of a file with Shift-JIS text and its F2 dialog with kanji
# typed in (read in the locale's encoding). A character the encoding lacks
# ("Ⅱ", a NEC addition to Shift-JIS, is in neither) may show as anything
# in its own two cells, and nowhere else.
#
# Skipped when localedef, the ja_JP locale source, a character map or luit
# is missing.
#
# Usage: bash test_xterm_locales.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"

TAV=${1:?usage: test_xterm_locales.sh /path/to/tav BUILD_DIR}
BUILD=${2:?usage: test_xterm_locales.sh /path/to/tav BUILD_DIR}
TAV=$(realpath -- "$TAV")
ZEB=$(realpath -- "$BUILD/zeb")
[[ -x $TAV ]] || xt_fail "no tav binary at $TAV"
[[ -x $ZEB ]] || xt_fail "no zeb binary at $ZEB"

command -v localedef >/dev/null 2>&1 || xt_skip "localedef is not installed (Debian package libc-bin)"
command -v luit >/dev/null 2>&1 || xt_skip "luit is not installed (Debian package x11-utils)"
command -v iconv >/dev/null 2>&1 || xt_skip "iconv is not installed (Debian package libc-bin)"
i18n=/usr/share/i18n
[[ -f $i18n/locales/ja_JP ]] || xt_skip "the locale source $i18n/locales/ja_JP is missing (Debian package locales)"

# The locales, each as NAME CHARMAP LUIT-ENCODING.
LOCALES=("ja_JP.eucJP EUC-JP eucJP" "ja_JP.SJIS SHIFT_JIS SJIS")
export LOCPATH_PRIVATE=$XT_TMP/locale
mkdir -p "$LOCPATH_PRIVATE"
for entry in "${LOCALES[@]}"; do
  read -r name charmap _ <<<"$entry"
  [[ -f $i18n/charmaps/$charmap.gz || -f $i18n/charmaps/$charmap ]] ||
    xt_skip "the character map $charmap is missing from $i18n/charmaps (Debian package locales)"
  # Shift-JIS is not ASCII-compatible for the C library (0x5C is the yen
  # sign): localedef warns, and -c writes the locale all the same.
  localedef -c -i ja_JP -f "$charmap" "$LOCPATH_PRIVATE/$name" >"$XT_TMP/localedef.log" 2>&1
  got=$(LOCPATH=$LOCPATH_PRIVATE LC_ALL=$name locale charmap 2>/dev/null)
  [[ $got == "$charmap" ]] ||
    xt_skip "localedef made no usable $name (its character map is \"$got\"): $(tail -n 2 "$XT_TMP/localedef.log")"
done

drive_a="$XT_TMP/a"
mkdir -p "$drive_a"
# "ABC", 日本語, ｶﾀｶﾅ (half-width), ※, Ⅱ (NEC), "xyz", あい, CR LF, and
# "abcd~\e", its "~" and "\" last in their row, CR LF.
printf 'ABC\x93\xfa\x96\x7b\x8c\xea\xb6\xc0\xb6\xc5\x81\xa6\x87\x54xyz\x82\xa0\x82\xa2\r\nabcd~\\e\r\n' \
  >"$drive_a/DATA.BIN"
touch -d '2024-02-29 12:34:56' "$drive_a/DATA.BIN"

xt_lacks_text() { ! xt_has_text "$1"; }
XT_STRING="日本"  # typed by Ctrl+F11 in the xterm

# The walk, each program started through PREFIX...; at each screen SCREEN
# NAME is called. The waits look for ASCII texts only, which show in any
# encoding: what else the screen holds is for SCREEN to judge.
walk() {  # walk SCREEN PREFIX...: PREFIX... runs a program in the locale
  local screen=$1
  shift
  xt_step "tav's main menu"
  xt_start "${KIND_OPTION[@]}" "$drive_a" "$@" "$TAV"
  xt_wait_for "Programmed by"
  xt_wait_for "F2:"
  "$screen" "main menu"
  xt_step "the main menu's help box"
  xt_keys End
  xt_wait_for "ESC"
  "$screen" "help box"
  xt_stop

  xt_step "zeb's page of a file with Shift-JIS text"
  rm -f "$drive_a/ZEB.JNL"
  xt_start "${KIND_OPTION[@]}" "$drive_a" "$@" "$ZEB" DATA.BIN
  xt_wait_for "FILE:DATA.BIN"
  xt_wait_for "000000F0"
  "$screen" "zeb page"
  xt_step "zeb's F2 dialog with kanji typed in"
  xt_keys F2
  xt_wait_for "(20"
  xt_keys ctrl+F11  # XT_STRING, 日本
  "$screen" "zeb F2 dialog"
  xt_stop
}

REF=$XT_TMP/reference
mkdir -p "$REF/narrow" "$REF/wide"
KIND=narrow
KIND_OPTION=()

# Under UTF-8 (the test's own locale): each screen as the xterm shows it,
# once it has stopped changing.
save_reference() {
  local name=$1 previous=""
  case $name in
    "zeb F2 dialog") xt_wait_for "日本" ;;
  esac
  local deadline=$((SECONDS + XT_TIMEOUT))
  while :; do
    xt_read
    [[ $(xt_screen) == "$previous" ]] && break
    previous=$(xt_screen)
    ((SECONDS < deadline)) || xt_fail "the screen \"$name\" kept changing"
    sleep 0.2
  done
  xt_save_screen "$REF/$KIND/$name"
}

# The reference with the cells of every character CHARMAP lacks (and the
# cell after it: every such character is a double-byte one) made U+FFFE.
# Under Shift-JIS "~" and "\" are JIS X 0201's overline and yen sign, which
# luit makes U+203E and U+00A5 (the overline drawn two columns wide in an
# xterm -cjk_width, the cell after it drawn again by the program): their
# own cell may show anything, every other cell (a frame's right edge after
# a "~" among them) must be as under UTF-8.
LACKING=""
mask_reference() {  # mask_reference NAME CHARMAP
  local c lacking=""
  while IFS= read -r c; do
    printf '%s' "$c" | iconv -f UTF-8 -t "$2" >/dev/null 2>&1 || lacking+=$c
  done < <(perl -X -CSD -ne 'print "$_\n" for grep { ord($_) > 127 && ord($_) != 0xFFFF } split //' "$REF/$KIND/$1" | sort -u)
  [[ -n $lacking && $LACKING != *"$lacking"* ]] && LACKING+=$lacking
  perl -X -CSDA -pe 'BEGIN { $l = shift @ARGV; $r = shift @ARGV }
      s/([\Q$l\E])./\x{FFFE}\x{FFFE}/g if length $l;
      s/[~\\]/\x{FFFE}/g if $r' \
    "$lacking" "$([[ $2 == SHIFT_JIS ]] && echo 1)" "$REF/$KIND/$1" >"$REF/$KIND/$1.$2"
}

CHARMAP=""
compare_locale() {
  local name=$1 p
  mask_reference "$name" "$CHARMAP"
  SCREEN_FILE="$REF/$KIND/$name.$CHARMAP"
  XT_SOFT_TIMEOUT=5 xt_settle_soft "$name" match_locale_screen ||
    for p in "${XT_PROBLEMS[@]}"; do FOUND+=("$XT_MODE through luit, $LOCALE_NAME, $name: $p"); done
}
match_locale_screen() { xt_expect_screen "$SCREEN_FILE" "UTF-8"; }

# Both kinds of xterm: luit turns each character into its Unicode one, which
# the xterm draws as wide as its kind has it.
FOUND=()
for KIND in ${XT_LOCALE_KINDS:-wide}; do
  KIND_OPTION=()
  [[ $KIND == wide ]] && KIND_OPTION=(-cjk)
  walk save_reference
  for entry in "${LOCALES[@]}"; do
    read -r LOCALE_NAME CHARMAP encoding <<<"$entry"
    walk compare_locale luit -encoding "$encoding" -- \
      env LOCPATH="$LOCPATH_PRIVATE" LC_ALL="$LOCALE_NAME" LANG="$LOCALE_NAME"
  done
done
[[ -n $LACKING ]] && echo "characters the locales' encodings lack, allowed any drawing in their cells: $LACKING"
if ((${#FOUND[@]} > 0)); then
  XT_STEP="the screens compared with those under UTF-8"
  xt_fail "${#FOUND[@]} lines differ from the screens under UTF-8:$(xt_list "${FOUND[@]}")"
fi
xt_pass
