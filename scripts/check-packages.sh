#!/usr/bin/env bash
# Makes the packages and checks them: the Debian package of build/ unpacked
# into a scratch root runs from there, and the zip of build-win/ holds the
# Windows readers. Run by scripts/test.sh after both builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

package() { # package TREE: cpack there, its output shown only when it fails
  (cd "$1" && cpack) >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
}

package "$root/build"
deb="$(ls -t "$root"/build/packages/quorlin_*_"$(dpkg --print-architecture)".deb | head -1)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$depends" | grep -q "libsdl2" || { echo "check-packages: $deb depends on no SDL2"; exit 1; }
# The tool loads these when a command needs them; the package still brings them.
for lib in libxml2 libzip libcmark-gfm0 libcmark-gfm-extensions libhyphen; do
  echo "$depends" | grep -q "\(^\|, \)$lib" || { echo "check-packages: $deb does not depend on $lib"; exit 1; }
done
dpkg -x "$deb" "$scratch/root"
for program in quorlin quorlin-book; do
  env -u LD_LIBRARY_PATH "$scratch/root/usr/bin/$program" --version | grep -q "^$program [0-9]" ||
    { echo "check-packages: $program --version does not run from the package"; exit 1; }
done
for doc in copyright changelog.gz reading.md publishing.md; do
  [ -s "$scratch/root/usr/share/doc/quorlin/$doc" ] || { echo "check-packages: $deb lacks /usr/share/doc/quorlin/$doc"; exit 1; }
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$scratch"/root/usr/share/metainfo/*.metainfo.xml >"$scratch/as.log" 2>&1 ||
    { cat "$scratch/as.log"; echo "check-packages: appstreamcli rejects the metainfo of $deb"; exit 1; }
fi
echo "check-packages: $deb unpacks and runs"
# Errors and warnings of lintian fail; informational tags are shown.
if command -v lintian >/dev/null; then
  dbg="$(ls -t "$root"/build/packages/quorlin-dbg_*_"$(dpkg --print-architecture)".deb | head -1)"
  lintian -I --tag-display-limit 0 "$deb" "$dbg" 2>/dev/null | tee "$scratch/lintian.log"
  if grep -q "^[EW]: " "$scratch/lintian.log"; then
    echo "check-packages: lintian reports errors or warnings"; exit 1
  fi
  echo "check-packages: lintian reports no errors or warnings"
fi

package "$root/build-win"
zip="$(ls -t "$root"/build-win/packages/quorlin-*-win32.zip | head -1)"
unzip -q "$zip" -d "$scratch/zip"
for exe in quorlin.exe SampleBook.exe; do
  file "$scratch"/zip/quorlin-*-win32/$exe | grep -q "PE32 executable (GUI) Intel 80386" ||
    { echo "check-packages: $zip lacks the Windows reader $exe"; exit 1; }
done
"$root/build/bin/quorlin-book" extract "$scratch"/zip/quorlin-*-win32/SampleBook.exe -o - 2>/dev/null | cmp -s - "$root/build/book.bin" ||
  { echo "check-packages: SampleBook.exe of $zip does not carry the sample book"; exit 1; }
for doc in README.txt LICENSE.txt; do
  file "$scratch"/zip/quorlin-*-win32/$doc | grep -q "CRLF line terminators" ||
    { echo "check-packages: $zip lacks $doc in Windows line endings"; exit 1; }
done
grep -q "MIT License" "$scratch"/zip/quorlin-*-win32/LICENSE.txt && grep -q "libbzip2" "$scratch"/zip/quorlin-*-win32/LICENSE.txt ||
  { echo "check-packages: LICENSE.txt of $zip lacks the licence or the notices"; exit 1; }
# Explorer's Properties: the version resource's strings, in UTF-16.
strings -el "$scratch"/zip/quorlin-*-win32/quorlin.exe >"$scratch/version.txt"
for value in CompanyName FileDescription LegalCopyright ProductName ProductVersion; do
  grep -qx "$value" "$scratch/version.txt" ||
    { echo "check-packages: quorlin.exe of $zip has no $value in its version information"; exit 1; }
done
echo "check-packages: $zip holds the Windows readers, the readme and the licence"
