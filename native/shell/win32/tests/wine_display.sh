# Sourced by the Wine tests whose programs open real windows. A Wine session keeps the display its
# first program found, so such a test needs a session of its own started on a display of its own:
#   start_wine_display <screen, e.g. 1024x768x24>
# starts a private Xvfb and makes a throw-away prefix, exporting DISPLAY and WINEPREFIX and
# leaving `work`, a scratch folder; all of it is removed when the sourcing script exits. Needs
# `wine` and `wineserver` set to the programs' paths.

start_wine_display() {
  work=$(mktemp -d)
  xvfb_pid=
  trap stop_wine_display EXIT
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
  export WINEPREFIX="$work/prefix"
  "$wine" wineboot --init >/dev/null 2>&1
}

stop_wine_display() {
  if [[ -d ${WINEPREFIX:-} ]]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  fi
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
