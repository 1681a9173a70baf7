# zeb --encoding utf-8 in a real xterm (UTF-8 locale, ambiguous-width
# characters narrow): a UTF-8 file's page shows its characters over the
# cells of their first bytes, "･" on each byte after them, "〓" for a
# character without a Shift-JIS form, "." for a character cut by the row's
# end and for bytes that start none; every byte keeps its column, so the
# frame closes at column 80 on every line. A character typed on the text
# side writes its UTF-8 bytes.
#
# Usage: bash test_xterm_charset.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"

xt_programs "$@"

drive_a="$XT_TMP/a"
mkdir -p "$drive_a"
{
  printf '日本語ｱAB\xc3\xa9'                     # 16 bytes: three kanji, a kana, é
  printf '\xf0\x9f\x98\x80xyz\xce\xb1' ; printf '0123456'  # an emoji, α (ambiguous)
  printf 'abcdefghijklmn\xe3\x81'                 # あ cut by the row's end
  printf '\x82\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80zzzzz'  # its last byte, invalid kinds
} >"$drive_a/TEXT.TXT"

xt_step "zeb's first page of a UTF-8 file"
xt_start "$drive_a" "$ZEB" --encoding utf-8 TEXT.TXT
xt_wait_for "FILE:TEXT.TXT"

check_page() {
  xt_expect_at 6 3 "00000000 E6 97 A5 E6 9C AC E8 AA 9E EF BD B1 41 42 C3 A9  日･本･語･ｱ･･AB〓"
  xt_expect_at 7 3 "00000010 F0 9F 98 80 78 79 7A CE B1 30 31 32 33 34 35 36  〓･･xyzα 0123456"
  xt_expect_at 8 3 "00000020 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E E3 81  abcdefghijklmn.."
  xt_expect_at 9 3 "00000030 82 C0 80 ED A0 80 F4 90 80 80 7A 7A 7A 7A 7A ･･  ..........zzzzz"
  local n
  for n in 6 7 8 9; do xt_expect_at "$n" 80 "│"; done
}
xt_settle "the UTF-8 page" check_page

xt_step "a character typed on the text side"
xt_keys Tab Down Down
XT_STRING="あ" xt_type "あ"
xt_until "the typed character in the file" \
  eval '[[ $(od -An -tx1 -j32 -N3 "$drive_a/TEXT.TXT" | tr -d " \n") == e38182 ]]'
check_typed() {
  xt_expect_at 8 3 "00000020 E3 81 82 64 65 66 67 68 69 6A 6B 6C 6D 6E E3 81  あ･defghijklmn.."
  xt_expect_at 8 80 "│"
}
xt_settle "the row with the typed character" check_typed

xt_keys Escape
xt_pass
