#!/usr/bin/env bash
# Start-up against the mupdf X11 viewer: from a program's start until its
# window is mapped on a bare X server (no window manager), the reader on the
# sample book and mupdf on a one-page PDF spread, both pinned to one core;
# prints the median of N paired runs of reader / mupdf (default 9).
# Usage: bench/startup.sh READER BOOK PDF [RUNS]
set -euo pipefail
reader="$1" book="$2" pdf="$3" runs="${4:-9}"
for tool in Xvfb xdotool mupdf python3; do
  command -v "$tool" >/dev/null || { echo "startup: $tool is not installed (scripts/setup.sh)" >&2; exit 2; }
done
cpu="$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[,-].*//')"
cpu="${cpu:-0}"
display=":$(( 200 + $$ % 300 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Nanoseconds from the start of "$@" until it has a window on the screen
# (the only program on the display: any visible window is its); the program
# is then ended. The reader's first window is the information window it
# shows while the book loads.
until_mapped() {
  local s e pid
  s=$(date +%s%N)
  taskset -c "$cpu" "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name . >/dev/null 2>&1; do :; done
  e=$(date +%s%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  while xdotool search --onlyvisible --name . >/dev/null 2>&1; do sleep 0.01; done
  echo $((e - s))
}
# A reader that has run before: no first-run hint.
printf 'QUORLIN-REGISTRY 1\nK :HKEY_CURRENT_USER\\Software\nK :HKEY_CURRENT_USER\\Software\\Quorlin\nK :HKEY_CURRENT_USER\\Software\\Quorlin\\Setup\nV 1 :FirstLaunch :False%%00\nEND\n' >"$work/registry"
ratios=()
for _ in $(seq "$runs"); do
  a=$(QUORLIN_REGISTRY="$work/registry" until_mapped "$reader" "$book")
  b=$(until_mapped mupdf "$pdf")
  ratios+=("$(python3 -c "print($a / $b)")")
  echo "reader $((a / 1000000)) ms, mupdf $((b / 1000000)) ms" >&2
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END{printf "%.2f\n", a[int((NR+1)/2)]}'
