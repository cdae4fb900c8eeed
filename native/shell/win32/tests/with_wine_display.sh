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

# shellcheck source=/dev/null
source "$(dirname "$0")/wine_display.sh"
start_wine_display 1920x1080x24
"$wine" "$@"
