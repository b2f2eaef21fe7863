#!/usr/bin/env bash
# Prints every speed and memory ratio the project tracks, in one run:
#   HWL decoding against the baseline build and against libjpeg-turbo,
#   opening a book of 40 photographs against decoding them as JPEG,
#   render against mutool, warm drawing and one turn frame against a copy,
#   the builder's pages per second against the baseline, the reader's memory.
# Usage: bench/ratios.sh [--baseline REV] [--runs N]
# Needs a native build in build/ (scripts/build.sh --native); the baseline is
# built from REV (default: the last commit before this work) in a temporary
# worktree. Whole-process figures are medians of N paired runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
baseline_rev=65ac7bd
runs=7
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline_rev="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: bench/ratios.sh [--baseline REV] [--runs N]" >&2; exit 2 ;;
  esac
done
for tool in convert djpeg cjpeg mutool mupdf Xvfb xdotool xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "ratios: $tool is not installed (scripts/setup.sh)" >&2; exit 2; }
done
bin="$root/build/bin"
cmake --build "$root/build" --target quorlin-book quorlin bench_hwl bench_render bench_pageturn text_spread_pdf >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"; git -C "$root" worktree remove --force "$work/base" >/dev/null 2>&1 || true' EXIT

echo "== building the baseline ($baseline_rev)"
git -C "$root" worktree add --detach "$work/base" "$baseline_rev" >/dev/null 2>&1
cmake -S "$work/base" -B "$work/base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/base/build" --target quorlin-book bench_hwl >/dev/null
base="$work/base/build/bin"

# The median over $runs pairs of A's wall time over B's, A and B run in turn
# (so that a machine whose speed drifts affects both alike); A and B are
# names of shell functions, so no extra shell is timed.
paired() {
  local r=() s m e
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); "$1" >/dev/null 2>&1 || true
    m=$(date +%s%N); "$2" >/dev/null 2>&1 || true
    e=$(date +%s%N)
    r+=("$(( (m - s) * 1000000 / (e - m) ))")
  done
  printf '%s\n' "${r[@]}" | sort -n | awk '{a[NR]=$1} END{printf "%.2f\n", a[int((NR+1)/2)] / 1e6}'
}
ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print(f'{a/b:.2f}' if b>0 else 'n/a')" "$1" "$2"; }
counter() { sed -n "s/.*$1=\([0-9.e+-]*\).*/\1/p" | head -1; }
report() { printf '%-58s %8s   (goal %s)\n' "$1" "$2" "$3"; }
# The median of a benchmark counter over 7 runs: one run's ratio of two
# in-process timings moves with the machine's load.
# Pinned to one of the cores the script may use, so that the thread does not
# move between caches halfway.
counter_median() {
  local cpu
  cpu="$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[,-].*//')"
  for _ in 1 2 3 4 5 6 7; do
    taskset -c "${cpu:-0}" "$1" --benchmark_filter="$2" 2>/dev/null | counter "$3"
  done | sort -g | sed -n 4p
}

echo "== test data"
cd "$work"
convert -seed 7 -size 1024x768 plasma:fractal -blur 0x1 photo.png
convert photo.png -quality 90 photo.jpg
"$bin/quorlin-book" hwl-encode photo.png -o photo.hwl >/dev/null
mkdir -p photos/art jpegs
for i in $(seq 1 40); do
  convert -seed "$i" -size 800x608 plasma:fractal -blur 0x2 "photos/art/p$i.png"
  convert "photos/art/p$i.png" -quality 90 "jpegs/p$i.jpg"
  printf '![Photo %d](art/p%d.png)\n\nPhotograph number %d.\n\n' "$i" "$i" "$i" >>photos/photos.md
done
printf 'title = Photographs\nauthor = Test\nbody_font = Arial\nbody_size = 11\npicture_form = hwl\nview_width = 880\nview_height = 760\ntwo_page = no\ntext = photos.md\n' >photos/book.txt
"$bin/quorlin-book" build photos -o photos.bin -q 2>/dev/null
cat >djpeg-loop.sh <<'EOF'
#!/bin/sh
for f in "$1"/*.jpg; do djpeg -outfile /dev/null "$f"; done
EOF
chmod +x djpeg-loop.sh
# A long text for the builder: the licence texts of the system, four times.
mkdir -p long
files=""
n=0
for r in 1 2 3 4; do
  for f in /usr/share/common-licenses/{Apache-2.0,GFDL-1.3,GPL-2,GPL-3,LGPL-2.1,MPL-1.1,MPL-2.0,Artistic}; do
    n=$((n + 1))
    { echo "# $(basename "$f") part $r"; echo; iconv -f utf-8 -t ascii//TRANSLIT "$f" | tr -d '\014' | tr '<>{}[]`*_#|~' '            '; } >"long/c$n.md"
    files="$files${files:+, }c$n.md"
  done
done
printf 'title = Licences\nauthor = Various\nbody_font = Arial\nbody_size = 11\ntwo_page = yes\nfirst_spread_page = 1\ntext = %s\n' "$files" >long/book.txt
"$bin/quorlin-book" build "$root/examples/sample" -o sample.bin -q 2>/dev/null
"$bin/text_spread_pdf" "$root/examples/sample/03-tides.md" spread.pdf

echo "== ratios"
cores="$(nproc)"
cpu="$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[,-].*//')"
cpu="${cpu:-0}"
echo "cores: $cores; one-core figures run both sides on core $cpu"
# One-core runs: both sides pinned to the same core.
one() { taskset -c "$cpu" "$@"; }

