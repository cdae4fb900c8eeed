#!/usr/bin/env bash
# The Windows installer under Wine, in a throw-away prefix on a private virtual display:
#  - interactively, with no web-view runtime: the installer says so and where to get it, then
#    installs through its pages (each one kept as a screenshot);
#  - silently: the program, the uninstaller, the Start-menu shortcut (given the program's
#    application identity) and the current user's Uninstall entry are in place; the installed program shows the missing-runtime dialog and
#    ends with 101 without a runtime, and shows its window "Vireon" with the stand-in runtime;
#    a second launch then ends with status 0 without opening another;
#  - a silent uninstall removes all that and keeps the user's browsing data; /REMOVEDATA
#    removes that too; the whole folder goes even while the uninstaller that was run is still
#    ending, its file in use.
# The installer and the uninstaller it writes carry our icon and the product version.
# Usage: installer_under_wine_test.sh <installer.exe> <the vireon.exe it packs> <version>
#          <icon.ico> <folder for screenshots> <stand-in runtime folder>
set -euo pipefail

installer=$1
program=$2
version=$3
icon=$4
shots=$5
stand_in_folder=$6
resources_check=$(dirname "$0")/windows_resources_check.py
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

readonly app_id=io.vireon.app
readonly uninstall_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app_id"
readonly client_key='SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
readonly state_key='SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

