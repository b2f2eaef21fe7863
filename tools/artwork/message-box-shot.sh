#!/usr/bin/env bash
# Takes docs/message-box.png: builds the small message-box program against a
# native build's libraries, runs it under Xvfb through SDL2, hovers the first
# button, grabs the screen and crops to the box.
# Usage: tools/artwork/message-box-shot.sh [build-dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
out="$root/docs/message-box.png"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target quorlin_app quorlin_core quorlin_platform >/dev/null
lib="$build/lib"
g++ -std=c++20 -O1 -I "$root/src" "$root/tools/artwork/message_box_shot.cpp" \
  "$lib/libquorlin_app.a" "$lib/libquorlin_core.a" "$lib/libquorlin_platform.a" "$lib/libquorlin_core.a" \
  $(pkg-config --libs freetype2 fontconfig sdl2 cairo) -lbz2 -lpthread -ldl -o "$work/shot"

cat >"$work/run.sh" <<'INNER'
#!/usr/bin/env bash
set -eu
work="$1"
"$work/shot" >"$work/result.txt" &
pid=$!
sleep 2
# Find the box on the otherwise black screen, hover its first button, grab.
import -window root "$work/first.png"
geometry=$(convert "$work/first.png" -trim -format "%wx%h%X%Y" info:)
echo "$geometry" >"$work/geometry.txt"
left=$(echo "$geometry" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')
top=$(echo "$geometry" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')
xdotool mousemove $(( left + 338 )) $(( top + 135 ))
sleep 1
import -window root "$work/screen.png"
xdotool key Return
wait "$pid"
INNER
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$work/run.sh" "$work"
geometry=$(cat "$work/geometry.txt")
convert "$work/screen.png" -crop "$geometry" +repage -bordercolor "#3a3f47" -border 16 "$out"
echo "wrote $out: box at $geometry, result $(cat "$work/result.txt")"
