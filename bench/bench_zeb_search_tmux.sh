# The move search (F4) against the launcher search (F5) on the real terminal,
# side by side in one run, with grep beside them: zeb on the curses backend in
# a private tmux server at 80 x 25, over the 1 GiB file of
# bench/bench_zeb_search.cpp (an 8-byte pattern only in its last MiB; page
# cache warm). Each search is timed from its key to the page of the
# occurrence on the pane; F4 must be seen drawing pages on the way. Prints
# the best of three runs of each and the ratios F4 / F5 (target <= 3.0) and
# F5 / `grep -c -F` (target <= 1.0). The headless figure of
# bench_zeb_search is printed first; it also makes the file.
#
#   bash bench/bench_zeb_search_tmux.sh BUILD_DIR [DIR] [MiB]
#       (DIR default /tmp/zeb-bench, MiB default 1024)
source "$(dirname "$0")/../tests/e2e/lib.sh"

BUILD=${1:?usage: bench_zeb_search_tmux.sh BUILD_DIR [DIR] [MiB]}
DIR=${2:-/tmp/zeb-bench}
MIB=${3:-1024}
ZEB="$BUILD/zeb"
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"
E2E_TIMEOUT=120

"$BUILD/bench/bench_zeb_search" "$DIR" "$MIB" || e2e_fail "bench_zeb_search failed"
cat "$DIR/SEARCH.BIN" >/dev/null

# The page the occurrence starts on, from the first page (cursor row 0).
offset=$(((MIB << 20) - (1 << 20) + 12345))
stop_page=$(printf '%08X' $(((offset / 256 * 256) & 0xFFFFFFFF)))

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
smaller() { [[ -z $1 ]] || (($(echo "$2 < $1" | bc -l))); }

best_grep=""
for _ in 1 2 3; do
  t0=$(now)
  LC_ALL=C grep -c -F -f "$DIR/PATTERN.BIN" "$DIR/SEARCH.BIN" >/dev/null
  t1=$(now)
  t=$(elapsed "$t0" "$t1")
  smaller "$best_grep" "$t" && best_grep=$t
done

printf 'for d in A B C D E F G H I J K; do unset DOS_DRIVE_$d; done\n"%s" SEARCH.BIN\nexec sleep 600\n' "$ZEB" \
  >"$E2E_TMP/run.sh"
cursor_home() { test "$(e2e_pane '#{cursor_x},#{cursor_y}')" = 11,5; }

e2e_step "start zeb on $DIR/SEARCH.BIN, enter the pattern"
e2e_start "$DIR" bash "$E2E_TMP/run.sh"
e2e_wait_for "FILE:SEARCH.BIN"
e2e_keys F1
e2e_wait_for "検索文字列を入れて下さい"
e2e_type "C0FFEE15DEADBEEF"
e2e_wait_for "C0FFEE15DEADBEEF"
e2e_keys Enter
e2e_wait_gone "検索文字列を入れて下さい"
e2e_until "the cursor on the first cell" cursor_home

# Times one search key: from the key to the stop page on line 6. Sets $took
# and $pages (the different tops seen on line 6 meanwhile).
time_search() {
  local key=$1 line tops=()
  t0=$(now)
  e2e_keys "$key"
  while :; do
    line=$(e2e_line 6)
    [[ $line == "│ $stop_page "* ]] && break
    [[ ${#tops[@]} -gt 0 && ${tops[-1]} == "${line:0:11}" ]] || tops+=("${line:0:11}")
  done
  t1=$(now)
  took=$(elapsed "$t0" "$t1")
  pages=${#tops[@]}
  e2e_wait_highlight 9 "C0"  # the occurrence at byte 9 of dump line 3 (0x39 of the page)
  e2e_keys Home
  e2e_wait_for "│ 00000000 "
  e2e_until "the cursor on the first cell" cursor_home
}

best_f5=""
best_f4=""
for run in 1 2 3; do
  e2e_step "run $run: F5"
  time_search F5
  echo "run $run: F5 $took s"
  smaller "$best_f5" "$took" && best_f5=$took
  e2e_step "run $run: F4"
  time_search F4
  echo "run $run: F4 $took s, $pages different pages seen on line 6 on the way"
  ((pages >= 3)) || e2e_fail "F4 did not visibly draw the pages ($pages seen)"
  smaller "$best_f4" "$took" && best_f4=$took
done

printf 'curses in tmux, %d MiB: F4 %.3f s, F5 %.3f s, ratio F4/F5 %.2f (target <= 3.0)\n' \
  "$MIB" "$best_f4" "$best_f5" "$(echo "$best_f4 / $best_f5" | bc -l)"
printf 'curses in tmux, %d MiB: F5 %.3f s, grep -c -F %.3f s, ratio %.2f (target <= 1.0)\n' \
  "$MIB" "$best_f5" "$best_grep" "$(echo "$best_f5 / $best_grep" | bc -l)"
e2e_keys Escape
exit 0
