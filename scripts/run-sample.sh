#!/usr/bin/env bash
# Set-up, build, then the main job: the reader on the bundled sample book.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --native
# SampleBook is the reader carrying build/book.bin inside its own file.
exec "$root/build/bin/SampleBook" "$@"
