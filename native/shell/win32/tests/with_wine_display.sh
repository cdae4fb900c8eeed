#!/usr/bin/env bash
# Runs one Windows test program under Wine with windows it can really open: a private virtual
# display and a throw-away prefix of its own. The shared Wine session of the other tests has no
# display, and a Wine session keeps the display its first program found.
#
# Usage: with_wine_display.sh <program.exe> [arguments...]
set -euo pipefail

wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -d ${WINEPREFIX:-} ]]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  fi
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

export WINEPREFIX="$work/prefix"
"$wine" wineboot --init >/dev/null 2>&1
"$wine" "$@"
