# The Debian package: built with CPack from the build directory, unpacked into
# a temporary root, its dependencies declared; the installed tav shows its
# menu and quits, the installed zeb shows a file and quits, and the
# terminal is clean after each.
#
# Usage: bash test_package.sh /path/to/tav /path/to/build-dir
source "$(dirname "$0")/lib.sh"

BUILD=${2:?usage: test_package.sh /path/to/tav /path/to/build-dir}
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || { echo "no cpack or dpkg-deb: skipped"; exit 77; }

e2e_step "build the package"
(cd "$E2E_TMP" && cpack --config "$BUILD/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.log" 2>&1) ||
  e2e_fail "cpack failed: $(tail -5 "$E2E_TMP/cpack.log")"
deb=$(ls "$E2E_TMP"/pkg/tav_*.deb 2>/dev/null | head -1)
[[ -f $deb ]] || e2e_fail "no package in $E2E_TMP/pkg"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libtinfo6* && $depends == *libc6* ]] || e2e_fail "dependencies not declared: $depends"

e2e_step "install into a temporary root"
root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root" || e2e_fail "dpkg-deb -x failed"
for f in usr/bin/tav usr/bin/zeb usr/share/man/man1/tav.1.gz usr/share/man/man1/zeb.1.gz \
  usr/share/doc/tav/copyright usr/share/doc/tav/changelog.gz usr/share/doc/tav/README.md; do
  [[ -e $root/$f ]] || e2e_fail "the package lacks $f"
done

work="$E2E_TMP/work"
mkdir -p "$work"
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' >"$work/DATA.BIN"
cat >"$E2E_TMP/run.sh" <<EOF
stty -a >"$E2E_TMP/stty.before"
"\$1" "\${@:2}"
echo \$? >"$E2E_TMP/status"
stty -a >"$E2E_TMP/stty.after"
echo "E2E-DONE"
exec sleep 600
EOF

e2e_step "installed tav: menu, quit"
e2e_start "$work" bash "$E2E_TMP/run.sh" "$root/usr/bin/tav"
e2e_wait_for "［メインメニュー］"
e2e_keys Escape
e2e_wait_for "ＴＡＶを終了しますか？"
e2e_keys Right
e2e_wait_highlight 22 "は　い"
e2e_keys Enter
e2e_wait_for "E2E-DONE"
[[ $(cat "$E2E_TMP/status") == 0 ]] || e2e_fail "installed tav ended with status $(cat "$E2E_TMP/status")"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes changed by tav"
[[ $(e2e_pane '#{alternate_on}') == 0 ]] || e2e_fail "tav left the alternate screen on"
e2e_tmux kill-server 2>/dev/null
E2E_SOCKET="$E2E_SOCKET-zeb"  # a fresh server for the second program

e2e_step "installed zeb: a file, quit"
e2e_start "$work" bash "$E2E_TMP/run.sh" "$root/usr/bin/zeb" DATA.BIN
e2e_wait_for "FILE:DATA.BIN"
e2e_wait_for "ABCDEFGHIJKLMNOP"
e2e_keys Escape
e2e_wait_for "E2E-DONE"
[[ $(cat "$E2E_TMP/status") == 0 ]] || e2e_fail "installed zeb ended with status $(cat "$E2E_TMP/status")"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes changed by zeb"
e2e_expect_bytes "$work/DATA.BIN" 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
e2e_pass
