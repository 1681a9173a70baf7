# Two zebs on one drive share "\ZEB.JNL": their edits interleave, and every
# record stands under its own run's "FILE:" line (a run's header and file
# line come again after the other run appended). Then one zeb's file loses
# its write bits: that change is refused and its record taken back, and the
# other zeb's records all stay whole. A tav --compare pointed at their
# journal meanwhile refuses it and leaves it as it is.
#
# Usage: bash test_zeb_shared_journal.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_zeb_shared_journal.sh /path/to/tav BUILD_DIR}
ZEB=$BUILD/zeb
[[ -x $ZEB ]] || e2e_fail "no zeb binary at $ZEB"

drive_a="$E2E_TMP/a"
mkdir -p "$drive_a"
printf 'ABCDEFGHIJKLMNOPQRST' >"$drive_a/ONE.BIN"
printf 'abcdefghijklmnopqrst' >"$drive_a/TWO.BIN"

for n in ONE TWO; do
  cat >"$E2E_TMP/run-$n.sh" <<SCRIPT
"$ZEB" $n.BIN
echo "E2E-DONE status=\$?"
exec sleep 600
SCRIPT
done

# The second zeb runs in a second session of the same server, started once
# the first has written its header and file line (two starts at once may
# interleave those, and then rightly write them again).
e2e_start "$drive_a" bash "$E2E_TMP/run-ONE.sh"
e2e_wait_for "00000000 41 42 43 44"
e2e_tmux new-session -d -s two -x 80 -y 25 -c "$drive_a" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
  "exec bash $(printf %q "$E2E_TMP/run-TWO.sh")" || e2e_fail "no second session"
two_screen() { e2e_tmux capture-pane -p -t two; }
two_has() { two_screen | grep -qF -- "$1"; }
two_wait_for() { e2e_until "\"$1\" in the second zeb" two_has "$1"; }
two_keys() { e2e_tmux send-keys -t two "$@" || e2e_fail "send-keys $*"; }

two_wait_for "00000000 61 62 63 64"

e2e_step "interleaved edits"
e2e_keys 3 1
e2e_wait_for "00000000 31 42 43"
two_keys 3 2
two_wait_for "00000000 32 62 63"
e2e_keys 3 3
e2e_wait_for "00000000 31 33 43"
e2e_keys 3 4
e2e_wait_for "00000000 31 33 34"
two_keys 3 5
two_wait_for "00000000 32 35 63"

e2e_step "a failed write in the first zeb"
chmod 0444 "$drive_a/ONE.BIN"
e2e_keys 3 6
e2e_wait_for "ファイルに書き込めません：変更出来ません"
e2e_wait_for "00000000 31 33 34 44"
two_keys 3 7
two_wait_for "00000000 32 35 37"

e2e_step "tav --compare refuses the live zebs' journal"
TAV=${1:?}
cp "$drive_a/ZEB.JNL" "$E2E_TMP/before.jnl"
(cd "$drive_a" && exec "$TAV" --compare --journal ZEB.JNL ONE.BIN TWO.BIN >/dev/null 2>"$E2E_TMP/tav.err")
status=$?
[[ $status == 2 ]] || e2e_fail "tav --compare --journal ZEB.JNL: status $status, not 2"
grep -qF "ZEB.JNL: cannot create the journal" "$E2E_TMP/tav.err" || e2e_fail "no reason: $(cat "$E2E_TMP/tav.err")"
cmp -s "$drive_a/ZEB.JNL" "$E2E_TMP/before.jnl" || e2e_fail "tav changed the zebs' journal"

e2e_step "both end"
e2e_keys Escape
e2e_wait_for "E2E-DONE status=0"
two_keys Escape
two_wait_for "E2E-DONE status=0"

header='\r\nZEB Version 4.5 UPDATE-JOURNAL\r\n'
address='\xB1\xC4\xDE\xDA\xBD:'
before='\x8F\x43\x90\xB3\x91\x4F:'
after='\x8F\x43\x90\xB3\x8C\xE3:'
one="${header}FILE:ONE.BIN\r\n"
two="${header}FILE:TWO.BIN\r\n"
rec() { printf '%s' "${address}0000000$1 ${before}$2 ${after}$3 \r\n"; }
e2e_expect_bytes "$drive_a/ZEB.JNL" \
  "${one}${two}${one}$(rec 0 41 31)${two}$(rec 0 61 32)${one}$(rec 1 42 33)$(rec 2 43 34)${two}$(rec 1 62 35)$(rec 2 63 37)"
e2e_expect_bytes "$drive_a/ONE.BIN" '134DEFGHIJKLMNOPQRST'
e2e_expect_bytes "$drive_a/TWO.BIN" '257defghijklmnopqrst'

e2e_pass
