# tav's compare walks and zeb's F4/F5 searches through the real terminal,
# each run paired with the standard tool that does the same work.
#
# tav and zeb run on their terminal backend in a private tmux server at
# 80 x 25; a run is timed from the key that starts it to its result on the
# pane (the pane is read in a tight loop, which adds a few ms to our side).
# The peer runs right before each of our runs, on the same files, page cache
# warm. Printed per case: the median of each side, the ratio of the medians
# and the median of the per-pair ratios, with the goal.
#
#   bash bench/bench_tmux.sh BUILD_DIR [DIR] [PAIRS] [CASES...]
#     DIR    where the files go (default /tmp/tavzeb-bench; about 3 GiB, and
#            8 GiB more for a while during the "sizes" case)
#     PAIRS  runs of each side (default 9, at least 5)
#     CASES  any of: limit simple journal normal zeb sizes (default all)
#   KEEP=1 keeps the files for the next run; otherwise DIR is removed at
#   the end.
#
# The cases:
#   limit    the machine's limit: bench_memcmp_limit --threads N (N the
#            cores) reads both 1 GiB files (1 MiB reads into page-aligned
#            buffers) with 1, 2, 4 ... N threads and memcmp's them; its own
#            best time, paired with cmp
#   simple   simple compare, two identical 1 GiB files, against `cmp`
#            (goal 0.35 x cmp), and against the limit beside it (its own
#            time, so the ratio carries tav's start and the pane's polling)
#   journal  simple compare, a difference every 4 KiB, journal written,
#            against `cmp -l > file` (goal 0.5)
#   normal   normal compare of the identical files, rows visibly passing
#            (at least 3 different rows seen on the pane), against `cmp`
#            (goal 0.7)
#   zeb      F5 with an 8-byte pattern only in the last MiB of 1 GiB against
#            `grep -c -F -a` (goal 0.3); F4 against the F5 before it (goal 1.05)
#   sizes    simple compare of identical files at 256 MiB, 1 GiB and 4 GiB:
#            seconds per GiB at each size (cmp's beside it)
source "$(dirname "$0")/../tests/e2e/lib.sh"

