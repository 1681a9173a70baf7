# The scripted forms against their peers, as a user runs them from a shell:
#   identical 1 GiB files:       tav --compare A B > J     against  cmp A B
#   a difference every 4 KiB:    tav --compare A C > J     against  cmp -l A C > file
#   a 1 GiB dump:                zeb --dump A > file       against  xxd A > file
#   the same to /dev/null:       zeb --dump A > /dev/null  against  xxd A > /dev/null
#   identical, master on a pipe: cat A | tav --compare -s - B against  cat A | cmp -s - B
#   a list of differences:       tav --compare -l A C > file against  cmp -l A C > file
#   cold identical files:        tav --compare A B > J     against  cmp A B, both files
#                                dropped from the page cache before each run (OLD=path of
#                                another tav adds it as a third side: "no slower than before")
#   the dump in a charset:       zeb --dump --encoding utf-8 (euc-jp) X > file  against
#                                zeb --dump X > file (Shift-JIS), X the random A.BIN and
#                                (textutf8) T.TXT, Japanese text in UTF-8 (goal <= 1.10);
#                                textutf8null: the same to /dev/null
#   cold, against reading both:  the same, against cat A > /dev/null & cat B > /dev/null
#                                (both at once), both dropped before each run
#   sparse 4 GiB files:          tav --compare S1 S2 > J   against  reading their data only
#                                (the same four 1 MiB extents in each; dd of each extent)
#   files of a few bytes:        tav --compare --quiet a b against  cmp a b
#   the machine's limit:         tav --compare A B > J     against  bench_memcmp_limit --threads N
#                                (N the cores; its own best time of 1, 2, 4 ... N threads)
#   a journalled 1 MiB write:    zeb --write 0 HEX... W    against  xxd -r -p W.HEX | dd of=W
#                                conv=notrunc,fdatasync (the same bytes, each run on a file
#                                of zeros and a new journal)
#   its undo:                    zeb --undo W              against  the same bytes put back
#                                with xxd -r -p | dd conv=notrunc,fdatasync
# Each of our runs is paired with its peer's run right before it, on the
# same files, page cache warm; printed per case: both medians, the ratio of
# the medians and the median of the per-pair ratios.
#
#   bash bench/bench_scripted.sh BUILD_DIR [DIR] [PAIRS] [MiB] [CASES...]
#     DIR    where the files go (default /tmp/tavzeb-bench-scripted, removed
#            at the end unless KEEP=1), PAIRS at least 5 (default 7),
#     MiB    the file size (default 1024)
#     CASES  any of: same journal dump dumpnull pipe list limit cold coldboth sparse tiny
#            write undo dumputf8 dumpeuc textutf8 textutf8null (default all)
set -u
BUILD=${1:?usage: bench_scripted.sh BUILD_DIR [DIR] [PAIRS] [MiB]}
BUILD=$(cd "$BUILD" && pwd) || exit 1
DIR=${2:-/tmp/tavzeb-bench-scripted}
PAIRS=${3:-7}
MIB=${4:-1024}
shift $(($# < 4 ? $# : 4))
CASES=" ${*:-same journal dump dumpnull pipe list limit cold coldboth sparse tiny write undo dumputf8 dumpeuc textutf8 textutf8null} "
LIMIT=$BUILD/bench/bench_memcmp_limit
TAV=$BUILD/tav
ZEB=$BUILD/zeb
((PAIRS >= 5)) || { echo "at least 5 pairs" >&2; exit 2; }
for p in "$TAV" "$ZEB"; do [[ -x $p ]] || { echo "no $p" >&2; exit 2; }; done
command -v xxd >/dev/null || echo "xxd is missing (package xxd): the dump case is left out" >&2

mkdir -p "$DIR"
[[ -n ${KEEP:-} ]] || trap 'rm -rf "$DIR"' EXIT
cd "$DIR" || exit 1
if [[ ! -f C.BIN || $(stat -c %s C.BIN) != $((MIB << 20)) ]]; then
  echo "making ${MIB} MiB files in $DIR" >&2
  head -c $((MIB << 20)) /dev/urandom >A.BIN
  cp A.BIN B.BIN
  python3 - A.BIN C.BIN <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for off in range(100, len(data), 4096):
    data[off] ^= 0x5A
open(sys.argv[2], "wb").write(data)
EOF
fi
if [[ ( $CASES == *" textutf8 "* || $CASES == *" textutf8null "* ) && ( ! -f T.TXT || $(stat -c %s T.TXT) != $((MIB << 20)) ) ]]; then
  python3 - T.TXT $((MIB << 20)) <<'EOF'
import sys
line = ("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
        "ﾊﾝｶｸ Latin é ü, Ελληνικά, 😀 emoji; ASCII text 0123456789.\n").encode("utf-8")
size = int(sys.argv[2])
data = (line * (size // len(line) + 1))[:size]
open(sys.argv[1], "wb").write(data)
EOF
fi
cat A.BIN B.BIN C.BIN >/dev/null  # page cache warm
[[ ! -f T.TXT ]] || cat T.TXT >/dev/null

# Seconds one command takes; PREP, if set, runs first, untimed.
seconds() {
  local t0 t1
  [[ -z ${PREP:-} ]] || bash -c "$PREP"
  t0=$(date +%s.%N)
  bash -c "$1" >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# Seconds bench_memcmp_limit prints for its best thread count.
limit_seconds() { "$LIMIT" "$@" --threads "$(nproc)" 2>/dev/null | awk '{print $1}'; }

# case NAME OURS PEER GOAL [PEER_TIMER]: PEER_TIMER (default seconds) times the peer
run_case() {
  local name=$1 ours=$2 peer=$3 goal=$4 timer=${5:-seconds} i o p
  local -a os ps rs
  for ((i = 0; i < PAIRS; i++)); do
    if [[ $timer == seconds ]]; then p=$(seconds "$peer"); else p=$($timer $peer); fi
    o=$(seconds "$ours")
    ps+=("$p") os+=("$o") rs+=("$(echo "$o / $p" | bc -l)")
  done
  local om pm rm
  om=$(printf '%s\n' "${os[@]}" | median)
  pm=$(printf '%s\n' "${ps[@]}" | median)
  rm=$(printf '%s\n' "${rs[@]}" | median)
  printf '%-34s ours %.3f s  peer %.3f s  ratio of medians %.2f  median ratio %.2f  (goal <= %s)\n' \
    "$name" "$om" "$pm" "$(echo "$om / $pm" | bc -l)" "$rm" "$goal"
}

echo "$PAIRS pairs, ${MIB} MiB files, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
[[ $CASES == *" same "* ]] &&
  run_case "compare, identical files" "'$TAV' --compare --quiet A.BIN B.BIN > J1.JNL" "cmp A.BIN B.BIN" 0.25
[[ $CASES == *" journal "* ]] &&
  run_case "compare, differing every 4 KiB" "'$TAV' --compare --quiet A.BIN C.BIN > J2.JNL" \
    "cmp -l A.BIN C.BIN > cmp.out" 0.3
[[ $CASES == *" limit "* && -x $LIMIT ]] &&
  run_case "compare, identical, against the limit" "'$TAV' --compare --quiet A.BIN B.BIN > J1.JNL" \
    "A.BIN B.BIN" 2 limit_seconds
[[ $CASES == *" pipe "* ]] &&
  run_case "compare -s, master on a pipe" "cat A.BIN | '$TAV' --compare -s - B.BIN" "cat A.BIN | cmp -s - B.BIN" 1.0
[[ $CASES == *" list "* ]] &&
  run_case "compare -l, differing every 4 KiB" "'$TAV' --compare -l A.BIN C.BIN > l.out" "cmp -l A.BIN C.BIN > cmp.out" 1.0
if [[ $CASES == *" dump "* ]] && command -v xxd >/dev/null; then
  run_case "dump" "'$ZEB' --dump A.BIN > dump.out" "xxd A.BIN > xxd.out" 1.0
fi
if [[ $CASES == *" dumpnull "* ]] && command -v xxd >/dev/null; then
  run_case "dump to /dev/null" "'$ZEB' --dump A.BIN > /dev/null" "xxd A.BIN > /dev/null" 0.3
fi
# The cold case: each run starts with both files out of the page cache.
if [[ $CASES == *" cold "* ]]; then
  PREP="dd if=A.BIN iflag=nocache count=0 status=none; dd if=B.BIN iflag=nocache count=0 status=none"
  run_case "compare, identical files, cold" "'$TAV' --compare --quiet A.BIN B.BIN > J1.JNL" "cmp A.BIN B.BIN" 1.0
  [[ -n ${OLD:-} ]] &&
    run_case "compare, cold, against $OLD" "'$TAV' --compare --quiet A.BIN B.BIN > J1.JNL" \
      "'$OLD' --compare --quiet A.BIN B.BIN > J1.JNL" 1.0
  PREP=
  cat A.BIN B.BIN C.BIN >/dev/null  # warm again
fi
if [[ $CASES == *" coldboth "* ]]; then
  PREP="dd if=A.BIN iflag=nocache count=0 status=none; dd if=B.BIN iflag=nocache count=0 status=none"
  run_case "compare, cold, against both read" "'$TAV' --compare --quiet A.BIN B.BIN > J1.JNL" \
    "cat A.BIN > /dev/null & cat B.BIN > /dev/null; wait" 1.1
  PREP=
  cat A.BIN B.BIN C.BIN >/dev/null
fi
# Two sparse files of 4 GiB with the same four 1 MiB extents of data: the
# peer reads just those extents of both, what any compare has to read.
if [[ $CASES == *" sparse "* ]]; then
  rm -f S1.BIN S2.BIN
  truncate -s 4G S1.BIN S2.BIN
  for at in 0 1000 2500 4095; do
    head -c $((1 << 20)) A.BIN | dd of=S1.BIN bs=1M seek=$at conv=notrunc status=none
    head -c $((1 << 20)) A.BIN | dd of=S2.BIN bs=1M seek=$at conv=notrunc status=none
  done
  EXTENTS=""
  for at in 0 1000 2500 4095; do
    EXTENTS+="dd if=S1.BIN bs=1M skip=$at count=1 status=none; dd if=S2.BIN bs=1M skip=$at count=1 status=none; "
  done
  run_case "compare, sparse 4 GiB, same data" "'$TAV' --compare --quiet S1.BIN S2.BIN > J3.JNL" "$EXTENTS" 1.1
  rm -f S1.BIN S2.BIN
fi
if [[ $CASES == *" tiny "* ]]; then
  printf 'abcdefg' >a.BIN
  printf 'abcdefh' >b.BIN
  # 100 runs a side in one shell, so that the shell's start is shared out.
  run_case "compare, files of 7 bytes, 100 runs" \
    "for i in {1..100}; do '$TAV' --compare --quiet a.BIN b.BIN > J4.JNL; done" \
    "for i in {1..100}; do cmp a.BIN b.BIN; done" 1.0
fi
# The journalled writes: 1 MiB of A.BIN as hex (in arguments of 64 KiB, the
# stack limit raised for their 2 MiB), over a file of zeros.
if [[ $CASES == *" write "* || $CASES == *" undo "* ]] && command -v xxd >/dev/null; then
  head -c $((1 << 20)) A.BIN | xxd -p | tr -d '\n' >W.HEX
  fold -w 65536 W.HEX >W.ARGS
  head -c $((1 << 20)) /dev/zero | xxd -p | tr -d '\n' >Z.HEX
  WRITE="ulimit -s unlimited; '$ZEB' --write --journal W.JNL 0 \$(cat W.ARGS) W.BIN"
  if [[ $CASES == *" write "* ]]; then
    PREP="head -c $((1 << 20)) /dev/zero > W.BIN; rm -f W.JNL"
    run_case "zeb --write of 1 MiB" "$WRITE" "xxd -r -p W.HEX | dd of=W.BIN conv=notrunc,fdatasync status=none" 4
  fi
  if [[ $CASES == *" undo "* ]]; then
    PREP="head -c $((1 << 20)) /dev/zero > W.BIN; rm -f W.JNL; $WRITE"
    run_case "zeb --undo of 1 MiB" "'$ZEB' --undo --journal W.JNL W.BIN" \
      "xxd -r -p Z.HEX | dd of=W.BIN conv=notrunc,fdatasync status=none" 4
  fi
  PREP=
fi
[[ $CASES == *" dumputf8 "* ]] &&
  run_case "dump --encoding utf-8 (random)" "'$ZEB' --dump --encoding utf-8 A.BIN > dump.out" \
    "'$ZEB' --dump A.BIN > sjis.out" 1.10
[[ $CASES == *" dumpeuc "* ]] &&
  run_case "dump --encoding euc-jp (random)" "'$ZEB' --dump --encoding euc-jp A.BIN > dump.out" \
    "'$ZEB' --dump A.BIN > sjis.out" 1.10
[[ $CASES == *" textutf8 "* ]] &&
  run_case "dump --encoding utf-8 (UTF-8 text)" "'$ZEB' --dump --encoding utf-8 T.TXT > dump.out" \
    "'$ZEB' --dump T.TXT > sjis.out" 1.10
[[ $CASES == *" textutf8null "* ]] &&
  run_case "dump --encoding utf-8 (text) to null" "'$ZEB' --dump --encoding utf-8 T.TXT > /dev/null" \
    "'$ZEB' --dump T.TXT > /dev/null" 1.10
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
