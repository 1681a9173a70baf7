# Alt+digit in zeb where the terminal sends it as the digit with its high
# bit set: rxvt-unicode started with -meta8 sends Alt+1 as the byte 0xB1
# (and knows no request to send ESC instead); zeb takes it as F1 and opens
# its F1 prompt, Alt+2 its F2 prompt. The same in a urxvt as it comes,
# which sends ESC "1". First the harness shows what each urxvt sends.
#
# Skipped when urxvt, its perl interpreter or its fonts are missing.
#
# Usage: bash test_urxvt_alt_digit.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"
xt_need_urxvt

xt_programs "$@"

drive_a="$XT_TMP/a"
mkdir -p "$drive_a"
printf 'ABCDEFGHIJKLMNOPQRST' >"$drive_a/DATA.BIN"

cat >"$XT_TMP/keys.sh" <<'SCRIPT'
printf 'press Alt+1\n'
stty raw -echo
head -c "$2" | od -An -tx1 | tr -d ' \n' >"$1/keys.new"
stty sane
mv "$1/keys.new" "$1/keys"
exec sleep 600
SCRIPT

# alt_digits OPTION... EXPECTED_BYTES: what such a urxvt sends for Alt+1,
# then Alt+1 and Alt+2 in zeb there.
alt_digits() {
  local expected=${*: -1}
  XT_OPTIONS=("${@:1:$#-1}")
  xt_step "what urxvt ${XT_OPTIONS[*]} sends for Alt+1"
  rm -f "$XT_TMP/keys"
  xt_start -urxvt "$drive_a" bash "$XT_TMP/keys.sh" "$XT_TMP" "$((${#expected} / 2))"
  XT_NO_READ_SKIPS=1
  xt_wait_for "press Alt+1"
  XT_NO_READ_SKIPS=""
  xt_keys alt+1
  xt_until "the bytes of Alt+1" test -s "$XT_TMP/keys"
  [[ $(<"$XT_TMP/keys") == "$expected" ]] ||
    xt_fail "urxvt ${XT_OPTIONS[*]} sends $(<"$XT_TMP/keys") for Alt+1, not $expected"

  xt_step "Alt+1 and Alt+2 in zeb in urxvt ${XT_OPTIONS[*]}"
  xt_start -urxvt "$drive_a" "$ZEB" DATA.BIN
  xt_wait_for "FILE:DATA.BIN"
  xt_wait_for "00000000 41 42 43"
  xt_keys alt+1
  xt_wait_for "検索文字列を入れて下さい(20ﾊﾞｲﾄ以内)"
  xt_keys Escape
  xt_until "the F1 prompt gone" eval '! xt_has_text "検索文字列を入れて下さい"'
  xt_keys alt+2
  xt_wait_for "ASCII文字列を入れて下さい(20文字以内)"
  xt_stop
  XT_OPTIONS=()
}

alt_digits -meta8 b1
alt_digits 1b31

xt_pass
