#!/bin/bash
# The reader and the tool as installed: `cmake --install` into a scratch
# prefix, then what a desktop does with them.
#
#   tests/install/install_test.sh BUILD_DIR STRIPPED(ON|OFF)
#
# Checks the installed files, that the programs run from there, the manual
# pages (man renders them without a warning), the desktop entry
# (desktop-file-validate), stripped programs with their debug information
# under lib/debug/.build-id, the book type (shared-mime-info by name and by
# content, the reader its default application), and under Xvfb: the installed
# SampleBook, the reader without a book (the installed sample book) and a
# book opened the way a file manager opens it (gio open) each show a window
# with the book's title and the icon (_NET_WM_ICON). Each check prints "ok"
# or "FAIL"; the exit code is the number of failures.
set -u

BUILD=$(cd "${1:?build directory}" && pwd)
STRIPPED=${2:-ON}
HERE=$(cd "$(dirname "$0")" && pwd)

if [ -z "${QUORLIN_INSTALL_INNER:-}" ]; then
  exec env QUORLIN_INSTALL_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

FAILS=0
check() { # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; FAILS=$((FAILS + 1)); fi
}

P=$WORK/root/usr
if ! cmake --install "$BUILD" --prefix "$P" >"$WORK/install.log" 2>&1; then
  cat "$WORK/install.log"
  echo "FAIL cmake --install"
  exit 1
fi

for f in bin/quorlin bin/quorlin-book libexec/quorlin/SampleBook share/quorlin/book.bin \
  share/man/man1/quorlin.1.gz share/man/man1/quorlin-book.1.gz share/applications/quorlin.desktop \
  share/mime/packages/quorlin.xml share/icons/hicolor/16x16/apps/quorlin.png \
  share/icons/hicolor/48x48/apps/quorlin.png share/icons/hicolor/256x256/apps/quorlin.png \
  share/metainfo/org.example.quorlin.metainfo.xml share/doc/quorlin/copyright share/doc/quorlin/changelog.gz \
  share/doc/quorlin/reading.md share/doc/quorlin/publishing.md share/doc/quorlin/making-books.md \
  share/doc/quorlin/examples/sample/book.txt share/doc/quorlin-dbg/copyright; do
  check "installed $f" test -s "$P/$f"
done
check "icons at their sizes" bash -c '
  for d in "$1"/share/icons/hicolor/*x*; do
    n=${d##*/}; file "$d/apps/quorlin.png" | grep -q "PNG image data, ${n%x*} x ${n#*x}," || exit 1
  done' - "$P"

# From the scratch root, with nothing of the build tree around.
cd "$WORK"
check "quorlin --version runs installed" bash -c '"$1" --version | grep -q "^quorlin [0-9]"' - "$P/bin/quorlin"
check "quorlin-book --version runs installed" bash -c '"$1" --version | grep -q "^quorlin-book [0-9]"' - "$P/bin/quorlin-book"

# Manual pages: rendered without a warning, and saying what --help says.
man_text() { LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man "$@"; }
for page in quorlin quorlin-book; do
  f=$P/share/man/man1/$page.1.gz
  check "man $page renders without warnings" bash -c '[ -z "$(LC_ALL=C.UTF-8 MANROFFSEQ="" MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)" ]' - "$f"
  man_text -l "$f" >"$WORK/$page.txt" 2>/dev/null
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"; do
    check "man $page has $heading" grep -q "^$heading" "$WORK/$page.txt"
  done
done
check "man quorlin lists the keys" grep -q "^KEYS" "$WORK/quorlin.txt"
check "man quorlin lists the extras' keys" grep -q "^KEYS OF THE EXTRAS" "$WORK/quorlin.txt"
check "man quorlin has Space's rule" grep -q "once every ten seconds" "$WORK/quorlin.txt"
# The sample book's sources as installed still make the sample book.
check "the installed sample sources build" bash -c '"$1" build "$2" -o "$3" -q && cmp -s "$3" "$4"' - \
  "$P/bin/quorlin-book" "$P/share/doc/quorlin/examples/sample" "$WORK/sample-again.bin" "$P/share/quorlin/book.bin"
check "man quorlin-book lists every command" bash -c '
  for c in $("$1" --help | sed -n "/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p"); do
    grep -q "^       $c " "$2" || { echo "missing $c"; exit 1; }
  done' - "$P/bin/quorlin-book" "$WORK/quorlin-book.txt"

check "desktop entry is valid" desktop-file-validate "$P/share/applications/quorlin.desktop"
check "desktop entry opens books" grep -qx 'Exec=quorlin %f' "$P/share/applications/quorlin.desktop"

