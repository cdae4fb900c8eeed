#!/usr/bin/env bash
# ctest's way into Wine for the Windows test programs (their listing runs too). A program's output
# goes to files, printed once it has ended: a Wine process it started may outlive it still holding
# the output it was handed (the session's desktop, started by whichever program first needs it,
# stays while any program is on it), and ctest would wait for that process rather than the test.
# Standard error stays apart, so that a listing reads standard output only.
set -u
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
/usr/lib/wine/wine64 "$@" >"$output" 2>"$errors" || status=$?
cat "$output"
cat "$errors" >&2
# A program that ends without a word still says how it ended.
[[ $status == 0 ]] || echo "(under Wine: ended with status $status)" >&2
exit "$status"
