# The README's install lines, run as written on a copy of the sources (what
# a fresh clone holds, the working tree's changes included): "./run build",
# "cmake --install build --prefix ~/.local" and "cd build && cpack", with
# HOME in a temporary directory. The installed programs answer, the man
# pages are there, and the package is made.
#
# Usage: bash test_package_install.sh /path/to/tav /path/to/build-dir
source "$(dirname "$0")/lib.sh"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
command -v dpkg-query >/dev/null || { echo "SKIP: ./run needs dpkg-query (Debian)"; exit 77; }
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || { echo "SKIP: no cpack or dpkg-deb"; exit 77; }

e2e_step "a copy of the sources"
clone="$E2E_TMP/clone"
mkdir -p "$clone"
if git -C "$SOURCE" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$SOURCE" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$clone") || e2e_fail "cannot copy the tracked files"
else
  (cd "$SOURCE" && tar --exclude='./build*' -cf - .) | (cd "$clone" && tar -xf -) || e2e_fail "cannot copy the sources"
fi
[[ ! -e $clone/build ]] || e2e_fail "the copy has a build directory"

e2e_step "the install lines of the README"
lines=$(awk '/^## Installing/ {section = 1; next}
             section && /^```/ { if (block) exit; block = 1; next }
             block { print }' "$SOURCE/README.md")
[[ $lines == *"./run build"* && $lines == *"cmake --install"* && $lines == *cpack* ]] ||
  e2e_fail "no install lines found in the README: $lines"
home="$E2E_TMP/home"
mkdir -p "$home"
(cd "$clone" && HOME="$home" TAVZEB_JOBS=2 bash -euo pipefail -c "$lines") >"$E2E_TMP/install.log" 2>&1 ||
  e2e_fail "the install lines failed: $(tail -15 "$E2E_TMP/install.log")"

e2e_step "what they installed and made"
for f in bin/tav bin/zeb share/man/man1/tav.1.gz share/man/man1/zeb.1.gz share/doc/tav/copyright; do
  [[ -e $home/.local/$f ]] || e2e_fail "the install lacks ~/.local/$f"
done
[[ $("$home/.local/bin/tav" --version) == "tav "* ]] || e2e_fail "the installed tav does not answer --version"
printf 'ABC' >"$E2E_TMP/a.bin"
out=$("$home/.local/bin/zeb" --dump "$E2E_TMP/a.bin") || e2e_fail "the installed zeb --dump failed"
[[ $out == "00000000 41 42 43 "* ]] || e2e_fail "the installed zeb --dump printed: $out"
deb=$(ls "$clone"/build/tav_*.deb 2>/dev/null | head -1)
[[ -f $deb ]] || e2e_fail "cpack made no package: $(tail -5 "$E2E_TMP/install.log")"
dpkg-deb -c "$deb" | grep -q './usr/share/man/man1/tav.1.gz' || e2e_fail "the package lacks tav.1.gz"
e2e_pass
