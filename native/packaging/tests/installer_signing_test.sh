#!/usr/bin/env bash
# The optional signing step with a throw-away self-signed certificate: an installer made from
# the build's installer script with VIREON_SIGN_CERT and VIREON_SIGN_KEY set carries a valid
# Authenticode signature, and so do the program and the uninstaller it installs (silently,
# under Wine in a throw-away prefix).
# Usage: installer_signing_test.sh <installer.nsi> <vireon.exe> <sign-if-configured>
set -euo pipefail
script=$1 program=$2 sign=$3
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck source=/dev/null
source "$(dirname "$0")/../../shell/win32/tests/wine_display.sh"

work=$(mktemp -d)
# Named before anything can fail: the prefix a test inherits is the shared session's, and the
# clean-up must never end that one.
export WINEPREFIX=$work/prefix
cleanup() {
  if [[ -d ${WINEPREFIX:-} ]]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
verify() {
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify" 2>&1 ||
    fail "$2: $(grep -i -e signature -e error "$work/verify" | head -n3)"
}

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vireon test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
export VIREON_SIGN_CERT=$work/cert.pem VIREON_SIGN_KEY=$work/key.pem

cp "$program" "$work/vireon.exe"
"$sign" "$work/vireon.exe"
makensis -V2 -NOCD -DPROGRAM="$work/vireon.exe" -DOUTFILE="$work/signed-installer.exe" "$script"
verify "$work/signed-installer.exe" installer

start_wine_session
"$wine" "$work/signed-installer.exe" /S
local_app_data=$("$wine" winepath -u "$("$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')" | tr -d '\r')
verify "$local_app_data/Programs/Vireon/vireon.exe" "installed program"
verify "$local_app_data/Programs/Vireon/uninstall.exe" uninstaller

# Without the certificate the same step leaves a file untouched.
cp "$program" "$work/unsigned.exe"
env -u VIREON_SIGN_CERT -u VIREON_SIGN_KEY "$sign" "$work/unsigned.exe"
cmp -s "$program" "$work/unsigned.exe" || fail "the program changed without a certificate"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installer, program and uninstaller carry valid signatures"