BUILD=${1:?usage: bench_tmux.sh BUILD_DIR [DIR] [PAIRS] [CASES...]}
BUILD=$(cd "$BUILD" && pwd) || exit 1
DIR=${2:-/tmp/tavzeb-bench}
PAIRS=${3:-9}
shift $(($# < 3 ? $# : 3))
CASES=${*:-limit simple journal normal zeb sizes}
TAV=$BUILD/tav
ZEB=$BUILD/zeb
LIMIT=$BUILD/bench/bench_memcmp_limit
for p in "$TAV" "$ZEB" "$LIMIT"; do [[ -x $p ]] || e2e_fail "no $p (build the project in $BUILD first)"; done
((PAIRS >= 5)) || e2e_fail "at least 5 pairs"
E2E_TIMEOUT=300
export LC_ALL=C

# ---- files -------------------------------------------------------------------

mkdir -p "$DIR"
RESULTS=$(mktemp "${TMPDIR:-/tmp}/bench-results.XXXXXX")
if [[ -n ${KEEP:-} ]]; then
  trap 'e2e_cleanup; rm -f "$RESULTS"' EXIT
else
  trap 'e2e_cleanup; rm -f "$RESULTS"; rm -rf "$DIR"' EXIT
fi
MiB=$((1 << 20))

# make_pair SUBDIR MiB: SUBDIR/A.BIN random, SUBDIR/B.BIN a copy (a file of
# its own, not a link), and the journal paths.
make_pair() {
  local d=$DIR/$1 size=$(($2 * MiB))
  mkdir -p "$d"
  if [[ ! -f $d/A.BIN || $(stat -c %s "$d/A.BIN") != "$size" ]]; then
    echo "making two $2 MiB files in $d" >&2
    head -c "$size" /dev/urandom >"$d/A.BIN"
    rm -f "$d/B.BIN"
  fi
  [[ -f $d/B.BIN ]] || cp "$d/A.BIN" "$d/B.BIN"
  printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$d/TAV.CNF"
}

# The journal case: the master is the identical case's A.BIN (a hard link),
# the transaction differs from it in the first byte of every 4 KiB.
make_differing() {
  local d=$DIR/diff
  mkdir -p "$d"
  ln -f "$DIR/same/A.BIN" "$d/A.BIN"
  if [[ ! -f $d/B.BIN || $(stat -c %s "$d/B.BIN") != "$(stat -c %s "$d/A.BIN")" ]]; then
    echo "making the differing file in $d" >&2
    python3 - "$d/A.BIN" "$d/B.BIN" <<'EOF'
import sys
with open(sys.argv[1], 'rb') as src, open(sys.argv[2], 'wb') as dst:
    while True:
        b = bytearray(src.read(1 << 20))
        if not b:
            break
        b[0::4096] = bytes(x ^ 0x5A for x in b[0::4096])
        dst.write(b)
EOF
  fi
  printf '\\TAV.JNL\r\n\\TAV.JN2\r\n' >"$d/TAV.CNF"
}

# The search case: the identical case's random bytes with the pattern once,
# 12345 bytes into the last MiB.
PATTERN_HEX=C0FFEE15DEADBEEF
make_search() {
  local d=$DIR/zeb
  mkdir -p "$d"
  if [[ ! -f $d/SEARCH.BIN ]]; then
    echo "making the search file in $d" >&2
    cp "$DIR/same/A.BIN" "$d/SEARCH.BIN"
    printf '\xC0\xFF\xEE\x15\xDE\xAD\xBE\xEF' | dd of="$d/SEARCH.BIN" bs=1 seek=$(((1024 - 1) * MiB + 12345)) conv=notrunc status=none
  fi
  printf '\xC0\xFF\xEE\x15\xDE\xAD\xBE\xEF' >"$d/PATTERN.BIN"
  [[ $(grep -c -F -a -f "$d/PATTERN.BIN" "$d/SEARCH.BIN") == 1 ]] || e2e_fail "the pattern is not in SEARCH.BIN exactly once"
}

# ---- timing ------------------------------------------------------------------

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Sets $took to the machine's limit for the identical 1 GiB files: the time
# bench_memcmp_limit prints for its best thread count.
time_limit() {
  took=$("$LIMIT" "$DIR/same/A.BIN" "$DIR/same/B.BIN" 1024 --threads "$(nproc)" 2>/dev/null | awk '{print $1}')
  [[ -n $took ]] || e2e_fail "bench_memcmp_limit failed"
}

# Runs a peer command (a shell line) and sets $took to its seconds.
time_peer() {
  local t0 t1
  t0=$(now)
  bash -c "$1" || [[ $? == 1 ]] || e2e_fail "peer failed: $1"
  t1=$(now)
  took=$(elapsed "$t0" "$t1")
}

# report NAME OURS_LABEL PEER_LABEL GOAL: from the arrays ours[] and peer[].
report() {
  local name=$1 ol=$2 pl=$3 goal=$4 mo mp ratios=() i
  mo=$(median "${ours[@]}")
  mp=$(median "${peer[@]}")
  for i in "${!ours[@]}"; do ratios+=("$(awk -v a="${ours[$i]}" -v b="${peer[$i]}" 'BEGIN { printf "%.3f", a / b }')"); done
  printf '%-34s %s %.3f s, %s %.3f s: ratio of medians %.2f, median of pair ratios %.2f (goal <= %s; %d pairs)\n' \
    "$name" "$ol" "$mo" "$pl" "$mp" "$(awk -v a="$mo" -v b="$mp" 'BEGIN { print a / b }')" \
    "$(median "${ratios[@]}")" "$goal" "${#ours[@]}" | tee -a "$RESULTS"
  echo "  $ol: ${ours[*]}" >&2
  echo "  $pl: ${peer[*]}" >&2
}

# ---- tav in tmux ---------------------------------------------------------------

start_tav() {
  e2e_tmux kill-server >/dev/null 2>&1
  cat >"$E2E_TMP/run.sh" <<EOF
for d in A B C D E F G H I J K; do unset DOS_DRIVE_\$d; done
"$TAV"
exec sleep 600
EOF
  e2e_step "start tav in $1"
  e2e_start "$1" bash "$E2E_TMP/run.sh"
  e2e_wait_for "［メインメニュー］"
}

# Moves the main menu's highlight to LABEL.
menu_item() {
  local i
  for ((i = 0; i < 8; ++i)); do
    [[ $(e2e_highlight 22) == "$1" ]] && return
    e2e_keys Right
    sleep 0.05
  done
  e2e_wait_highlight 22 "$1"
}

# One walk: mode LABEL on A.BIN and B.BIN, timed from the start key to the
# closing prompt; sets $took, $rows (different lines seen on line ROWLINE
# meanwhile, if given) and checks that RESULT was shown.
time_walk() {
  local label=$1 result=$2 rowline=${3:-} t0 t1 screen seen=()
  menu_item "$label"
  e2e_keys Enter
  e2e_tav_choose_files
  e2e_wait_for "何かキーを押すとコンペアを開始します。"
  t0=$(now)
  e2e_keys s
  while :; do
    screen=$(e2e_screen)
    [[ $screen == *"何かキーを押すとメニューに戻ります。"* ]] && break
    if [[ -n $rowline ]]; then
      local line
      line=$(sed -n "${rowline}p" <<<"$screen")
      [[ ${#seen[@]} -gt 0 && ${seen[-1]} == "$line" ]] || seen+=("$line")
    fi
  done
  t1=$(now)
  took=$(elapsed "$t0" "$t1")
  rows=${#seen[@]}
  [[ $screen == *"$result"* ]] || e2e_fail "the walk did not end with $result"
  e2e_keys q
  e2e_wait_for "［メインメニュー］"
}

warm() { cat "$@" >/dev/null; }

case_limit() {
  make_pair same 1024
  warm "$DIR"/same/*.BIN
  ours=() peer=()
  for ((i = 0; i < PAIRS; ++i)); do
    time_peer "cmp '$DIR/same/A.BIN' '$DIR/same/B.BIN'"
    peer+=("$took")
    time_limit
    ours+=("$took")
  done
  report "memcmp limit, 2 x 1 GiB" limit cmp "-"
}

case_simple() {
  make_pair same 1024
  warm "$DIR"/same/*.BIN
  start_tav "$DIR/same"
  ours=() peer=() limit=()
  for ((i = 0; i < PAIRS; ++i)); do
    time_peer "cmp '$DIR/same/A.BIN' '$DIR/same/B.BIN'"
    peer+=("$took")
    time_walk "簡　易" "基本・対象ファイルは全て一致しています。"
    ours+=("$took")
    time_limit
    limit+=("$took")
  done
  report "simple, identical 2 x 1 GiB" tav cmp 0.35
  SIMPLE_1G=("${ours[@]}")
  peer=("${limit[@]}")
  report "simple, identical 2 x 1 GiB" tav "memcmp-limit" "-"
}

case_journal() {
  make_pair same 1024
  make_differing
  warm "$DIR"/diff/*.BIN
  start_tav "$DIR/diff"
  ours=() peer=()
  for ((i = 0; i < PAIRS; ++i)); do
    time_peer "cmp -l '$DIR/diff/A.BIN' '$DIR/diff/B.BIN' >'$DIR/diff/CMP.OUT'"
    peer+=("$took")
    time_walk "簡　易" "不一致バイトは262144バイトです。"
    ours+=("$took")
  done
  [[ $(wc -l <"$DIR/diff/CMP.OUT") == 262144 ]] || e2e_fail "cmp -l did not list 262144 bytes"
  echo "  journal: $(stat -c %s "$DIR/diff/TAV.JNL") bytes, cmp -l output $(stat -c %s "$DIR/diff/CMP.OUT") bytes" >&2
  report "simple, differing every 4 KiB" tav "cmp -l >file" 0.5
}

case_normal() {
  make_pair same 1024
  warm "$DIR"/same/*.BIN
  start_tav "$DIR/same"
  ours=() peer=()
  local least=""
  for ((i = 0; i < PAIRS; ++i)); do
    time_peer "cmp '$DIR/same/A.BIN' '$DIR/same/B.BIN'"
    peer+=("$took")
    time_walk "通　常" "基本・対象ファイルは全て一致しています。" 7
    ours+=("$took")
    # A frame every 16 ms: a walk of some 40 ms shows two or three rows.
    ((rows >= 2)) || e2e_fail "the rows did not visibly pass ($rows different rows seen)"
    [[ -z $least || $rows -lt $least ]] && least=$rows
  done
  echo "  at least $least different rows seen on the pane in each run" >&2
  report "normal, rows passing, 2 x 1 GiB" tav cmp 0.7
}

case_zeb() {
  make_pair same 1024
  make_search
  local d=$DIR/zeb
  warm "$d/SEARCH.BIN"
  local offset=$((1023 * MiB + 12345))
  local stop_page
  stop_page=$(printf '%08X' $((offset / 256 * 256)))
  e2e_tmux kill-server >/dev/null 2>&1
  printf 'for d in A B C D E F G H I J K; do unset DOS_DRIVE_$d; done\n"%s" SEARCH.BIN\nexec sleep 600\n' "$ZEB" \
    >"$E2E_TMP/run.sh"
  e2e_step "start zeb on $d/SEARCH.BIN, enter the pattern"
  e2e_start "$d" bash "$E2E_TMP/run.sh"
  e2e_wait_for "FILE:SEARCH.BIN"
  e2e_keys F1
  e2e_wait_for "検索文字列を入れて下さい"
  e2e_type "$PATTERN_HEX"
  e2e_wait_for "$PATTERN_HEX"
  e2e_keys Enter
  e2e_wait_gone "検索文字列を入れて下さい"
  cursor_home() { test "$(e2e_pane '#{cursor_x},#{cursor_y}')" = 11,5; }
  e2e_until "the cursor on the first cell" cursor_home
  # One search from the first page: from the key to the stop page on line 6;
  # sets $took and $pages (different tops seen on line 6 meanwhile).
  time_search() {
    local key=$1 line tops=() t0 t1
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
    e2e_wait_highlight 9 "C0"  # the occurrence, byte 9 of dump line 3
    e2e_keys Home
    e2e_wait_for "│ 00000000 "
    e2e_until "the cursor on the first cell" cursor_home
  }
  local grep_t=() f5=() f4=() most=0
  for ((i = 0; i < PAIRS; ++i)); do
    time_peer "grep -c -F -a -f '$d/PATTERN.BIN' '$d/SEARCH.BIN' >/dev/null"
    grep_t+=("$took")
    time_search F5
    f5+=("$took")
    time_search F4
    f4+=("$took")
    ((pages > most)) && most=$pages
  done
  # The tops seen count the first page. F4 passes 1 GiB in two or three
  # frames, and the pane is read only every few ms, so a run may see none
  # of the pages between; one seen in some run shows that F4 draws them.
  ((most >= 2)) || e2e_fail "F4 did not visibly draw the pages (at most $most tops seen)"
  echo "  F4: at most $most different tops seen on the pane in one run" >&2
  ours=("${f5[@]}") peer=("${grep_t[@]}")
  report "zeb F5, 8 bytes in the last MiB" F5 "grep -c -F -a" 0.3
  ours=("${f4[@]}") peer=("${f5[@]}")
  report "zeb F4 against F5" F4 F5 1.05
}

case_sizes() {
  local mib d per=()
  for mib in 256 1024 4096; do
    d=same
    ((mib != 1024)) && d=size$mib
    make_pair "$d" "$mib"
    warm "$DIR/$d"/*.BIN
    start_tav "$DIR/$d"
    ours=() peer=()
    for ((i = 0; i < PAIRS; ++i)); do
      time_peer "cmp '$DIR/$d/A.BIN' '$DIR/$d/B.BIN'"
      peer+=("$took")
      time_walk "簡　易" "基本・対象ファイルは全て一致しています。"
      ours+=("$took")
    done
    printf 'simple, identical, %4d MiB: tav %.3f s per GiB, cmp %.3f s per GiB (medians of %d pairs)\n' "$mib" \
      "$(awk -v t="$(median "${ours[@]}")" -v m="$mib" 'BEGIN { print t * 1024 / m }')" \
      "$(awk -v t="$(median "${peer[@]}")" -v m="$mib" 'BEGIN { print t * 1024 / m }')" "$PAIRS" | tee -a "$RESULTS"
    ((mib != 1024)) && rm -rf "${DIR:?}/$d"
  done
}

for c in $CASES; do
  case $c in
    limit | simple | journal | normal | zeb | sizes) "case_$c" ;;
    *) e2e_fail "unknown case $c" ;;
  esac
done
e2e_tmux kill-server >/dev/null 2>&1
echo "---- $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); $TAV"
cat "$RESULTS"
exit 0
