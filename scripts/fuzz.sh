#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds (default 60).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:-60}"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipped"; exit 0
fi
if ! ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "fuzz: no targets"; exit 0
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORLIN_FUZZ=ON -DQUORLIN_TESTS=OFF -DQUORLIN_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$(nproc)"
for src in "$root"/fuzz/*.cpp; do
  name="$(basename "$src" .cpp)"
  corpus="$root/fuzz/corpus/$name"
  work="$root/build-fuzz/corpus-$name"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${secs}s"
  "$root/build-fuzz/bin/$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$work" >"$root/build-fuzz/$name.log" 2>&1 \
    || { tail -40 "$root/build-fuzz/$name.log"; exit 1; }
done
echo "fuzz: all targets ran clean"
