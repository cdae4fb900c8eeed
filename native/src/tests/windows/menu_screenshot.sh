#!/usr/bin/env bash
# Photographs `main` with its menu bar and an open submenu under Wine: runs the menu-bar test of
# the menu tests on a private virtual display with VIREON_MENU_SCREENSHOT set, waits until the test
# says the submenu is open and painted, takes the picture and lets the test go on. Fails when the
# test fails or no picture comes; the picture is <folder>/menu_bar.png.
#
# Wine places a popup's accelerator column without the room it gives item bitmaps: in this menu,
# which has an icon item, the accelerator of the longest text ("Alt+W") is drawn over its end.
# The items reach the system in the standard form (text, a tab, the accelerator) and nothing here
# measures them; a menu built with plain InsertMenuItemW calls shows the same under Wine.
#
# Usage: menu_screenshot.sh <vireon_win32_menu_tests.exe> <folder for the screenshot>
# Needs Wine, Xvfb and ImageMagick's import.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?"' ERR

exe=$1
shots=$2
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# shellcheck source=/dev/null
source "$(dirname "$0")/../../../shell/win32/tests/wine_display.sh"
start_wine_display 1600x1000x24

signals="$work/signals"
mkdir -p "$signals" "$shots"
rm -f "$shots/menu_bar.png"
VIREON_MENU_SCREENSHOT=$("$wine" winepath -w "$signals" 2>/dev/null | tr -d '\r')
export VIREON_MENU_SCREENSHOT
"$wine" "$exe" --gtest_filter='MenusTest.WindowMenuBar*' >"$work/log" 2>&1 &
pid=$!

shot=
for _ in $(seq 600); do
  if [[ -e $signals/ready ]]; then
    import -window root "$shots/menu_bar.png"
    shot=1
    touch "$signals/done"
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$pid" || status=$?
if [[ $status -ne 0 || -z $shot ]]; then
  cat "$work/log"
  echo "FAIL: the menu test ended with status $status; screenshot taken: ${shot:-no}"
  exit 1
fi
echo "screenshot: $shots/menu_bar.png"
