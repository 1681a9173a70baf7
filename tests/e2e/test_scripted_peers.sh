# The scripted forms beside their peers on the same inputs: each case runs
# a tav --compare or zeb --dump command line and the cmp or xxd command
# line that asks the same, one right after the other, and compares their
# exit statuses and (in a common form) their output: pipes, "-", "--",
# -s (also -s -N), -n, -i, --list, <(cmd), a FIFO, /dev/null, /proc/version, a /sys file,
# a closed pipe. Where cmp or xxd is missing, the cases of that peer are skipped.
#
# Usage: bash test_scripted_peers.sh /path/to/tav /path/to/build-dir
set -u
TAV=${1:?usage: test_scripted_peers.sh /path/to/tav /path/to/build-dir}
ZEB=${2:?usage: test_scripted_peers.sh /path/to/tav /path/to/build-dir}/zeb
[[ -x $TAV && -x $ZEB ]] || { echo "FAIL: no tav or zeb binary"; exit 1; }
TAV=$(cd "$(dirname "$TAV")" && pwd)/$(basename "$TAV")
ZEB=$(cd "$(dirname "$ZEB")" && pwd)/zeb
export TAV ZEB
work=$(mktemp -d "${TMPDIR:-/tmp}/peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

have_cmp=$(command -v cmp >/dev/null && echo 1)
have_xxd=$(command -v xxd >/dev/null && echo 1)
[[ -n $have_cmp || -n $have_xxd ]] || { echo "SKIP: neither cmp nor xxd is installed"; exit 77; }

# The inputs.
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' >A.BIN
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' >SAME.BIN
printf 'ABCDEFGHIJKLMNOpQRSTUVWxYZ' >DIFF.BIN
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0' >LONG.BIN
printf 'BCDEFGHIJKLMNOPQRSTUVWXYZ' >SHIFTED.BIN
printf 'ABC' >-x.bin
: >EMPTY.BIN
head -c 300000 /dev/urandom >R1.BIN
cp R1.BIN R2.BIN
printf '\x00\xff' | dd of=R2.BIN bs=1 seek=200000 conv=notrunc status=none
printf 'Z' | dd of=R2.BIN bs=1 seek=5 conv=notrunc status=none
cat /proc/version >VERSION.TXT
cat /sys/devices/system/cpu/online >ONLINE.TXT 2>/dev/null
mkfifo FIFO

# cmp -l's lines ("1-based decimal offset, octal bytes") in --list's form,
# the offset 0-based in hex from the master's start: SKIP is added back.
cmp_list_as_ours() {  # cmp_list_as_ours SKIP
  awk -v skip="$1" '
    function octal(s,   v, i) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 8 + substr(s, i, 1); return v }
    $1 ~ /^[0-9]+$/ { printf "%08X %02X %02X\n", $1 - 1 + skip, octal($2), octal($3) }'
}
# zeb's rows and xxd -g1 -u's rows as "ADDRESS CELL CELL ...".
zeb_rows() { awk '{ line = $1; for (i = 2; i <= 17 && i <= NF; ++i) if ($i ~ /^[0-9A-F][0-9A-F]$/) line = line " " $i; print line }'; }
xxd_rows() { cut -c1-8,10-57 | sed 's/  */ /g; s/ $//' | tr a-f A-F; }