# Stripped programs; gdb finds the debug information by the build ID.
if [ "$STRIPPED" = ON ]; then
  for prog in bin/quorlin bin/quorlin-book libexec/quorlin/SampleBook; do
    check "$prog is stripped" bash -c '! readelf -S "$1" | grep -q "\.debug_info\|\.symtab"' - "$P/$prog"
    id=$(readelf -n "$P/$prog" 2>/dev/null | sed -n 's/.*Build ID: \(..\)\(.*\)/\1\/\2/p')
    check "$prog has its debug information installed" bash -c '
      [ -n "$2" ] && readelf -S "$1/lib/debug/.build-id/$2.debug" 2>/dev/null | grep -q "\.debug_info"' - "$P" "$id"
  done
  check "gdb finds the reader's main through the build ID" bash -c '
    gdb -nx -batch -ex "set debug-file-directory $1/lib/debug" -ex "file $1/bin/quorlin" -ex "info line main" 2>&1 |
      grep -q "of \".*/app/main.cpp\" starts at"' - "$P"
fi

# The books the desktop tests open: the sample installed and packed, and a
# book of another title made by the installed tool.
"$P/bin/quorlin-book" build "$HERE/../data/books/basic" -o "$WORK/other.qbook" -q
cp "$P/share/quorlin/book.bin" "$WORK/book.bin"
cp "$P/share/quorlin/book.bin" "$WORK/sample-without-name"
head -c 4096 /dev/urandom >"$WORK/random.bin"
SAMPLE_TITLE=$("$P/bin/quorlin-book" info "$P/share/quorlin/book.bin" | sed -n 's/^Title: *//p')
check "the installed SampleBook carries the installed book" bash -c '
  [ "$("$1" info "$2" | sed -n "s/^Title: *//p")" = "$3" ] && [ -n "$3" ]' - "$P/bin/quorlin-book" \
  "$P/libexec/quorlin/SampleBook" "$SAMPLE_TITLE"

# A desktop that sees the scratch root, as it sees /usr after the package is
# installed (whose triggers update the same caches).
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
export XDG_DATA_DIRS=$P/share:/usr/share PATH=$P/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
update-mime-database "$P/share/mime"
update-desktop-database "$P/share/applications"
type_of() { gio info -a standard::content-type "$1" | sed -n 's/.*standard::content-type: //p'; }
check "*.qbook is a Quorlin book" [ "$(type_of "$WORK/other.qbook")" = application/x-quorlin-book ]
check "book.bin is a Quorlin book by its content" [ "$(type_of "$WORK/book.bin")" = application/x-quorlin-book ]
check "a book without a name's hint, by its content" \
  [ "$(type_of "$WORK/sample-without-name")" = application/x-quorlin-book ]
check "other bytes are no book" [ "$(type_of "$WORK/random.bin")" != application/x-quorlin-book ]
check "the reader opens Quorlin books by default" bash -c \
  'gio mime application/x-quorlin-book | grep -q "^Default application .*: quorlin.desktop"'

export QUORLIN_REGISTRY=$WORK/registry QUORLIN_DISPLAY=sdl

# window_of TITLE: the id of the window so named, waiting up to 30 s.
window_of() {
  local i w
  for i in $(seq 300); do
    w=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# shows TITLE NAME: a window with the book's title and the program's icon;
# then ends the reader that shows it.
shows() {
  local w pid
  if ! w=$(window_of "$1 - quorlin"); then
    echo "FAIL $2: no window \"$1 - quorlin\" ($(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' ';'))"
    FAILS=$((FAILS + 1))
    return
  fi
  echo "ok   $2: the window has the book's title"
  check "$2: the window has the icon" bash -c \
    'xprop -id "$1" _NET_WM_ICON | head -c 4000 | grep -q "Icon ([1-9][0-9]* x [1-9][0-9]*)"' - "$w"
  pid=$(xprop -id "$w" _NET_WM_PID | sed -n 's/.* = //p')
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}

"$P/libexec/quorlin/SampleBook" >"$WORK/samplebook.log" 2>&1 &
PIDS+=($!)
shows "$SAMPLE_TITLE" "installed SampleBook"

# Away from the book.bin above.
(cd "$HOME" && exec "$P/bin/quorlin") >"$WORK/reader.log" 2>&1 &
PIDS+=($!)
shows "$SAMPLE_TITLE" "quorlin without a book (the installed sample book)"

gio open "$WORK/other.qbook"
shows "Basic Test Book" "gio open other.qbook"

[ "$FAILS" -eq 0 ] || { cat "$WORK"/*.log 2>/dev/null; }
exit "$FAILS"
