#!/usr/bin/env bash
# Runs a Windows program under Wine on a private X server, for trying things
# by hand and for CI logs: optional keys, a screenshot, the program's exit
# code and what it stored under HKCU "Software\Quorlin".
#
#   tests/e2e/wine-session.sh [--prefix DIR] [--wait S] [--keys "Return Down F4"]
#                             [--shot OUT.png] PROGRAM.exe [ARGS...]
#
# The prefix is made on first use (kept when --prefix is given, else
# temporary). Keys are sent after --wait seconds (default 4), the screenshot
# after the keys. The program gets 20 seconds to end after the keys.
set -euo pipefail

prefix="" wait=4 keys="" shot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --wait) wait="$2"; shift 2 ;;
    --keys) keys="$2"; shift 2 ;;
    --shot) shot="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "wine-session: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
program="$1"; shift

for tool in wine wineboot wineserver xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "wine-session: $tool is not installed" >&2; exit 2; }
done

temp=""
if [ -z "$prefix" ]; then
  temp="$(mktemp -d)"
  prefix="$temp/prefix"
fi
# Wine's fonts as in the tests: the system's font directories without
# fonts-liberation2 (Wine reads whole directories whatever a configuration
# rejects), so the stand-in faces are the 1.x files our text layer uses.
fontconf="$(mktemp)"
{
  echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
  for d in /usr/share/fonts/*/*/; do
    [ "$(basename "$d")" = liberation2 ] || echo "  <dir>${d%/}</dir>"
  done
  echo "  <cachedir>${fontconf}.cache</cachedir></fontconfig>"
} >"$fontconf"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  if [ -n "$temp" ]; then rm -rf "$temp"; fi
  rm -rf "$fontconf" "$fontconf.cache"
}
trap cleanup EXIT

export WINEPREFIX="$prefix" FONTCONFIG_FILE="$fontconf" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export SESSION_PROGRAM="$program" SESSION_WAIT="$wait" SESSION_KEYS="$keys" SESSION_SHOT="$shot"

# Everything that needs the display runs inside xvfb-run; the program's
# arguments travel as arguments, never through a shell string.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash -c '
  set -u
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i
  wine "$SESSION_PROGRAM" "$@" &
  pid=$!
  sleep "$SESSION_WAIT"
  for key in $SESSION_KEYS; do xdotool key "$key"; sleep 0.5; done
  if [ -n "$SESSION_SHOT" ]; then import -window root "$SESSION_SHOT"; fi
  code=""
  for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; break; fi
    sleep 0.1
  done
  if [ -z "$code" ]; then echo "program still running; stopped"; kill "$pid"; wait "$pid" || true; code=124; fi
  echo "exit code: $code"
  wineserver -k; wineserver -w
  exit "$code"
' wine-session "$@" && code=0 || code=$?

echo "HKCU\\Software\\Quorlin:"
awk 'BEGIN { IGNORECASE = 1 }
     /^\[/ { show = ($0 ~ /^\[Software\\\\Quorlin/); if (show) print "  " substr($0, 1, index($0, "]")) }
     show && /^"/ { print "    " $0 }' "$prefix/user.reg" 2>/dev/null || true
exit "$code"
