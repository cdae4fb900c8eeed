#!/usr/bin/env bash
# Starts the real Windows program under Wine on a private virtual display and checks what a user
# sees when no web-view runtime is installed: the error dialog, whose link opens the runtime's
# download page and which Return closes, then the fatal line on standard error and exit status
# 101. With a runtime recorded but none of its files present (no runtime folder recorded, no
# loader beside the program), the start-up failure dialog says the runtime could not be used
# (kept as a screenshot), and window creation fails with a plain line and status 101.
# With the stand-in runtime recorded where an installer records a runtime's folder, the program
# loads it, shows its window "Vireon", and closing that window ends it with status 0.
#
# Usage: startup_under_wine_test.sh <vireon.exe> <folder for screenshots> <stand-in runtime folder>
# Needs Wine, Xvfb, xdotool and ImageMagick's import. The test makes its own throw-away prefix:
# a Wine session keeps the display its first program found, so one shared with test programs
# started without a display would never show the dialog.
set -euo pipefail
# A step that stops the script names itself, rather than ending it without a word.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?"' ERR

exe=$1
shots=$2
stand_in_folder=$3
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

readonly missing_line="Failed to setup app: Could not find the webview runtime, make sure it is installed"
readonly no_runtime_files_prefix="Failed to setup app: cannot start the web-view runtime: no runtime folder is recorded; "
readonly download_page="https://developer.microsoft.com/microsoft-edge/webview2/"
readonly client_key='SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
readonly state_key='SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

# shellcheck source=/dev/null
source "$(dirname "$0")/../../../shell/win32/tests/wine_display.sh"
start_wine_display 1024x768x24

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The program's standard error, line ends normalised (the C runtime writes CR LF).
stderr_text() { tr -d '\r' <"$work/stderr"; }

