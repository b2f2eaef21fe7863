#!/bin/bash
# The Linux reader as a reader uses it: a real X server (Xvfb), the SDL2
# display, keys and mouse from xdotool, screenshots from ImageMagick.
#
#   tests/e2e/reader_realrun.sh BUILD_DIR OUT_DIR
#
# Opens BUILD_DIR/book.bin with BUILD_DIR/bin/quorlin on a fresh registry,
# turns pages with keys and the wheel, follows a link and comes back, shows
# every control's highlight, the about box and the end message, prints to a
# PDF and closes. Screenshots (PNG) and the PDF land in OUT_DIR; each check
# prints "ok" or "FAIL", and the exit code is the number of failures.
# Runs itself under xvfb-run when no display is set.
set -u

BUILD=${1:?build directory}
OUT=${2:?output directory}
BUILD=$(cd "$BUILD" && pwd)
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

if [ -z "${QUORLIN_REALRUN_INNER:-}" ]; then
  exec env QUORLIN_REALRUN_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$BUILD" "$OUT"
fi

READER="$BUILD/bin/quorlin"
BOOK="$BUILD/book.bin"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QUORLIN_REGISTRY="$WORK/registry"
export QUORLIN_DISPLAY=sdl
export QUORLIN_PRINT_TO_PDF="$OUT/printed.pdf"
export QUORLIN_PRINT_RANGE=1-4
# The opener notes its arguments: a link target must arrive as one, unchanged.
printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >"%s"\n' "$WORK/opened" >"$WORK/opener"
chmod +x "$WORK/opener"
export QUORLIN_OPENER="$WORK/opener"
rm -f "$QUORLIN_PRINT_TO_PDF"

FAILS=0
check() { # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; FAILS=$((FAILS + 1)); fi
}

# shot NAME: the screen as OUT/NAME.png, cut to what is drawn on it (the
# reader and its boxes on the black root window) with a black margin.
shot() {
  kill -0 "$PID" 2>/dev/null || echo "FAIL reader gone before $1"
  import -window root "$WORK/screen.png"
  convert "$WORK/screen.png" -bordercolor black -border 1 -trim +repage -bordercolor black -border 16 "$OUT/$1.png"
}

# The colour of a screen pixel as "r,g,b".
pixel() {
  import -window root "$WORK/px.png"
  convert "$WORK/px.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}

# The reader window's geometry into WX WY WW WH.
geometry() {
  local id
  id=$(xdotool search --name " - quorlin$" | head -1)
  [ -n "$id" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^X=/WX=/p;s/^Y=/WY=/p;s/^WIDTH=/WW=/p;s/^HEIGHT=/WH=/p')"
}

key() { xdotool key "$@"; sleep 0.4; }
# Without a window manager nobody gives the focus back to the reader when
# one of its boxes closes.
focus() { xdotool search --name " - quorlin$" windowfocus --sync >/dev/null 2>&1; }
at() { xdotool mousemove $((WX + $1)) $((WY + $2)); }

# QUORLIN_REALRUN_WRAP runs the reader under another program (a debugger).
${QUORLIN_REALRUN_WRAP:-} "$READER" "$BOOK" >"$WORK/out.txt" 2>&1 &
PID=$!

# The information window stays up while the book loads, then the first
# start's hint, before the reader window shows.
sleep 0.6
shot 00-loading
for _ in $(seq 50); do
  xdotool search --name "Congratulations|Welcome|quorlin" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1.5
shot 00-first-start-hint
key Return
sleep 0.5
focus
check "reader window appears" geometry
check "first start recorded" grep -q "FirstLaunch" "$QUORLIN_REGISTRY"
echo "window: $WX,$WY ${WW}x$WH"
check "opens narrowed to the cover" test "$WW" = 432

xdotool mousemove 5 5
sleep 0.3
shot 01-cover

# The logo button fades in under the mouse.
at 50 25
sleep 0.8
shot 03-logo-highlight
check "logo shows under the mouse" test "$(pixel $((WX + 50)) $((WY + 25)))" != "255,255,255"
at 200 300
sleep 7

key Down
geometry
check "spread after the cover" test "$WW" = 864
shot 02-spread

# Every control fades in under the mouse: its pixel changes from the page's.
fades() { # fades NAME X Y
  at 300 300
  sleep 0.3
  local before after
  before=$(pixel $((WX + $2)) $((WY + $3)))
  at "$2" "$3"
  sleep 0.8
  after=$(pixel $((WX + $2)) $((WY + $3)))
  check "$1 fades in ($before -> $after)" test "$before" != "$after"
}
fades "logo button" 52 27
fades "print button" 12 65
fades "back button" 12 88
fades "close button" $((WW - 27)) 27
fades "minimise button" $((WW - 83)) 27
fades "slider" $((WW - 10)) 300
fades "next-page corner" $((WW - 12)) $((WH - 12))
fades "previous-page corner" 12 $((WH - 12))

# A link of the contents page: to the preface (page 3) and back.
at 60 152
sleep 0.3
xdotool click 1
sleep 0.8
shot 06-after-link
key BackSpace

# A link out of the book, on page 4, goes to the system's opener.
LINK=$("$BUILD/bin/quorlin-book" render "$BOOK" --page 3 -o "$WORK/p3.png" --links | grep -v '"#' |
  sed -n 's/.*"x1": \([0-9]*\), "y1": \([0-9]*\), .*"link": "\(.*\)"}.*/\1 \2 \3/p' | head -1)
if [ -n "$LINK" ]; then
  set -- $LINK
  key Down
  at $(($1 + 3)) $(($2 + 3))
  sleep 0.3
  xdotool click 1
  sleep 1
  check "outside link $3 opened as one argument" test "$(cat "$WORK/opened" 2>/dev/null)" = "$(printf '1\n%s' "$3")"
  key Up
fi

# The wheel, then a turn caught in the middle.
at 300 300
xdotool click 5
sleep 0.8
xdotool key Down
sleep 0.15
shot 07-turning
sleep 1

# The next-page corner and the slider.
at $((WW - 20)) $((WH - 20))
sleep 0.8
shot 08-corner-highlight
at $((WW - 10)) 250
sleep 0.8
shot 09-slider-highlight

# The about box over the cover.
at 50 25
sleep 0.3
xdotool click 1
sleep 0.8
geometry
shot 04-about
key Return
sleep 0.5
focus

# The end message on the last view.
at 300 300
key End
sleep 0.5
geometry
key Down
sleep 0.5
shot 05-end
key Return
sleep 0.3
focus

# Printing pages 1 to 4 by the print button.
geometry
at 10 60
sleep 0.3
xdotool click 1
sleep 2
shot 10-printed
key Return
sleep 0.3
focus
check "printed a PDF" test -s "$QUORLIN_PRINT_TO_PDF"
PAGES=$(pdfinfo "$QUORLIN_PRINT_TO_PDF" 2>/dev/null | sed -n 's/^Pages: *//p')
check "two sheets for pages 1 to 4" test "${PAGES:-0}" = 2

key Home
key Down Down
key F4
for _ in $(seq 50); do kill -0 $PID 2>/dev/null || break; sleep 0.1; done
if kill -0 $PID 2>/dev/null; then
  shot 99-not-closed
  kill $PID
fi
wait $PID
RC=$?
check "exits with 0" test "$RC" = 0
check "saves the page on close" grep -q "LastViewedPage :3" "$QUORLIN_REGISTRY"
cat "$WORK/out.txt"
[ -n "${QUORLIN_REALRUN_LOG:-}" ] && cp "$WORK/out.txt" "$QUORLIN_REALRUN_LOG"
exit $FAILS
