#!/usr/bin/env bash
# Fails when an include in src/ or tools/ runs against the layers (a lower
# layer including a higher one, portable code reaching past
# platform/win32.h, a NAME_internal.h included from outside its folder) or
# when modules include each other in a cycle. The
# layers are those of src/layers.txt, which CMake reads too;
# docs/architecture.md describes them.
#
# check-layers.sh [TOP]: checks the tree at TOP (default: this one).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Every quoted include that names a file of the tree, as "file included",
# both relative to the top. An include is looked for next to the file that
# includes it, then under src/ (the include root of every target); headers
# made in the build tree, such as keytable.h, are passed over.
includes() {
  find src tools -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort | while read -r f; do
    dir="$(dirname "$f")"
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
      if [ -f "$dir/$inc" ]; then
        echo "$f $(realpath -m --relative-to=. "$dir/$inc")"
      elif [ -f "src/$inc" ]; then
        echo "$f src/$inc"
      fi
    done
  done
}

includes | awk '
# src/layers.txt: LAYER TARGET ENTRY..., continuation lines, allow FROM TO.
FNR == NR {
  sub(/#.*/, "")
  if ($0 ~ /^[[:space:]]*$/) next
  if ($1 == "allow") { allowed[$2, $3] = 1; next }
  first = 1
  if ($0 ~ /^[^[:space:]]/) { layers++; lname[layers] = $1; first = 3 }
  for (i = first; i <= NF; i++) { entries++; entry[entries] = $i; entrylayer[entries] = layers }
  next
}

# A file'\''s module: its path without the extension and without _internal or _data.
function module(path,   m) { m = path; sub(/\.[a-z]+$/, "", m); sub(/_(internal|data)$/, "", m); return m }
# The rank of the layer of a file (0 when none): its most precise entry wins.
function layer(path,   best, score, i, e, s, re) {
  best = 0; score = -1
  for (i = 1; i <= entries; i++) {
    e = entry[i]
    if (e ~ /\/$/) {
      if (substr(path, 1, length(e)) != e) continue
      s = length(e)
    } else {
      re = e; gsub(/\*/, "[a-z0-9_]*", re)
      if (module(path) !~ ("^" re "$")) continue
      s = 100000 + length(e)
    }
    if (s > score) { score = s; best = entrylayer[i] }
  }
  return best
}
function portable(path) { return path !~ /^src\/platform\// }
function folder(path,   f) { f = path; sub(/\/[^\/]*$/, "/", f); return f }

{
  from = $1; to = $2
  lf = layer(from); lt = layer(to)
  if (lf == 0) { printf "layer check: %s belongs to no layer (src/layers.txt)\n", from; bad = 1; next }
  if (lt == 0) { printf "layer check: %s belongs to no layer (src/layers.txt)\n", to; bad = 1; next }
  if ((from, to) in allowed) { used[from, to] = 1; next }
  if (lt > lf) {
    printf "layer check: %s (%s) includes %s (%s), a higher layer\n", from, lname[lf], to, lname[lt]; bad = 1
  }
  if (to ~ /_internal\.h$/ && folder(from) != folder(to)) {
    printf "layer check: %s includes %s, which is internal to %s\n", from, to, folder(to); bad = 1
  }
  if (portable(from) && to ~ /^src\/platform\// && to != "src/platform/win32.h") {
    printf "layer check: %s includes %s; portable code includes only platform/win32.h\n", from, to; bad = 1
  }
  a = module(from); b = module(to)
  if (a != b && !((a, b) in edge)) { edge[a, b] = 1; out[a] = out[a] " " b; nodes[a] = 1; nodes[b] = 1 }
}

# Depth-first search; a module met again while still on the path closes a cycle.
function visit(n,   k, list, i, m, c, j) {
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
  for (k in allowed) if (!(k in used)) {
    split(k, p, SUBSEP)
    printf "layer check: src/layers.txt allows %s to include %s, which it no longer does\n", p[1], p[2]; bad = 1
  }
  for (n in nodes) state[n] = 0
  for (n in nodes) if (state[n] == 0) visit(n)
  if (bad) exit 1
  print "layer check: the includes of src/ and tools/ follow the layers, no module cycles"
}
' src/layers.txt -
