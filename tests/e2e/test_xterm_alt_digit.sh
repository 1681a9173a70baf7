# Alt+1 ... Alt+0 stand for F1 ... F10 in zeb, also in an xterm as it comes
# (metaSendsEscape off: Alt+1 sends "1" with its high bit set, not ESC 1).
# In such an xterm, started without any resource about the Alt key, Alt+1
# opens zeb's F1 prompt and Alt+2 its F2 prompt; and once zeb has ended the
# xterm sends for Alt+1 what it sent before zeb started (zeb gives back the
# terminal's meta-sends-escape state).
#
# Usage: bash test_xterm_alt_digit.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"

xt_programs "$@"

drive_a="$XT_TMP/a"
mkdir -p "$drive_a"
printf 'ABCDEFGHIJKLMNOPQRST' >"$drive_a/DATA.BIN"

# The bytes of one key (Alt+1: two bytes either way, "\xc2\xb1" or ESC "1")
# read raw from the terminal before and after zeb.
cat >"$XT_TMP/run.sh" <<'SCRIPT'
out=$1 zeb=$2
key_bytes() {  # key_bytes FILE: the next two bytes typed, in hex
  stty raw -echo
  head -c 2 | od -An -tx1 | tr -d ' \n' >"$1.new"
  stty sane
  mv "$1.new" "$1"
}
printf 'press Alt+1 before\n'
key_bytes "$out/before"
"$zeb" DATA.BIN
printf '\nzeb ended %s, press Alt+1 after\n' "$?"
key_bytes "$out/after"
printf 'all read\n'
exec sleep 600
SCRIPT

xt_step "Alt+1 in the xterm before zeb"
xt_start "$drive_a" bash "$XT_TMP/run.sh" "$XT_TMP" "$ZEB"
xt_wait_for "press Alt+1 before"
xt_keys alt+1
xt_until "the bytes of Alt+1 before zeb" test -s "$XT_TMP/before"
before=$(<"$XT_TMP/before")
echo "an xterm as it comes sends $before for Alt+1"

xt_step "zeb's page"
xt_wait_for "FILE:DATA.BIN"
xt_wait_for "00000000 41 42 43"

xt_step "Alt+1 opens the F1 prompt"
xt_keys alt+1
xt_wait_for "検索文字列を入れて下さい(20ﾊﾞｲﾄ以内)"
xt_keys Escape
xt_until "the F1 prompt gone" eval '! xt_has_text "検索文字列を入れて下さい"'

xt_step "Alt+2 opens the F2 prompt"
xt_keys alt+2
xt_wait_for "ASCII文字列を入れて下さい(20文字以内)"
xt_keys Escape
xt_until "the F2 prompt gone" eval '! xt_has_text "ASCII文字列を入れて下さい"'

xt_step "ESC ends zeb; Alt+1 in the xterm afterwards"
xt_keys Escape
xt_wait_for "zeb ended 0, press Alt+1 after"
xt_keys alt+1
xt_wait_for "all read"
after=$(<"$XT_TMP/after")
[[ $after == "$before" ]] ||
  xt_fail "after zeb the xterm sends $after for Alt+1, before it sent $before"

xt_pass
