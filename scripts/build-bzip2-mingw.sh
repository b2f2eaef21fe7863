#!/usr/bin/env bash
# libbz2 for the i686 Windows build, compiled from Debian's bzip2 source
# package (apt-get source; a deb-src line is added when none is configured).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$root/build-deps/i686"
if [ -f "$prefix/lib/libbz2.a" ] && [ -f "$prefix/include/bzlib.h" ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # Mirror the configured binary sources as source sources.
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    for f in /etc/apt/sources.list.d/*.sources; do
      $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    done
  fi
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/quorlin-src.list >/dev/null || true
  fi
  $SUDO apt-get update -qq
fi

work="$root/build-deps/src"
rm -rf "$work"
mkdir -p "$work" "$prefix/lib" "$prefix/include"
(cd "$work" && apt-get source -qq --download-only bzip2 >/dev/null && dpkg-source -x --skip-patches bzip2_*.dsc bzip2 >/dev/null 2>&1)
cd "$work/bzip2"
objs=()
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  i686-w64-mingw32-gcc -O2 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -c "$f.c" -o "$f.o"
  objs+=("$f.o")
done
rm -f "$prefix/lib/libbz2.a"
i686-w64-mingw32-ar rcs "$prefix/lib/libbz2.a" "${objs[@]}"
cp bzlib.h "$prefix/include/"
echo "build-bzip2-mingw: $prefix/lib/libbz2.a"
