# ./run started from another directory behaves as the installed programs
# would there: zeb opens the caller's relative path and writes \ZEB.JNL in
# the caller's directory, not in the clone; tav's drive A: and working
# directory are the caller's. The build directory under test is handed to
# ./run (TAVZEB_BUILD_DIR), so nothing is built anew.
#
# Usage: bash test_run_script.sh /path/to/tav BUILD_DIR
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_run_script.sh /path/to/tav BUILD_DIR}
BUILD=$(cd "${2:-$(dirname "$TAV")}" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
[[ -x $SOURCE/run ]] || e2e_fail "no run script in $SOURCE"
command -v dpkg-query >/dev/null || { echo "SKIP: ./run needs dpkg-query (Debian)"; exit 77; }

caller="$E2E_TMP/caller"
mkdir -p "$caller/sub"
printf 'CALLER DATA' >"$caller/sub/data.bin"
real_caller=$(cd "$caller" && pwd -P)
clone_journal_before=$(stat -c '%s %Y' "$SOURCE/ZEB.JNL" 2>/dev/null || echo none)

cat >"$E2E_TMP/run.sh" <<EOF
export TAVZEB_BUILD_DIR="$BUILD"
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
stty -a >"$E2E_TMP/stty.before"
"\$@"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE status=\$(cat "$E2E_TMP/status")"
exec sleep 600
EOF

e2e_step "./run zeb sub/data.bin from the caller's directory"
e2e_start "$caller" bash "$E2E_TMP/run.sh" "$SOURCE/run" zeb sub/data.bin
e2e_wait_for "FILE:sub/data.bin"
e2e_wait_for "CALLER DATA"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
tr -d '\r' <"$caller/ZEB.JNL" | grep -qxF "FILE:sub/data.bin" ||
  e2e_fail "no journal naming the file in the caller's directory"
[[ $(stat -c '%s %Y' "$SOURCE/ZEB.JNL" 2>/dev/null || echo none) == "$clone_journal_before" ]] ||
  e2e_fail "./run zeb wrote $SOURCE/ZEB.JNL"

e2e_tmux kill-server 2>/dev/null
E2E_SOCKET="$E2E_SOCKET-tav"

e2e_step "./run tav: drive A: and the working directory are the caller's"
e2e_start "$caller" bash "$E2E_TMP/run.sh" "$SOURCE/run" tav
e2e_wait_for "［メインメニュー］"
e2e_wait_highlight 22 "通　常"
e2e_keys F2
e2e_wait_for "起動するコマンドを入れて下さい。"
e2e_until_eq "the cursor in the bar" "1 6,6" e2e_pane '#{cursor_flag} #{cursor_x},#{cursor_y}'
e2e_type 'pwd -P > W.TXT; echo "$DOS_DRIVE_A" >> W.TXT'
e2e_wait_for 'W.TXT; echo'
e2e_keys Enter
e2e_wait_file "$caller/W.TXT"
e2e_wait_highlight 22 "通　常"
e2e_until_eq "both lines of W.TXT" 2 awk 'END { print NR }' "$caller/W.TXT"
[[ $(<"$caller/W.TXT") == "$real_caller"$'\n'"$real_caller" ]] || e2e_fail "W.TXT holds [$(<"$caller/W.TXT")]"
e2e_tav_quit_clean

e2e_pass