# Waits up to 30 s for a top-level window titled exactly "Error"; prints its id.
find_dialog() {
  local pid=$1
  for _ in $(seq 150); do
    if id=$(xdotool search --name '^Error$' 2>/dev/null | head -n1) && [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Reports a run that ended (or hung) without showing the dialog, with what it left behind.
no_dialog() {
  local name=$1 pid=$2 status=0
  kill "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  fail "$name: no window titled \"Error\" appeared (exit status $status, standard error: $(stderr_text))"
}

registry() {
  local status=0
  "$wine" reg "$@" >"$work/reg" 2>&1 || status=$?
  ((status == 0)) || {
    echo "FAIL: wine reg $* ended with status $status: $(tr -d '\r' <"$work/reg")"
    return 1
  }
}

# Runs the program with the given arguments while no runtime is recorded.
expect_dialog() {
  local name=$1
  shift
  "$wine" "$exe" "$@" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  if ! find_dialog "$pid" >/dev/null; then
    no_dialog "$name" "$pid"
    return
  fi
  sleep 0.5  # let it finish painting before the screenshot
  import -window root "$shots/$name.png"
  xdotool key Return
  local status=0
  wait "$pid" || status=$?
  [[ $status == 101 ]] || fail "$name: exit status $status, expected 101"
  [[ $(stderr_text) == "$missing_line" ]] || fail "$name: standard error was: $(stderr_text)"
  [[ ! -s $work/stdout ]] || fail "$name: wrote to standard output: $(cat "$work/stdout")"
}

# Activating the link (Tab to it, then Return) hands its address to the system's default handler
# and leaves the dialog open. Wine's handler for web addresses starts the programs listed under
# its WineBrowser key: a recorder stands in for the browser here.
expect_link_opens() {
  local name=$1
  cat >"$work/browser" <<EOF_RECORDER
#!/bin/sh
printf '%s\\n' "\$@" >>"$work/opened"
EOF_RECORDER
  chmod +x "$work/browser"
  registry add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$work/browser" /f
  "$wine" "$exe" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  local dialog
  if ! dialog=$(find_dialog "$pid"); then
    no_dialog "$name" "$pid"
    return
  fi
  press_in "$dialog" Tab
  sleep 0.3
  xdotool key Return
  for _ in $(seq 50); do [[ -s $work/opened ]] && break; sleep 0.2; done
  [[ $(cat "$work/opened" 2>/dev/null) == "$download_page" ]] ||
    fail "$name: the handler was given: $(cat "$work/opened" 2>/dev/null)"
  sleep 0.5
  import -window root "$shots/$name.png"
  [[ $(xdotool search --name '^Error$' 2>/dev/null | head -n1) == "$dialog" ]] ||
    fail "$name: the dialog closed after the link was used"
  xdotool key Tab
  sleep 0.3
  xdotool key Return
  local status=0
  wait "$pid" || status=$?
  [[ $status == 101 ]] || fail "$name: exit status $status, expected 101"
  [[ $(stderr_text) == "$missing_line" ]] || fail "$name: standard error was: $(stderr_text)"
  registry delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f
}

# Runs the program while a runtime's version is recorded but its files are absent: the start-up
# failure dialog appears (the missing-runtime one would be wrong: a runtime is recorded), and
# once it is closed the program ends naming both places it looked.
expect_unusable_runtime_dialog() {
  local name=$1
  local status=0
  "$wine" "$exe" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  if ! find_dialog "$pid" >/dev/null; then
    no_dialog "$name" "$pid"
    return
  fi
  sleep 0.5  # let it finish painting before the screenshot
  import -window root "$shots/$name.png"
  xdotool key Return
  wait "$pid" || status=$?
  [[ $status == 101 ]] || fail "$name: exit status $status, expected 101"
  local text
  text=$(stderr_text)
  [[ $text == "$no_runtime_files_prefix"*'\WebView2Loader.dll: '* && $text != *$'\n'* ]] ||
    fail "$name: standard error was: $text"
}

# Runs the program while the stand-in runtime is recorded: the window must appear, and closing
# it (Alt+F4, as a user would) must end the program with status 0 and nothing on standard error.
expect_window_then_exit_0() {
  local name=$1 id= status=0
  "$wine" "$exe" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 150); do
    id=$(xdotool search --name '^Vireon$' 2>/dev/null | head -n1) && [[ -n $id ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [[ -z $id ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
    fail "$name: no window titled \"Vireon\" appeared (exit status $status, standard error: $(stderr_text))"
    return
  fi
  sleep 0.5
  import -window root "$shots/$name.png"
  xdotool key alt+F4
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: still running after its window was closed"
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" || status=$?
  [[ $status == 0 ]] || fail "$name: exit status $status, expected 0"
  [[ ! -s $work/stderr ]] || fail "$name: standard error was: $(stderr_text)"
}

mkdir -p "$shots"

expect_dialog missing-runtime-dialog
# Arguments of any kind change nothing.
expect_dialog with-arguments --help /? "two words" --url=https://example.invalid/ -
expect_link_opens link-opens-download-page

# A key whose recorded version is all zeros is what an uninstall leaves: still no runtime.
registry add "HKCU\\$client_key" /v pv /t REG_SZ /d 0.0.0.0 /f
expect_dialog leftover-key

registry add "HKCU\\$client_key" /v pv /t REG_SZ /d 120.0.2210.91 /f
expect_unusable_runtime_dialog per-user-runtime
registry delete "HKCU\\$client_key" /f

# The machine-wide installer writes to the 32-bit view of HKLM.
registry add "HKLM\\$client_key" /v pv /t REG_SZ /d 120.0.2210.91 /f /reg:32
expect_unusable_runtime_dialog machine-wide-runtime
registry delete "HKLM\\$client_key" /f /reg:32

registry add "HKCU\\$client_key" /v pv /t REG_SZ /d 120.0.2210.91 /f
registry add "HKCU\\$state_key" /v EBWebView /t REG_SZ /d "Z:${stand_in_folder//\//\\}" /f /reg:32
expect_window_then_exit_0 stand-in-runtime-window
registry delete "HKCU\\$state_key" /f /reg:32
registry delete "HKCU\\$client_key" /f

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all start-up checks passed; screenshots in $shots"
