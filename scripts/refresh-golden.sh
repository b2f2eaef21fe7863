#!/usr/bin/env bash
# Rewrites the golden renders in tests/data/golden from the current code (and
# the book containers they come from, for looking at them with the reader or
# `quorlin-book render`). Run it only when a change of the pictures is meant,
# and look at them before committing: they are plain binary PPM files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target test_render
mkdir -p "$root/tests/data/golden"
QUORLIN_REFRESH_GOLDEN=1 "$build/bin/test_render" --gtest_filter='Books/GoldenTest.*' >/dev/null
"$build/bin/test_render" --gtest_filter='Books/GoldenTest.*:GoldenBooksTest.*'
ls -l "$root/tests/data/golden"