hwl_now="$(one "$bin/bench_hwl" --benchmark_filter='BM_DecodeHwl/1/3$' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/{print $2}')"
hwl_base="$(one "$base/bench_hwl" --benchmark_filter='BM_DecodeHwl/1/3$' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/{print $2}')"
report "HWL decode 1024x768 colour, baseline / now (in process, one core)" "$(ratio "$hwl_base" "$hwl_now")" ">= 3"

hwl_decode() { "$bin/quorlin-book" hwl-decode photo.hwl --raw out.raw; }
djpeg_one() { djpeg -outfile out.ppm photo.jpg; }
hwl_decode1() { one "$bin/quorlin-book" hwl-decode photo.hwl --raw out.raw; }
djpeg_one1() { one djpeg -outfile out.ppm photo.jpg; }
report "hwl-decode / djpeg, same picture (whole process, one core)" "$(paired hwl_decode1 djpeg_one1)" "<= 1.1"
report "hwl-decode / djpeg, same picture (whole process, $cores cores)" "$(paired hwl_decode djpeg_one)" "<= 1.1"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
report "hwl-decode / djpeg, peak RSS" "$(ratio "$(peak "$bin/quorlin-book" hwl-decode photo.hwl --raw out.raw)" "$(peak djpeg -outfile out.ppm photo.jpg)")" "<= 3"

info_photos() { "$bin/quorlin-book" info photos.bin; }
djpeg_all() { ./djpeg-loop.sh jpegs; }
info_photos1() { one "$bin/quorlin-book" info photos.bin; }
djpeg_all1() { one ./djpeg-loop.sh jpegs; }
report "info of 40 HWL photographs / djpeg of the 40 (one core)" "$(paired info_photos1 djpeg_all1)" "<= 1.5"
report "info of 40 HWL photographs / djpeg of the 40 ($cores cores)" "$(paired info_photos djpeg_all)" "<= 1.5"

render_spread() { one "$bin/quorlin-book" render sample.bin --page 11 -o out.png; }
mutool_spread() { one mutool draw -q -r 72 -o out2.png spread.pdf; }
report "render of a text spread / mutool draw of a PDF spread (one core)" "$(paired render_spread mutool_spread)" "<= 0.9"

w="$(counter_median "$bin/bench_render" BM_SpreadWarm warm_over_copy)"
report "warm spread render / one full-surface copy" "$w" "<= 3"
t="$(counter_median "$bin/bench_pageturn" 'BM_TurnFrame/1' frame_over_copy)"
report "page-turn frame, flat leaf / one full-frame copy" "$t" "<= 3"
t="$(counter_median "$bin/bench_pageturn" 'BM_TurnFrame/0' frame_over_copy)"
report "page-turn frame, curled leaf / one full-frame copy" "$t" "<= 3"
t="$(counter_median "$bin/bench_pageturn" 'BM_SampleBookTurn' mean_over_copy)"
report "sample book's turn, mean frame / one full-frame copy" "$t" "<= 2.5"
t="$(counter_median "$bin/bench_pageturn" 'BM_SampleBookTurn' worst_over_copy)"
report "sample book's turn, worst frame / one full-frame copy" "$t" "<= 3"

# Both pinned to one core with their default workers (the baseline has no -j).
build_base() { one "$base/quorlin-book" build long -o long-base.bin -q; }
build_now() { one "$bin/quorlin-book" build long -o long-now.bin -q; }
builder="$(paired build_base build_now)"
report "builder pages per second on one core, now / baseline" "$builder" ">= 1"
build_one() { "$bin/quorlin-book" build long -o long-one.bin -q -j 1; }
build_eight() { "$bin/quorlin-book" build long -o long-eight.bin -q -j 8; }
speedup="$(paired build_one build_eight)"
cmp -s long-one.bin long-eight.bin && same="same bytes" || same="BYTES DIFFER"
report "builder -j 1 / -j 8 ($same)" "$speedup" ">= 4"

report "start to first window: reader / mupdf X11 viewer (one core)" "$(taskset -c "$cpu" "$root/bench/startup.sh" "$bin/quorlin" sample.bin spread.pdf "$runs" 2>/dev/null)" "<= 1.3"

rss="$(QUORLIN_REGISTRY="$work/registry" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" "$2" & pid=$!; sleep 4; awk "/VmHWM|VmRSS/{printf \"%s \", \$2}" /proc/$pid/status; kill $pid' _ "$bin/quorlin" sample.bin)"
read -r hwm now_rss <<<"$rss"
report "reader on the sample book, peak RSS MiB" "$(python3 -c "print(f'{$hwm/1024:.1f}')")" "<= 24"
report "reader at rest on the sample book, RSS MiB" "$(python3 -c "print(f'{$now_rss/1024:.1f}')")" "<= 24"
