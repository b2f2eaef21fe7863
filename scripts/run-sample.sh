#!/usr/bin/env bash
# Set-up, build, then the main job: the reader on the bundled sample book.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --native
if [ -x "$root/build/bin/quorlin" ]; then
  exec "$root/build/bin/quorlin" "$root/build/book.bin"
fi
exec "$root/build/bin/quorlin-book" info "$root/build/book.bin"