failures=0
ran=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# One case: NAME %% OURS %% PEER %% FORM. OURS and PEER are shell command
# lines run in the work directory; FORM is how their outputs are compared:
#   status   the exit statuses only (stdout is dropped)
#   silent   the exit statuses, and both print nothing on stdout
#   list:N   ours as it stands, the peer's through cmp_list_as_ours N
#   dump     ours through zeb_rows, the peer's through xxd_rows
#   pipe     the statuses of the first command of a pipeline (PIPESTATUS)
run_case() {
  local name=$1 ours=$2 peer=$3 form=$4 peer_tool=${3#"trap '' PIPE; "}
  peer_tool=${peer_tool%% *}
  case $peer_tool in
    cmp) [[ -n $have_cmp ]] || { echo "skip $name: no cmp"; return; } ;;
    xxd) [[ -n $have_xxd ]] || { echo "skip $name: no xxd"; return; } ;;
  esac
  ran=$((ran + 1))
  local our_out peer_out our_status peer_status
  if [[ $form == pipe ]]; then
    our_status=$(bash -c "$ours"' >/dev/null; echo "${PIPESTATUS[0]}"' 2>/dev/null)
    peer_status=$(bash -c "$peer"' >/dev/null; echo "${PIPESTATUS[0]}"' 2>/dev/null)
    [[ $our_status == "$peer_status" ]] || fail "$name: status $our_status, the peer's $peer_status"
    return
  fi
  our_out=$(bash -c "$ours" 2>"$work/err")
  our_status=$?
  peer_out=$(bash -c "$peer" 2>/dev/null)
  peer_status=$?
  [[ $our_status == "$peer_status" ]] ||
    fail "$name: status $our_status, the peer's $peer_status ($ours | $peer): $(head -3 "$work/err")"
  case $form in
    status) ;;
    silent)
      [[ -z $our_out ]] || fail "$name: ours printed: $our_out"
      [[ -z $peer_out ]] || fail "$name: the peer printed: $peer_out"
      ;;
    list:*)
      local expected
      expected=$(printf '%s\n' "$peer_out" | cmp_list_as_ours "${form#list:}")
      [[ $our_out == "$expected" ]] || fail "$name: list differs from cmp -l's:"$'\n'"$our_out"$'\n'"---"$'\n'"$expected"
      ;;
    dump)
      local ours_rows peers_rows
      ours_rows=$(printf '%s\n' "$our_out" | zeb_rows)
      peers_rows=$(printf '%s\n' "$peer_out" | xxd_rows)
      [[ -z $our_out && -z $peer_out ]] && return
      [[ $ours_rows == "$peers_rows" ]] || fail "$name: rows differ from xxd's:"$'\n'"$ours_rows"$'\n'"---"$'\n'"$peers_rows"
      ;;
  esac
}

