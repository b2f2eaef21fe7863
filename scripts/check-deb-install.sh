#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian root (debootstrap, then
# apt inside it) and shows which dpkg triggers run for it and what they
# leave behind: the book type, the desktop database, the icon cache, the
# manual pages. Needs root, debootstrap and the network; not part of
# scripts/test.sh. Usage: check-deb-install.sh [ROOT] (default: a temporary
# folder, removed afterwards).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(ls -t "$root"/build/packages/quorlin_*_"$(dpkg --print-architecture)".deb | head -1)"
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
target="${1:-}"
if [ -z "$target" ]; then
  target="$(mktemp -d)"
  trap 'umount "$target/proc" 2>/dev/null || true; rm -rf "$target"' EXIT
fi
if [ ! -x "$target/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase "$suite" "$target" http://deb.debian.org/debian >/dev/null
fi
mountpoint -q "$target/proc" || mount -t proc proc "$target/proc"
cp "$deb" "$target/tmp/quorlin.deb"
in_root() { chroot "$target" /usr/bin/env DEBIAN_FRONTEND=noninteractive /bin/sh -c "$1"; }

# What a desktop has that handles the files: then the package alone, so its
# own triggers show.
in_root "apt-get update -qq && apt-get install -y -qq --no-install-recommends desktop-file-utils man-db >/dev/null &&
         apt-get install -y -qq /tmp/quorlin.deb >/dev/null && dpkg -r quorlin-dbg quorlin >/dev/null 2>&1"
fail=0
check() { # check WHAT COMMAND...: runs COMMAND inside the root
  local what="$1"; shift
  if in_root "$*" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
check "removed, the book type is forgotten" "! test -e /usr/share/mime/application/x-quorlin-book.xml"
check "removed, nothing opens books" "! grep -q quorlin /usr/share/applications/mimeinfo.cache"
echo "check-deb-install: dpkg -i $(basename "$deb") in a fresh $suite root:"
in_root "dpkg -i /tmp/quorlin.deb" | grep -E "^(Setting up|Processing triggers)"
check "the book type is known" "test -s /usr/share/mime/application/x-quorlin-book.xml"
check "books open with the reader" "grep -q '^application/x-quorlin-book=quorlin.desktop' /usr/share/applications/mimeinfo.cache"
check "the icon is in the icon cache" "grep -aq quorlin /usr/share/icons/hicolor/icon-theme.cache"
check "man finds the pages" "man -w quorlin && man -w quorlin-book"
check "the reader runs" "quorlin --version"
exit $fail
