#!/bin/sh
# bridge-probe hands a page's payload to the bridge as given, however deep or odd, and prints the
# bridge's answer for it.
set -eu
probe=$1
page="$("$probe" --local-origin)/index.html"
deep="$(head -c 20000 /dev/zero | tr '\0' '[')$(head -c 20000 /dev/zero | tr '\0' ']')"

actual=$(
  {
    printf '{"url":"%s","cmd":"plugin:menu|new","payload":{"kind":"Menu","x":%s}}\n' "$page" "$deep"
    printf '{"url":"%s","cmd":"plugin:event|emit","payload":{"event":"e","payload":%s}}\n' "$page" "$deep"
    printf '{"url":"%s","cmd":"greet","payload":{"name":"\\ud800x"}}\n' "$page"
    printf '{"url":"%s","cmd":"greet","payloadBytes":"%%%%%%"}\n' "$page"
  } | "$probe"
)
replacement=$(printf '\357\277\275')  # U+FFFD in UTF-8
expected='{"err":"the message nests deeper than 128 levels of arrays and objects"}
{"err":"the message nests deeper than 128 levels of arrays and objects"}
{"ok":"Hello, '"$replacement"'x! You'"'"'ve been greeted from C++!"}
{"err":"\"bytes\" is not valid Base64"}'
if [ "$actual" != "$expected" ]; then
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual" | cut -c1-300 >&2
  exit 1
fi