while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  name=${line%%" %% "*}; line=${line#*" %% "}
  ours=${line%%" %% "*}; line=${line#*" %% "}
  peer=${line%%" %% "*}; form=${line#*" %% "}
  run_case "$name" "$ours" "$peer" "$form"
done <<'CASES'
# tav --compare against cmp: statuses.
equal %% "$TAV" --compare -s A.BIN SAME.BIN %% cmp -s A.BIN SAME.BIN %% silent
different %% "$TAV" --compare -s A.BIN DIFF.BIN %% cmp -s A.BIN DIFF.BIN %% silent
longer transaction %% "$TAV" --compare -s A.BIN LONG.BIN %% cmp -s A.BIN LONG.BIN %% silent
longer master %% "$TAV" --compare --silent LONG.BIN A.BIN %% cmp --silent LONG.BIN A.BIN %% silent
missing file %% "$TAV" --compare -s A.BIN NONE.BIN %% cmp -s A.BIN NONE.BIN %% silent
directory %% "$TAV" --compare -s A.BIN . %% cmp -s A.BIN . %% silent
journal to standard output %% "$TAV" --compare A.BIN DIFF.BIN %% cmp A.BIN DIFF.BIN %% status
journal to /dev/null, equal %% "$TAV" --compare --journal /dev/null A.BIN SAME.BIN %% cmp -s A.BIN SAME.BIN %% silent
journal to /dev/null, different %% "$TAV" --compare --journal=/dev/null A.BIN DIFF.BIN %% cmp -s A.BIN DIFF.BIN %% silent
standard input as master %% cat A.BIN | "$TAV" --compare -s - SAME.BIN %% cat A.BIN | cmp -s - SAME.BIN %% silent
standard input as transaction %% cat DIFF.BIN | "$TAV" --compare -s A.BIN - %% cat DIFF.BIN | cmp -s A.BIN - %% silent
standard input, longer %% cat LONG.BIN | "$TAV" --compare -s A.BIN - %% cat LONG.BIN | cmp -s A.BIN - %% silent
standard input, shorter %% cat A.BIN | "$TAV" --compare -s LONG.BIN - %% cat A.BIN | cmp -s LONG.BIN - %% silent
/dev/stdin %% "$TAV" --compare -s /dev/stdin A.BIN <SAME.BIN %% cmp -s /dev/stdin A.BIN <SAME.BIN %% silent
process substitution %% "$TAV" --compare -s <(cat A.BIN) <(cat SAME.BIN) %% cmp -s <(cat A.BIN) <(cat SAME.BIN) %% silent
process substitution, different %% "$TAV" --compare -s <(cat R1.BIN) <(cat R2.BIN) %% cmp -s <(cat R1.BIN) <(cat R2.BIN) %% silent
large pipe, equal %% cat R1.BIN | "$TAV" --compare -s - R1.BIN %% cat R1.BIN | cmp -s - R1.BIN %% silent
a FIFO %% (timeout 10 cat A.BIN >FIFO 2>/dev/null &) >/dev/null; "$TAV" --compare -s FIFO SAME.BIN %% (timeout 10 cat A.BIN >FIFO 2>/dev/null &) >/dev/null; cmp -s FIFO SAME.BIN %% silent
/dev/null and an empty file %% "$TAV" --compare -s /dev/null EMPTY.BIN %% cmp -s /dev/null EMPTY.BIN %% silent
/dev/null and a file %% "$TAV" --compare -s /dev/null A.BIN %% cmp -s /dev/null A.BIN %% silent
/proc/version and its copy %% "$TAV" --compare --journal /dev/null /proc/version VERSION.TXT %% cmp /proc/version VERSION.TXT %% status
/proc/version in a journal %% "$TAV" --compare VERSION.TXT /proc/version %% cmp VERSION.TXT /proc/version %% status
/sys file (size 4096) and its copy %% "$TAV" --compare --journal /dev/null /sys/devices/system/cpu/online ONLINE.TXT %% cmp /sys/devices/system/cpu/online ONLINE.TXT %% status
a copy and its /sys file %% "$TAV" --compare ONLINE.TXT /sys/devices/system/cpu/online %% cmp ONLINE.TXT /sys/devices/system/cpu/online %% status
"--" ends the options %% "$TAV" --compare -s -- -x.bin A.BIN %% cmp -s -- -x.bin A.BIN %% silent
-n: equal before the difference %% "$TAV" --compare -s -n 15 A.BIN DIFF.BIN %% cmp -s -n 15 A.BIN DIFF.BIN %% silent
-n: the difference inside %% "$TAV" --compare -s -n16 A.BIN DIFF.BIN %% cmp -s -n16 A.BIN DIFF.BIN %% silent
--bytes= past a size difference %% "$TAV" --compare -s --bytes=26 A.BIN LONG.BIN %% cmp -s --bytes=26 A.BIN LONG.BIN %% silent
-n with K %% "$TAV" --compare -s -n 1K R1.BIN R2.BIN %% cmp -s -n 1K R1.BIN R2.BIN %% silent
-n on a pipe %% cat R2.BIN | "$TAV" --compare -s -n 5 - R1.BIN %% cat R2.BIN | cmp -s -n 5 - R1.BIN %% silent
-i one skip %% "$TAV" --compare -s -i 1 A.BIN SAME.BIN %% cmp -s -i 1 A.BIN SAME.BIN %% silent
-i two skips %% "$TAV" --compare -s -i 1:0 A.BIN SHIFTED.BIN %% cmp -s -i 1:0 A.BIN SHIFTED.BIN %% silent
-i two skips, swapped %% "$TAV" --compare -s --ignore-initial=0:1 SHIFTED.BIN A.BIN %% cmp -s --ignore-initial=0:1 SHIFTED.BIN A.BIN %% silent
-i past a difference %% "$TAV" --compare -s -i 6 R1.BIN R2.BIN -n 199994 %% cmp -s -i 6 R1.BIN R2.BIN -n 199994 %% silent
-i on pipes %% cat SHIFTED.BIN | "$TAV" --compare -s -i 1:0 <(cat A.BIN) - %% cat SHIFTED.BIN | cmp -s -i 1:0 <(cat A.BIN) - %% silent
-i past the end %% "$TAV" --compare -s -i 100 A.BIN DIFF.BIN %% cmp -s -i 100 A.BIN DIFF.BIN %% silent
# --list against cmp -l: every differing byte both files have.
--list %% "$TAV" --compare --list R1.BIN R2.BIN %% cmp -l R1.BIN R2.BIN %% list:0
-l, size difference %% "$TAV" --compare -l DIFF.BIN LONG.BIN %% cmp -l DIFF.BIN LONG.BIN %% list:0
-l, shorter transaction %% "$TAV" --compare -l LONG.BIN DIFF.BIN %% cmp -l LONG.BIN DIFF.BIN %% list:0
-l -i SKIP1:SKIP2 %% "$TAV" --compare -l -i 1:0 A.BIN DIFF.BIN %% cmp -l -i 1:0 A.BIN DIFF.BIN %% list:1
-l -n on pipes %% cat R2.BIN | "$TAV" --compare -l -n 100000 <(cat R1.BIN) - %% cat R2.BIN | cmp -l -n 100000 <(cat R1.BIN) - %% list:0
-l, equal %% "$TAV" --compare -l A.BIN SAME.BIN %% cmp -l A.BIN SAME.BIN %% list:0
-l, closed pipe %% "$TAV" --compare -l R1.BIN <(head -c 300000 /dev/zero) | head -1 %% cmp -l R1.BIN <(head -c 300000 /dev/zero) | head -1 %% pipe
-l, closed pipe, SIGPIPE ignored %% trap '' PIPE; "$TAV" --compare -l R1.BIN <(head -c 300000 /dev/zero) | head -1 %% trap '' PIPE; cmp -l R1.BIN <(head -c 300000 /dev/zero) | head -1 %% pipe
journal, closed pipe %% "$TAV" --compare R1.BIN <(head -c 300000 /dev/zero) | head -1 %% cmp -l R1.BIN <(head -c 300000 /dev/zero) | head -1 %% pipe
# zeb --dump against xxd -g1 -u.
dump a file %% "$ZEB" --dump R1.BIN %% xxd -g1 -u R1.BIN %% dump
dump -s -l %% "$ZEB" --dump -s 5 -l 20 A.BIN %% xxd -g1 -u -s 5 -l 20 A.BIN %% dump
dump --offset= --length= %% "$ZEB" --dump --offset=0x10 --length=1K R1.BIN %% xxd -g1 -u -s 0x10 -l 1024 R1.BIN %% dump
dump standard input %% cat R1.BIN | "$ZEB" --dump - %% cat R1.BIN | xxd -g1 -u %% dump
dump without FILE %% cat R1.BIN | "$ZEB" --dump %% cat R1.BIN | xxd -g1 -u %% dump
dump without FILE, -s -l %% cat A.BIN | "$ZEB" --dump -s 3 -l 7 %% cat A.BIN | xxd -g1 -u -s 3 -l 7 %% dump
dump -s -N from the end %% "$ZEB" --dump -s -5 A.BIN %% xxd -g1 -u -s -5 A.BIN %% dump
dump -s -N -l %% "$ZEB" --dump -s -0x100 -l 40 R1.BIN %% xxd -g1 -u -s -0x100 -l 40 R1.BIN %% dump
dump -s -N, the whole file %% "$ZEB" --dump -s -26 A.BIN %% xxd -g1 -u -s -26 A.BIN %% dump
dump -s -0 %% "$ZEB" --dump -s -0 A.BIN %% xxd -g1 -u -s -0 A.BIN %% dump
dump -s on a pipe %% cat A.BIN | "$ZEB" --dump -s 3 -l 7 - %% cat A.BIN | xxd -g1 -u -s 3 -l 7 %% dump
dump /dev/stdin %% "$ZEB" --dump /dev/stdin <A.BIN %% xxd -g1 -u /dev/stdin <A.BIN %% dump
dump process substitution %% "$ZEB" --dump <(cat A.BIN) %% xxd -g1 -u <(cat A.BIN) %% dump
dump a FIFO %% (timeout 10 cat A.BIN >FIFO 2>/dev/null &) >/dev/null; "$ZEB" --dump FIFO %% (timeout 10 cat A.BIN >FIFO 2>/dev/null &) >/dev/null; xxd -g1 -u FIFO %% dump
dump /proc/version %% "$ZEB" --dump /proc/version %% xxd -g1 -u /proc/version %% dump
dump /dev/null %% "$ZEB" --dump /dev/null %% xxd -g1 -u /dev/null %% dump
dump "--" %% "$ZEB" --dump -- -x.bin %% xxd -g1 -u ./-x.bin %% dump
dump an empty file %% "$ZEB" --dump EMPTY.BIN %% xxd -g1 -u EMPTY.BIN %% dump
dump a missing file %% "$ZEB" --dump NONE.BIN %% xxd NONE.BIN %% status
dump, closed pipe %% "$ZEB" --dump R1.BIN | head -1 %% xxd R1.BIN | head -1 %% pipe
CASES

# -s -N where no end can be counted back from: refused by both, ours with
# status 2 (trouble) and a reason, xxd with 4 ("cannot seek"). The FIFO's
# writer gives up after 5 s if its reader went away before it came.
refused_from_end() {  # refused_from_end REASON ARGS...
  local reason=$1 ours status peer
  shift
  [[ -n $have_xxd ]] || return
  ran=$((ran + 1))
  local fifo=""
  [[ " $* " == *" FIFO "* ]] && fifo=1
  [[ -n $fifo ]] && (timeout 5 bash -c 'cat A.BIN >FIFO' 2>/dev/null &) >/dev/null
  ours=$(cat A.BIN | "$ZEB" --dump "$@" 2>&1 >/dev/null)
  status=$?
  [[ -n $fifo ]] && (timeout 5 bash -c 'cat A.BIN >FIFO' 2>/dev/null &) >/dev/null
  cat A.BIN | xxd "$@" >/dev/null 2>&1
  peer=$?
  [[ $status == 2 && $peer != 0 ]] || fail "zeb --dump $*: status $status (xxd's $peer), not trouble"
  [[ $ours == *"$reason"* ]] || fail "zeb --dump $*: '$ours' does not say '$reason'"
}
refused_from_end "before the start of the file" -s -27 A.BIN
refused_from_end "not a stream" -s -5 FIFO
refused_from_end "not standard input" -s -5

# What cmp and xxd do not have: the journal's header names standard input
# "-", and the journal on a terminal-less pipe stays Shift-JIS, CR LF.
# With SIGPIPE ignored, a dump to a closed pipe is trouble (2; xxd says 3).
status=$(bash -c "trap '' PIPE; \"\$ZEB\" --dump R1.BIN | head -1 >/dev/null; echo \${PIPESTATUS[0]}" 2>/dev/null)
[[ $status == 2 ]] || fail "zeb --dump to a closed pipe, SIGPIPE ignored: status $status, not 2"
header=$(cat A.BIN | "$TAV" --compare - DIFF.BIN | head -2 | tr -d '\r' | iconv -f CP932 -t UTF-8 2>/dev/null)
[[ $header == *"入力ファイル：- "* ]] || fail "the header does not name standard input '-': $header"
utf8=$("$TAV" --compare --utf8 A.BIN DIFF.BIN | tail -c 1 | od -An -c | tr -d ' ')
[[ $utf8 == '\n' ]] || fail "the --utf8 journal does not end with a line end: $utf8"
last=""
while read -r line; do last=$line; done < <("$TAV" --compare --utf8 A.BIN DIFF.BIN)
[[ $last == "不一致バイト数－2" ]] || fail "while read ends at '$last', not at the count line"

# SIGTERM ends a compare that waits for a stream's next bytes at once.
mkfifo HOLD
sleep 30 >HOLD 2>/dev/null &
holder=$!
"$TAV" --compare - A.BIN <HOLD >/dev/null 2>&1 &
pid=$!
# Once tav has its own handler of SIGTERM (the SigCgt mask of its status), so
# that the signal meets the handler, not SIGTERM's default action, which
# would end it with the same status.
caught=""
for _ in $(seq 200); do
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [[ -n $mask ]] && (((16#$mask >> 14) & 1)) && caught=1 && break
  sleep 0.05
done
[[ -n $caught ]] || fail "SIGTERM while a stream is waited for: no handler of SIGTERM after 10 s"
kill -TERM "$pid"
for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM while a stream is waited for: still running 3 s later"
kill "$holder" 2>/dev/null
wait "$pid"
status=$?
[[ $status == 143 ]] || fail "SIGTERM while a stream is waited for: status $status, not 143"

echo "$ran cases against the peers, $failures failures"
[[ $failures == 0 ]] || exit 1
echo PASS
