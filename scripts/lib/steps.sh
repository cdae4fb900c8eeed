# shellcheck shell=bash
# Wall time of each step of the test scripts. A script that sources this runs its steps through
# `step`; the scripts it starts (scripts/fuzz, scripts/test-windows) write their steps to the same
# log, so the script that started first prints one table of every step, with when each began
# and how long it took, and the total, when it ends, passed or not.
#   source scripts/lib/steps.sh [label]   label: prefix of this script's step names
#   step <name> <command> [args...]       one timed step; a failure ends the script as before
#   steps_at_exit <command>               what the script would have put in its EXIT trap
#   steps_record <name> <began> <status>  a step run some other way (began: steps_now)

steps_now() { echo "${EPOCHREALTIME/./}"; }

_steps_first=
if [[ -z ${TRELLIS_STEPS_LOG:-} ]]; then
  TRELLIS_STEPS_LOG=$(mktemp "${TMPDIR:-/tmp}/test-steps.XXXXXX")
  TRELLIS_STEPS_BEGAN=$(steps_now)
  export TRELLIS_STEPS_LOG TRELLIS_STEPS_BEGAN
  _steps_first=1
fi
_steps_label=${1:+$1: }
_steps_open=
_steps_open_began=
_steps_at_exit=()

steps_record() {
  local now
  now=$(steps_now)
  printf '%s\t%s\t%s\t%s\n' "$(($2 - TRELLIS_STEPS_BEGAN))" "$((now - $2))" "$3" \
    "$_steps_label$1" >>"$TRELLIS_STEPS_LOG"
}

step() {
  local name=$1
  shift
  _steps_open=$name
  _steps_open_began=$(steps_now)
  echo "=== $_steps_label$name"
  "$@"
  steps_record "$name" "$_steps_open_began" ok
  _steps_open=
}

steps_at_exit() { _steps_at_exit+=("$1"); }

# m:ss, and seconds to a tenth, from microseconds.
_steps_clock() { printf '%d:%02d' $(($1 / 60000000)) $((($1 / 1000000) % 60)); }
_steps_seconds() { printf '%d.%d s' $(($1 / 1000000)) $((($1 / 100000) % 10)); }

_steps_report() {
  local began took status name
  echo
  echo "Wall time per step (began: m:ss after the start; steps run beside others overlap):"
  printf '  %-48s %6s %9s\n' step began took
  sort -n "$TRELLIS_STEPS_LOG" | while IFS=$'\t' read -r began took status name; do
    printf '  %-48s %6s %9s%s\n' "$name" "$(_steps_clock "$began")" "$(_steps_seconds "$took")" \
      "$([[ $status == ok ]] || echo "  $status")"
  done
  local total=$(($(steps_now) - TRELLIS_STEPS_BEGAN))
  printf '  %-48s %6s %9s  (%s)\n' total "" "$(_steps_seconds "$total")" "$(_steps_clock "$total")"
}

_steps_exit() {
  local status=$1 command
  [[ -n $_steps_open ]] && steps_record "$_steps_open" "$_steps_open_began" FAILED
  for command in "${_steps_at_exit[@]}"; do eval "$command" || true; done
  if [[ -n $_steps_first ]]; then
    _steps_report
    rm -f "$TRELLIS_STEPS_LOG"
  fi
  return "$status"
}
trap '_steps_exit $?' EXIT
# Stopped from outside (the test command stopping a step it ran beside the others, or Ctrl-C):
# the cleanups above still run.
trap 'exit 143' TERM
trap 'exit 130' INT