# shellcheck source=/dev/null
source "$(dirname "$0")/../../shell/win32/tests/wine_display.sh"
start_wine_display 1024x768x24
mkdir -p "$shots"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_app_data=$(unix_path "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
app_data=$(unix_path "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
install_dir=$local_app_data/Programs/Vireon
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/Vireon.lnk"
data_folder=$local_app_data/$app_id

registry() { "$wine" reg "$@" >/dev/null 2>&1; }
# The data of value $2 under key $1, or nothing.
reg_value() {
  "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# Waits up to 30 s for a window whose title matches $1; prints its id.
await_window() {
  local id=
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
shot() { sleep 1; import -window root "$shots/$1.png"; }
# Whether window $1 shows the welcome and finish pages' picture down its left side: there, the
# pages between are light.
shows_side_picture() {
  local brightness
  brightness=$(import -window "$1" png:- 2>/dev/null |
    convert - -crop 150x250+20+50 -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null) || return 1
  awk -v b="$brightness" 'BEGIN { exit !(b != "" && b < 0.5) }'
}
# Waits up to 30 s for window $1 to show the picture ("picture") or not ("no-picture").
await_page() {
  for _ in $(seq 150); do
    if shows_side_picture "$1"; then
      [[ $2 == picture ]] && return 0
    else
      [[ $2 == no-picture ]] && return 0
    fi
    sleep 0.2
  done
  return 1
}

# Waits up to 30 s for path $1 to be gone (the uninstaller finishes from a copy of itself).
await_gone() {
  for _ in $(seq 150); do [[ -e $1 ]] || return 0; sleep 0.2; done
  return 1
}
left_in() { ls -A "$1" 2>/dev/null | tr '\n' ' '; }

python3 "$resources_check" "$installer" "$icon" "$version" || fail "the installer's resources"

# --- Interactive, no runtime: the notice, then every page. -------------------------------
"$wine" "$installer" >/dev/null 2>&1 &
installer_pid=$!
if notice=$(await_window '^Vireon Setup$'); then
  shot installer-1-no-runtime-notice
  press_in "$notice" Return
  # The wizard is a window of its own, mapped some time after the notice goes.
  wizard=
  for _ in $(seq 150); do
    wizard=$(xdotool search --onlyvisible --name '^Vireon Setup$' 2>/dev/null | grep -vx "$notice" |
      head -n1 || true)
    [[ -n $wizard ]] && break
    sleep 0.2
  done
  [[ -n $wizard ]] || fail "no installer window after the notice"
  # Keys go to whichever page is up when they arrive, and the title stays the same throughout:
  # the pages are told apart by the picture the first and the last show.
  await_page "$wizard" picture || fail "the installer showed no welcome page"
  shot installer-2-welcome
  xdotool key Return
  await_page "$wizard" no-picture || fail "the installer stayed on its welcome page"
  shot installer-3-licence
  xdotool key Return
  shot installer-4-folder
  xdotool key Return
  await_page "$wizard" picture || fail "the installer did not reach its finish page"
  shot installer-5-finished
  # The last page offers to start the program: untick that (Alt+R), then Finish.
  xdotool key alt+r
  sleep 0.5
  xdotool key Return
  for _ in $(seq 100); do kill -0 "$installer_pid" 2>/dev/null || break; sleep 0.2; done
  wait "$installer_pid" || fail "the interactive installer ended with $?"
  [[ -f $install_dir/vireon.exe ]] || fail "the interactive install left no program"
  "$wine" "$install_dir/uninstall.exe" /S
  await_gone "$install_dir" || fail "the silent uninstall left $install_dir: $(left_in "$install_dir")"
else
  fail "the installer showed no notice of the missing runtime"
  kill "$installer_pid" 2>/dev/null || true
fi

# --- Silent install: files, shortcut, registry. --------------------------------------------
# Wine's shell link keeps no property store (its methods are stubs that only log their names),
# so that the shortcut's application identity goes through it is all that can be seen here:
# the installer loads the shortcut, sets the value, commits it and saves the shortcut.
WINEDEBUG=fixme+shell "$wine" "$installer" /S 2>"$work/install.log" ||
  fail "the silent install ended with $?"
for call in propertystore_SetValue propertystore_Commit; do
  grep -q "$call" "$work/install.log" ||
    fail "the installer did not reach the shortcut's $call ($(grep -c . "$work/install.log") lines logged)"
done
for file in "$install_dir/vireon.exe" "$install_dir/uninstall.exe" "$shortcut"; do
  [[ -f $file ]] || fail "missing after install: $file"
done
cmp -s "$install_dir/vireon.exe" "$program" || fail "the installed program differs from the built one"
python3 "$resources_check" "$install_dir/uninstall.exe" "$icon" "$version" ||
  fail "the uninstaller's resources"
windows_dir=$("$wine" winepath -w "$install_dir" 2>/dev/null | tr -d '\r')
expect_value() {
  local actual
  actual=$(reg_value "$uninstall_key" "$1")
  [[ $actual == "$2" ]] || fail "Uninstall value $1 is \"$actual\", expected \"$2\""
}
expect_value DisplayName Vireon
expect_value DisplayVersion "$version"
expect_value Publisher Vireon
expect_value DisplayIcon "$windows_dir\\vireon.exe,0"
expect_value InstallLocation "$windows_dir"
expect_value UninstallString "\"$windows_dir\\uninstall.exe\""
expect_value QuietUninstallString "\"$windows_dir\\uninstall.exe\" /S"
size=$(reg_value "$uninstall_key" EstimatedSize)
((size > 0)) 2>/dev/null || fail "EstimatedSize is \"$size\""

# --- The installed program: without a runtime, then with the stand-in. ----------------------
"$wine" "$install_dir/vireon.exe" >/dev/null 2>"$work/stderr" &
pid=$!
if dialog=$(await_window '^Error$'); then
  shot installed-program-missing-runtime
  press_in "$dialog" Return
  status=0
  wait "$pid" || status=$?
  [[ $status == 101 ]] || fail "without a runtime: exit status $status, expected 101"
else
  fail "without a runtime: no missing-runtime dialog"
  kill "$pid" 2>/dev/null || true
fi

registry add "HKCU\\$client_key" /v pv /t REG_SZ /d 120.0.2210.91 /f
registry add "HKCU\\$state_key" /v EBWebView /t REG_SZ /d "Z:${stand_in_folder//\//\\}" /f /reg:32
"$wine" "$install_dir/vireon.exe" >/dev/null 2>"$work/stderr" &
pid=$!
if window=$(await_window '^Vireon$'); then
  shot installed-program-window
  # One instance: a second launch ends with status 0 and no second window appears. (That the
  # running window is restored and focused is the shell's hand-over test; Wine without a window
  # manager does not restack X windows, so the stacking is not checked here.)
  started=$SECONDS
  second_status=0
  "$wine" "$install_dir/vireon.exe" >/dev/null 2>"$work/second.stderr" || second_status=$?
  [[ $second_status == 0 ]] ||
    fail "second launch: exit status $second_status ($(tr -d '\r' <"$work/second.stderr"))"
  echo "second launch under Wine ended after $((SECONDS - started)) s"
  sleep 2
  count=$(xdotool search --onlyvisible --name '^Vireon$' 2>/dev/null | wc -l)
  [[ $count == 1 ]] || fail "second launch: $count windows titled Vireon"
  shot installed-program-second-launch
  press_in "$window" alt+F4
  status=0
  wait "$pid" || status=$?
  [[ $status == 0 ]] || fail "with the stand-in runtime: exit status $status"
else
  fail "with the stand-in runtime: no window ($(tr -d '\r' <"$work/stderr"))"
  kill "$pid" 2>/dev/null || true
fi

# --- Silent uninstall keeps the browsing data; /REMOVEDATA removes it. ----------------------
mkdir -p "$data_folder"
echo kept >"$data_folder/marker"
"$wine" "$install_dir/uninstall.exe" /S
await_gone "$install_dir" || fail "the silent uninstall left $install_dir: $(left_in "$install_dir")"
[[ ! -e $shortcut ]] || fail "the silent uninstall left the shortcut"
[[ -z $(reg_value "$uninstall_key" DisplayName) ]] || fail "the silent uninstall left the Uninstall entry"
[[ -f $data_folder/marker ]] || fail "the silent uninstall removed the browsing data"

"$wine" "$installer" /S
"$wine" "$install_dir/uninstall.exe" /S /REMOVEDATA
await_gone "$install_dir" || fail "the uninstall with /REMOVEDATA left $install_dir: $(left_in "$install_dir")"
await_gone "$data_folder" || fail "the uninstall with /REMOVEDATA kept the browsing data"

# --- The uninstaller that was run may still be ending when its copy deletes its file. ------
# An uninstaller run in place (_?= names the folder; it makes no copy), waiting on its first
# page, holds the file as that one would.
"$wine" "$installer" /S
"$wine" "$install_dir/uninstall.exe" "_?=$("$wine" winepath -w "$install_dir" 2>/dev/null | tr -d '\r')" \
  >/dev/null 2>&1 &
holder=$!
if await_window '^Vireon Uninstall' >/dev/null; then
  "$wine" "$install_dir/uninstall.exe" /S
  # The program is the first thing the copy deletes; then the holder ends.
  await_gone "$install_dir/vireon.exe" || fail "the uninstall beside a running one did not begin"
  kill "$holder" 2>/dev/null || true
  wait "$holder" || true
  await_gone "$install_dir" ||
    fail "the uninstall beside a running one left $install_dir: $(left_in "$install_dir")"
else
  fail "the uninstaller run in place showed no window"
  kill "$holder" 2>/dev/null || true
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all installer checks passed; $(stat -c %s "$installer") bytes; screenshots in $shots"
