#!/usr/bin/env bash
# A Wine test script that fails before its own session is up must leave the session it inherited
# alone: that one is shared by every other test running beside it, and ending it ends their
# programs too, without a word. Runs the given script while no virtual display can start, with a
# recording wineserver, and checks that the script fails and never names the inherited prefix.
#
# Usage: spares_shared_session_test.sh <test script> [arguments...]
set -euo pipefail

fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
shared=$fakes/shared-prefix
mkdir -p "$shared" "$fakes/bin"
cat >"$fakes/bin/Xvfb" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$fakes/bin/wineserver" <<EOF
#!/bin/sh
echo "\$WINEPREFIX \$*" >>"$fakes/calls"
EOF
chmod +x "$fakes/bin/Xvfb" "$fakes/bin/wineserver"

status=0
PATH=$fakes/bin:$PATH WINEPREFIX=$shared WINESERVER=$fakes/bin/wineserver WINE=/bin/false \
  "$@" >"$fakes/output" 2>&1 || status=$?
if [[ $status == 0 ]]; then
  echo "FAIL: $1 passed with no display and no Wine"
  exit 1
fi
if grep -q "^$shared " "$fakes/calls" 2>/dev/null; then
  echo "FAIL: $1 acted on the session it inherited:"
  cat "$fakes/calls"
  exit 1
fi
echo "$1 failed (status $status) and left the inherited session alone"
