#!/usr/bin/env bash
# Fails when an include in src/ runs against the layers (a lower layer
# including a higher one, portable code reaching past platform/win32.h) or
# when modules include each other in a cycle. The layers, bottom up, are the
# CMake targets of src/CMakeLists.txt; docs/architecture.md describes them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root/src"

# Every quoted include as "file included", one a line (headers made in the
# build tree, such as keytable.h, are not in src/ and are passed over).
includes() {
  find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sed 's|^\./||' | sort | while read -r f; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
      if [ -f "$inc" ]; then echo "$f $inc"; fi
    done
  done
}

includes | awk '
# The layer of a file: its rank and its name. Folders give a default; the
# modules the lower layers take out of a folder are listed.
function layer(path,   stem) {
  stem = path; sub(/\.[a-z]+$/, "", stem); sub(/_data$/, "", stem)
  if (stem ~ /^base\//) return "0 base"
  if (stem == "platform/win32" || stem ~ /^platform\/win32\// || stem == "platform/accessible") return "1 win32"
  if (stem ~ /^platform\/freetype\//) return "2 freetype"
  if (stem ~ /^platform\/emulation\//) return "3 emulation"
  if (stem ~ /^platform\/(headless|sdl2|gtkprint|atspi|msaa)\//) return "4 backend"
  if (stem ~ /^bookdata\/(myclasses|anchorz|container|features|outline|peresource|peresource_internal)$/) return "5 storage"
  if (stem ~ /^animation\/hwl(_[a-z0-9]+)?$/) return "6 hwl"
  if (stem == "render/pageimage") return "8 book"
  if (stem ~ /^render\//) return "7 render"
  if (stem ~ /^bookdata\//) return "8 book"
  if (stem ~ /^animation\//) return "9 pageturn"
  if (stem ~ /^app\//) return "10 app"
  if (stem ~ /^authoring\/output\//) return "11 authoring_output"
  if (stem ~ /^authoring\/pictures\//) return "12 authoring_pictures"
  if (stem ~ /^authoring\/common\//) return "13 authoring_common"
  if (stem ~ /^authoring\/typesetting\//) return "14 authoring_typesetting"
  if (stem ~ /^authoring\/sources\//) return "15 authoring_sources"
  if (stem ~ /^authoring\/[^\/]+$/) return "16 authoring"
  return "-1 unknown"
}
function rank(l) { split(l, p, " "); return p[1] + 0 }
function lname(l) { split(l, p, " "); return p[2] }
# A module is a header and its source; name_internal.h belongs to name.
function module(path,   m) { m = path; sub(/\.[a-z]+$/, "", m); sub(/_internal$/, "", m); sub(/_data$/, "", m); return m }
function portable(path) { return path !~ /^platform\// }

{
  from = $1; to = $2
  lf = layer(from); lt = layer(to)
  if (rank(lf) < 0) { printf "layer check: %s belongs to no layer (scripts/check-layers.sh)\n", from; bad = 1; next }
  if (rank(lt) > rank(lf)) {
    printf "layer check: %s (%s) includes %s (%s), a higher layer\n", from, lname(lf), to, lname(lt); bad = 1
  }
  if (portable(from) && to ~ /^platform\// && to != "platform/win32.h") {
    printf "layer check: %s includes %s; portable code includes only platform/win32.h\n", from, to; bad = 1
  }
  a = module(from); b = module(to)
  if (a != b && !((a, b) in edge)) { edge[a, b] = 1; out[a] = out[a] " " b; nodes[a] = 1; nodes[b] = 1 }
}

# Depth-first search; a module met again while still on the path closes a cycle.
function visit(n,   k, list, i, m, c) {
  state[n] = 1; path[++depth] = n
  k = split(out[n], list, " ")
  for (i = 1; i <= k; i++) {
    m = list[i]
    if (state[m] == 1) {
      c = m
      for (j = depth; j >= 1 && path[j] != m; j--) c = path[j] " -> " c
      printf "layer check: modules include each other in a cycle: %s -> %s\n", m, c; bad = 1
    } else if (state[m] == 0) visit(m)
  }
  depth--; state[n] = 2
}

END {
  for (n in nodes) state[n] = 0
  for (n in nodes) if (state[n] == 0) visit(n)
  if (bad) exit 1
  print "layer check: the includes of src/ follow the layers, no module cycles"
}
'
