#!/usr/bin/env bash
# scripts/check-layers.sh really fails: each case plants one include against
# the layers into a copy of src/ and tools/ (or drops an allowance) and wants
# the checker to fail naming it; the untouched copy passes.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

fresh() {
  rm -rf "$scratch/tree" && mkdir "$scratch/tree" && cp -r "$root/src" "$root/tools" "$scratch/tree/"
}

# expect_failure NAME MESSAGE: the checker of the planted tree fails and says MESSAGE.
expect_failure() {
  local out
  if out="$("$root/scripts/check-layers.sh" "$scratch/tree" 2>&1)"; then
    echo "FAIL $1: the checker passed"; failed=1
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL $1: the checker did not say \"$2\":"; echo "$out"; failed=1
  else
    echo "ok   $1"
  fi
}

fresh
if ! "$root/scripts/check-layers.sh" "$scratch/tree" >/dev/null; then echo "FAIL the untouched tree does not pass"; failed=1; fi

# Case table: NAME | FILE | LINE APPENDED | WHAT THE CHECKER SAYS
while IFS='|' read -r name file line said; do
  fresh
  mkdir -p "$(dirname "$scratch/tree/$file")" && echo "$line" >>"$scratch/tree/$file"
  expect_failure "$name" "$said"
done <<'CASES'
base includes app|src/base/errors.h|#include "app/help.h"|src/base/errors.h (base) includes src/app/help.h (app), a higher layer
storage includes render|src/bookdata/container.h|#include "render/xif3.h"|(storage) includes src/render/xif3.h (render)
the library includes the tool|src/authoring/output/records.cpp|#include "../../../tools/quorlin-book/command.h"|(authoring_output) includes tools/quorlin-book/command.h (tool)
typesetting includes the sources|src/authoring/typesetting/build_lines.h|#include "authoring/sources/build_markdown.h"|(authoring_typesetting) includes src/authoring/sources/build_markdown.h (authoring_sources)
a command reaches into the emulation|tools/quorlin-book/cmd_info.cpp|#include "platform/emulation/display.h"|portable code includes only platform/win32.h
the reader reaches a back end|src/app/clicks.cpp|#include "platform/sdl2/x11_title.h"|portable code includes only platform/win32.h
a back end reaches into the emulation|src/platform/headless/display_headless.cpp|#include "platform/emulation/gdi_internal.h"|which is internal to src/platform/emulation/
a file of no layer|src/elsewhere/stray.h|#include "base/errors.h"|src/elsewhere/stray.h belongs to no layer
CASES

# Within one layer, modules that include each other.
fresh
echo '#include "render/surfaces.h"' >>"$scratch/tree/src/render/bookstyle.h"
expect_failure "a cycle within a layer" "modules include each other in a cycle"

# The tool's one include of the font cache is let through only by its allowance.
fresh
sed -i '/^allow tools\/quorlin-book\/earlyfonts.cpp/d' "$scratch/tree/src/layers.txt"
expect_failure "the font start without its allowance" "earlyfonts.cpp includes src/platform/freetype/fontcache.h"

exit $failed
