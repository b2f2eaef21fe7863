#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (only those that
# are missing), then builds libbz2 for the i686 Windows build from Debian's
# bzip2 source package. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libbz2-dev libfreetype-dev libfontconfig-dev fonts-liberation
  libhyphen-dev
  hyphen-en-us hyphen-en-gb hyphen-de hyphen-fr hyphen-es hyphen-it hyphen-pt-pt
  hyphen-pt-br hyphen-nl hyphen-da hyphen-sv hyphen-no hyphen-is hyphen-ca
  hyphen-gl hyphen-af hyphen-id hyphen-ru hyphen-uk hyphen-bg hyphen-be
  hyphen-sr hyphen-pl hyphen-cs hyphen-sk hyphen-hu hyphen-hr hyphen-sl
  hyphen-ro hyphen-el hyphen-lt hyphen-lv
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  libsdl2-dev libx11-dev libpng-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  libcmark-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libgif-dev
  libzip-dev libxml2-dev pandoc zip unzip
  help2man man-db groff-base file fakeroot desktop-file-utils shared-mime-info libglib2.0-bin gdb
  lintian appstream debootstrap
  jwm mupdf-tools mupdf
  libgtest-dev libgmock-dev libbenchmark-dev
  libffi-dev googletest
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev
  xvfb xdotool xclip x11-apps x11-utils imagemagick poppler-utils python3
  bible-kjv bible-kjv-text
  libcairo2-dev libgtk-3-dev
  libatk1.0-dev libatk-bridge2.0-dev at-spi2-core dbus-daemon python3-dbus
)
# Wine with its recommended packages (fonts, graphics libraries), as the
# Windows tests were made with.
wine_packages=(wine wine32:i386)

need_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_arch=1
fi

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_wine < <(missing_of "${wine_packages[@]}")

if [ "${#missing[@]}" -gt 0 ] || [ "${#missing_wine[@]}" -gt 0 ] || [ "$need_arch" -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "${#missing_wine[@]}" -gt 0 ]; then
  echo "setup: installing ${missing_wine[*]}"
  $SUDO apt-get install -y -qq "${missing_wine[@]}"
fi

# Turkish has no libhyphen dictionary in Debian; TeX's patterns for it are
# in texlive-lang-european. Rather than that package and its forty
# dependencies, the one pattern file is taken out of it; the builder
# converts it to libhyphen's form when a book is built (an installed
# texlive-lang-european is found as well).
tex_patterns=/usr/local/share/hyph-utf8/patterns/txt
if [ ! -f "$tex_patterns/hyph-tr.pat.txt" ] &&
   [ ! -f /usr/share/texlive/texmf-dist/tex/generic/hyph-utf8/patterns/txt/hyph-tr.pat.txt ]; then
  echo "setup: taking TeX's Turkish hyphenation patterns out of texlive-lang-european"
  work=$(mktemp -d)
  (cd "$work" && apt-get download texlive-lang-european >/dev/null 2>&1) || true
  deb=$(ls "$work"/texlive-lang-european_*.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    $SUDO mkdir -p "$tex_patterns"
    for lang in tr; do
      dpkg-deb --fsys-tarfile "$deb" |
        tar -xO "./usr/share/texlive/texmf-dist/tex/generic/hyph-utf8/patterns/txt/hyph-$lang.pat.txt" |
        $SUDO tee "$tex_patterns/hyph-$lang.pat.txt" >/dev/null
    done
  else
    echo "setup: texlive-lang-european could not be downloaded; Turkish books will not be hyphenated" >&2
  fi
  rm -rf "$work"
fi

"$here/build-bzip2-mingw.sh"
