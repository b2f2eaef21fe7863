#!/usr/bin/env bash
# The one test command: set-up, the layer check, both builds, the native
# tests, the sanitizer build's tests and short fuzz runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"
"$root/scripts/check-layers.sh"
"$root/scripts/build.sh"

cd "$root/build"
ctest --output-on-failure -j "$jobs" --timeout 600
# The Debian package and the Windows zip.
"$root/scripts/check-packages.sh"

# Sanitizer build: the same tests under ASan and UBSan.
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORLIN_SANITIZE=ON -DQUORLIN_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" --timeout 900)

# Fuzzers, each for a short bounded time.
"$root/scripts/fuzz.sh" 20
