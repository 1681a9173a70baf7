# The Debian package as a Debian packager checks it: built with CPack, its
# documents where Debian wants them (the licence as the copyright file, a
# changelog, man pages compressed, all under the package's own name), a
# maintainer and a long description, and lintian finds no error and no
# warning. Skipped with the reason when cpack, dpkg-deb or lintian is missing,
# and in a sanitizer build (the plain build's package is the one shipped).
#
# Usage: bash test_package_lintian.sh /path/to/tav /path/to/build-dir
set -u
BUILD=${2:?usage: test_package_lintian.sh /path/to/tav /path/to/build-dir}
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

for tool in cpack dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if grep -q '^TAVZEB_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "SKIP: a sanitizer build; the plain build's package is checked"
  exit 77
fi

TMP=$(mktemp -d "${TMPDIR:-/tmp}/lintian.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$TMP" && cpack --config "$BUILD/CPackConfig.cmake" -B "$TMP/pkg" >"$TMP/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -5 "$TMP/cpack.log")"
deb=$(ls "$TMP"/pkg/tav_*.deb 2>/dev/null | head -1)
[[ -f $deb ]] || fail "no package in $TMP/pkg"

# The control fields lintian cares about.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == *"<"*@*.*">" && $maintainer != *localhost* ]] || fail "maintainer: $maintainer"
description=$(dpkg-deb -f "$deb" Description)
(($(printf '%s\n' "$description" | wc -l) > 3)) || fail "no long description: $description"

# The documents, each where Debian looks for it.
root="$TMP/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
cmp -s "$root/usr/share/doc/tav/copyright" "$SOURCE/LICENSE" || fail "the copyright file is not LICENSE"
for page in tav zeb; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$SOURCE/docs/man/$page.1" ||
    fail "$page.1.gz is not docs/man/$page.1 compressed"
done
gzip -dc "$root/usr/share/doc/tav/changelog.gz" | head -1 | grep -q "^tav ($(dpkg-deb -f "$deb" Version)) " ||
  fail "the changelog does not open with this version: $(gzip -dc "$root/usr/share/doc/tav/changelog.gz" | head -1)"
[[ ! -e $root/usr/share/doc/tavzeb ]] || fail "documents under /usr/share/doc/tavzeb"
[[ ! -e $root/usr/share/man/man1/tav.1 ]] || fail "an uncompressed man page"

# lintian: no error and no warning (information tags are listed, not fatal).
lintian --no-cfg --fail-on error,warning --display-info "$deb" >"$TMP/lintian.log" 2>&1
status=$?
cat "$TMP/lintian.log"
((status == 0)) || fail "lintian: $(grep -E '^[EW]: ' "$TMP/lintian.log" | tr '\n' ' ')"
echo "PASS: $(basename "$0")"
