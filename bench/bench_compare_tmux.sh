# The normal compare mode on the real terminal against cmp, side by side in
# one run: two identical files of 1 GiB, tav in a private tmux server at
# 80 x 25 (the curses backend, rows visibly passing), timed from the start
# key to the result on the pane; cmp timed on the same files (page cache warm
# for both). Prints both times and the ratio (target <= 2.0).
#
#   bash bench/bench_compare_tmux.sh BUILD_DIR [DIR] [MiB]
#       (DIR default /tmp/tav-bench, MiB default 1024)
source "$(dirname "$0")/../tests/e2e/lib.sh"

BUILD=${1:?usage: bench_compare_tmux.sh BUILD_DIR [DIR] [MiB]}
DIR=${2:-/tmp/tav-bench}
MIB=${3:-1024}
TAV="$BUILD/tav"
[[ -x $TAV ]] || e2e_fail "no tav binary at $TAV"
E2E_TIMEOUT=120

mkdir -p "$DIR"
size=$((MIB * 1024 * 1024))
if [[ ! -f $DIR/A.BIN || $(stat -c %s "$DIR/A.BIN") != "$size" ]]; then
  echo "making $MIB MiB files in $DIR"
  head -c "$size" /dev/urandom >"$DIR/A.BIN"
fi
if [[ ! -f $DIR/B.BIN ]] || ! cmp -s "$DIR/A.BIN" "$DIR/B.BIN"; then cp "$DIR/A.BIN" "$DIR/B.BIN"; fi
printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$DIR/TAV.CNF"
cat "$DIR/A.BIN" "$DIR/B.BIN" >/dev/null

highlight_has() { [[ $(e2e_highlight "$1") == *"$2"* ]]; }
now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

best_cmp=""
for _ in 1 2 3; do
  t0=$(now)
  cmp "$DIR/A.BIN" "$DIR/B.BIN"
  t1=$(now)
  t=$(elapsed "$t0" "$t1")
  if [[ -z $best_cmp ]] || (($(echo "$t < $best_cmp" | bc -l))); then best_cmp=$t; fi
done

cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
"$TAV"
exec sleep 600
EOF

e2e_step "start tav on $DIR"
e2e_start "$DIR" bash "$E2E_TMP/run.sh"
e2e_wait_for "［メインメニュー］"

best_tav=""
for run in 1 2 3; do
  e2e_step "run $run: choose the files"
  e2e_wait_highlight 22 "通　常"
  e2e_keys Enter
  e2e_wait_for "入力ファイル名を選んで下さい"
  e2e_wait_for "A.BIN"
  e2e_keys Enter
  e2e_wait_for "対象ファイル名を選んで下さい"
  e2e_keys Down  # the selector flushes before each read: wait for the move
  e2e_until "B.BIN highlighted" highlight_has 6 "B.BIN"
  e2e_keys Enter
  e2e_wait_for "何かキーを押すとコンペアを開始します。"

  e2e_step "run $run: the walk"
  t0=$(now)
  e2e_keys s
  rows=()
  until e2e_screen | grep -qF "基本・対象ファイルは全て一致しています。"; do
    line=$(e2e_line 7)
    [[ ${#rows[@]} -gt 0 && ${rows[-1]} == "$line" ]] || rows+=("$line")
  done
  t1=$(now)
  t=$(elapsed "$t0" "$t1")
  echo "run $run: tav $t s, ${#rows[@]} different rows seen on the pane while it walked"
  ((${#rows[@]} >= 3)) || e2e_fail "the rows did not visibly pass (${#rows[@]} seen)"
  if [[ -z $best_tav ]] || (($(echo "$t < $best_tav" | bc -l))); then best_tav=$t; fi
  e2e_keys q
  e2e_wait_for "［メインメニュー］"
done

printf 'normal compare on curses in tmux, identical %d MiB files: tav %.3f s, cmp %.3f s, ratio %.2f (target <= 2.0)\n' \
  "$MIB" "$best_tav" "$best_cmp" "$(echo "$best_tav / $best_cmp" | bc -l)"
e2e_keys Escape
e2e_keys Right Enter
exit 0
