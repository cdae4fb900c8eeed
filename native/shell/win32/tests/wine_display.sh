# Sourced by the Wine tests whose programs open real windows. A Wine session keeps the display its
# first program found, so such a test needs a session of its own started on a display of its own:
#   start_wine_display <screen, e.g. 1024x768x24>
# starts a private Xvfb, makes a throw-away prefix and starts its wineserver, exporting DISPLAY
# and WINEPREFIX and leaving `work`, a scratch folder; all of it is ended and removed when the
# sourcing script exits. Needs `wine` and `wineserver` set to the programs' paths.
#   start_wine_session
# does the last two for the prefix WINEPREFIX names (for a test that needs a session of its own
# but no display);
#   make_wine_prefix <folder>
# makes a new prefix there;
#   new_wine_prefix <folder>
# makes one from nothing (the template's maker);
#   press_in <window id> <keys>
# types the keys once that window has the keyboard.

start_wine_display() {
  work=$(mktemp -d)
  # Named before anything can fail: the prefix a test inherits is the shared session's, and the
  # clean-up must never end that one.
  export WINEPREFIX="$work/prefix"
  xvfb_pid=
  trap stop_wine_display EXIT
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s $work/display ]] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
  start_wine_session
}

# A new prefix at WINEPREFIX and one wineserver for the whole test. By default the server ends 3 s
# after the session's last program, and a test's next program (another registry change, another
# run) may start just as it is ending; every restart also costs the next program the session's
# own processes. 30 s covers any pause of a test, and still ends a server whose test was stopped
# before its clean-up.
start_wine_session() {
  make_wine_prefix "$WINEPREFIX"
  "$wineserver" -p30
}

# A prefix fresh from wineboot costs some 8 s of CPU. scripts/test-windows makes one up front and
# names it in TRELLIS_WINE_PREFIX_TEMPLATE; a copy of it is the same new prefix (nothing in one
# names its folder) for a tenth of that.
make_wine_prefix() {
  if [[ -n ${TRELLIS_WINE_PREFIX_TEMPLATE:-} ]]; then
    mkdir -p "$1"
    cp -a "$TRELLIS_WINE_PREFIX_TEMPLATE/." "$1/"
  else
    new_wine_prefix "$1"
  fi
}

# Its windows are not handed to a window manager: a test display has none, and Wine would wait 2 s
# on every window it hides for one to confirm the window withdrawn. Its wineserver has ended when
# this returns, so everything is written out.
new_wine_prefix() {
  local said status=0
  said=$(mktemp)
  WINEPREFIX=$1 "$wine" wineboot --init >"$said" 2>&1 || status=$?
  if ((status)); then
    echo "wineboot --init ended with status $status; it said:"
    cat "$said"
  fi
  rm -f "$said"
  ((status == 0)) || return "$status"
  WINEPREFIX=$1 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >/dev/null
  WINEPREFIX=$1 "$wineserver" -w
}

stop_wine_display() {
  if [[ -d ${WINEPREFIX:-} ]]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  fi
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# Typed into whatever has the keyboard, not sent to the window itself: a key that closes the window
# would leave its release addressed to a window that is gone, an error that ends xdotool.
press_in() {
  for _ in $(seq 100); do
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]] && break
    sleep 0.1
  done
  xdotool key "$2"
}
