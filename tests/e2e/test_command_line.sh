# The command line of both programs as a Linux user meets it: --help and -h
# print the usage on stdout and end with 0 before any terminal is touched,
# --version prints the version, "--" ends the options, every other argument
# keeps its meaning ("/?" notice, hint, zeb's file name), and zeb opens a
# path that climbs out of the start directory, naming it by its drive.
#
# Usage: bash test_command_line.sh /path/to/tav BUILD_DIR
source "$(dirname "$0")/lib.sh"

TAV=${1:?usage: test_command_line.sh /path/to/tav BUILD_DIR}
BIN=$(dirname "$TAV")
ZEB="$BIN/zeb"
BUILD=${2:-$BIN}
[[ -x $TAV && -x $ZEB ]] || e2e_fail "no tav and zeb in $BIN"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[[ -n $version ]] || e2e_fail "no project version in $BUILD/CMakeCache.txt"

# ---- options answered without a terminal ------------------------------------

# run_plain DIR PROGRAM ARGS...: stdin from /dev/null, no terminal at all.
run_plain() {
  local dir=$1
  shift
  (cd "$dir" && "$@" </dev/null >"$E2E_TMP/out" 2>"$E2E_TMP/err")
  echo $? >"$E2E_TMP/status"
}

empty="$E2E_TMP/empty"
mkdir -p "$empty"
for program in tav zeb; do
  exe="$BIN/$program"
  for args in "--help" "-h" "--help --version" "data.bin --help" "-h --" "TAV -h"; do
    e2e_step "$program $args"
    # shellcheck disable=SC2086
    run_plain "$empty" "$exe" $args
    [[ $(<"$E2E_TMP/status") == 0 ]] || e2e_fail "status $(<"$E2E_TMP/status"): $(<"$E2E_TMP/err")"
    [[ ! -s $E2E_TMP/err ]] || e2e_fail "stderr: $(<"$E2E_TMP/err")"
    [[ $(head -1 "$E2E_TMP/out") == "Usage: $program"* ]] || e2e_fail "usage: $(head -1 "$E2E_TMP/out")"
    for needle in "End = HELP" "PageDown = ROLL UP" "PageUp = ROLL DOWN" "Alt+1" "--version" \
      "iconv -f CP932 -t UTF-8"; do
      grep -qF -- "$needle" "$E2E_TMP/out" || e2e_fail "the usage does not say \"$needle\""
    done
    [[ -z $(ls -A "$empty") ]] || e2e_fail "files written: $(ls -A "$empty")"
  done
  e2e_step "$program --version"
  run_plain "$empty" "$exe" --version
  expected="tav $version"
  [[ $program == zeb ]] && expected="zeb 4.50 (tav $version)"
  [[ $(<"$E2E_TMP/status") == 0 && $(<"$E2E_TMP/out") == "$expected" ]] ||
    e2e_fail "status $(<"$E2E_TMP/status"), output [$(<"$E2E_TMP/out")], expected [$expected]"

  e2e_step "$program --help into a full disk"
  (cd "$empty" && "$exe" --help >/dev/full 2>"$E2E_TMP/err")
  status=$?
  ((status == 1)) || e2e_fail "status $status"
  grep -q "^$program: write error" "$E2E_TMP/err" || e2e_fail "stderr: $(<"$E2E_TMP/err")"
done
run_plain "$empty" "$TAV" --help
grep -qF '環境が異常です。' "$E2E_TMP/out" || e2e_fail "tav's usage does not name the setup-screen message"
run_plain "$empty" "$ZEB" --help
grep -qF 'write no record' "$E2E_TMP/out" || e2e_fail "zeb's usage does not say that + and - write no record"

# A charset that is none ends both programs before they take the terminal;
# --help is answered all the same.
for run in "zeb --encoding latin1 data.bin" "env TAVZEB_ENCODING=latin1 zeb data.bin" "env TAVZEB_ENCODING=latin1 tav"; do
  e2e_step "$run"
  # shellcheck disable=SC2086
  set -- $run
  [[ $1 == env ]] && { prefix=("$1" "$2"); shift 2; } || prefix=()
  program=$1
  shift
  run_plain "$empty" "${prefix[@]}" "$BIN/$program" "$@"
  [[ $(<"$E2E_TMP/status") == 2 ]] || e2e_fail "status $(<"$E2E_TMP/status")"
  grep -qF "not a character set: latin1" "$E2E_TMP/err" || e2e_fail "stderr: $(<"$E2E_TMP/err")"
  run_plain "$empty" "${prefix[@]}" "$BIN/$program" --help
  [[ $(<"$E2E_TMP/status") == 0 ]] || e2e_fail "--help: status $(<"$E2E_TMP/status")"
done

# ---- everything else on a terminal -------------------------------------------

cat >"$E2E_TMP/run.sh" <<'EOF'
"$@"
echo "E2E-DONE status=$?"
exec sleep 600
EOF

# on_terminal DIR PROGRAM ARGS...: a fresh tmux server running PROGRAM.
server=0
on_terminal() {
  e2e_tmux kill-server 2>/dev/null
  server=$((server + 1))
  E2E_SOCKET="${E2E_SOCKET%-*}-$server"
  local dir=$1
  shift
  e2e_start "$dir" bash "$E2E_TMP/run.sh" "$@"
}

drive_a="$E2E_TMP/outer/a"
mkdir -p "$drive_a"
printf 'HELP FILE' >"$drive_a/--help"
printf 'DASH V' >"$drive_a/-v"
printf 'OUTSIDE' >"$E2E_TMP/outer/out.bin"
real_outer=$(cd "$E2E_TMP/outer" && pwd -P)

# tav: ARGS | what the screen shows | status
while IFS='|' read -r args shows status; do
  e2e_step "tav $args"
  # shellcheck disable=SC2086
  on_terminal "$drive_a" "$TAV" $args
  e2e_wait_for "E2E-DONE status=$status"
  e2e_wait_for "$shows"
done <<'CASES'
/?|Twin Address Verifier|1
-- /?|Twin Address Verifier|1
-- --help|tav --help と入れて下さい。|1
-x|tav --help と入れて下さい。|1
--helpme|tav --help と入れて下さい。|1
CASES

e2e_step "zeb -- --help edits the file --help"
on_terminal "$drive_a" "$ZEB" -- --help
e2e_wait_for "FILE:--help"
e2e_wait_for "HELP FILE"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"

e2e_step "zeb -v edits the file -v"
on_terminal "$drive_a" "$ZEB" -v
e2e_wait_for "FILE:-v"
e2e_wait_for "DASH V"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"

e2e_step "zeb ../out.bin: opened, named by drive C:, edited"
on_terminal "$drive_a" "$ZEB" ../out.bin
dos_name="C:${real_outer//\//\\}\\out.bin"
e2e_wait_for "FILE:$dos_name"
e2e_wait_for "OUTSIDE"
e2e_keys 4 1
e2e_wait_for "AUTSIDE"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
e2e_expect_bytes "$E2E_TMP/outer/out.bin" 'AUTSIDE'
iconv -f CP932 -t UTF-8 "$drive_a/ZEB.JNL" | tr -d '\r' | grep -qxF "FILE:$dos_name" ||
  e2e_fail "the journal does not name $dos_name: $(iconv -f CP932 -t UTF-8 "$drive_a/ZEB.JNL" | tr -d '\r')"
[[ ! -e $E2E_TMP/outer/ZEB.JNL ]] || e2e_fail "a journal outside drive A:"

e2e_pass
