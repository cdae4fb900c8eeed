#!/bin/sh
# What the release build's hardening flags cost the bridge: bridge_bench built twice from the same
# sources, once as the bench preset builds it (hardened, build/bench) and once with the hardening
# flags taken out of the same preset's flags (build/bench-unhardened: no _FORTIFY_SOURCE, stack
# protector, stack-clash or control-flow protection, no -z relro -z now, position independence
# left to the toolchain). The two run as separate processes, alternated, so that a change in the
# machine's load falls on both; per case it prints every round's median, the median of those and
# their spread. Then the instructions of one posted greet call in each build under callgrind,
# which other work on the machine does not change. Figures only: nothing here passes or fails.
#
#   native/bench/bridge/compare_hardening.sh [ROUNDS [BENCHMARK OPTIONS...]]
#
# Run from the checkout; ROUNDS defaults to 5; the options go to both programs in every round,
# e.g. --benchmark_filter=Greet for more rounds of fewer cases. SKIP_BUILD=1 uses the two
# programs already built.
set -eu

rounds=${1:-5}
case $rounds in '' | *[!0-9]*) echo "usage: $0 [ROUNDS [BENCHMARK OPTIONS...]]" >&2; exit 2 ;; esac
[ $# -gt 0 ] && shift
hardened=build/bench
unhardened=build/bench-unhardened
program=native/bench/bridge/bridge_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The preset's flags without the hardening ones; what remains (warning options) is kept so that
# the two builds differ in nothing else.
without_hardening() {
  sed -n "s/^$1:STRING=//p" "$hardened/CMakeCache.txt" |
    sed -e 's/-D_FORTIFY_SOURCE=[0-9]//' -e 's/-fstack-protector-strong//' \
      -e 's/-fstack-clash-protection//' -e 's/-fcf-protection//' \
      -e 's/-Wl,-z,relro//' -e 's/-Wl,-z,now//' -e 's/  */ /g' -e 's/^ //' -e 's/ $//'
}

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  cmake --preset bench >/dev/null
  cmake --preset bench -B "$unhardened" \
    -DCMAKE_C_FLAGS="$(without_hardening CMAKE_C_FLAGS)" \
    -DCMAKE_CXX_FLAGS="$(without_hardening CMAKE_CXX_FLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(without_hardening CMAKE_EXE_LINKER_FLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(without_hardening CMAKE_SHARED_LINKER_FLAGS)" \
    -UCMAKE_POSITION_INDEPENDENT_CODE >/dev/null
  for dir in "$hardened" "$unhardened"; do
    cmake --build "$dir" -j "${JOBS:-2}" --target bridge_bench >/dev/null
  done
fi

for build in hardened unhardened; do
  eval dir=\$$build
  echo "compiler flags, $build: $(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$dir/CMakeCache.txt")"
done
echo "load before: $(uptime)"

# One process per build and round: each case's median over its repetitions, as CPU time in ns
# (wall time on a shared machine also counts the time spent waiting for a core).
round=1
while [ "$round" -le "$rounds" ]; do
  for build in unhardened hardened; do
    eval dir=\$$build
    "$dir/$program" --benchmark_format=csv "$@" 2>/dev/null |
      awk -F, -v build="$build" -v round="$round" '
        $1 ~ /_median"?$/ {
          name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
          sub(/\/repeats:[0-9]+$/, "", name)
          unit = $5; gsub(/"/, "", unit)
          scale = unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1
          print name, build, round, $4 * scale
        }' >>"$work/runs"
  done
  round=$((round + 1))
done
echo "load after:  $(uptime)"

echo
echo "CPU ns per iteration, each round's median in round order:"
sort -k1,1 -k2,2 -k3,3n "$work/runs" | awk '
  { key = $1 " " $2; if (key != last) { if (last != "") print "  " line; line = key; last = key }
    line = line " " $4 }
  END { if (last != "") print "  " line }'

echo
echo "Medians of the rounds, CPU ns; range = lowest-highest round; paired = the median of each"
echo "round's hardened/unhardened ratio, which a change of load between rounds moves less."
printf '%-28s %11s %11s %8s %8s %21s %21s\n' case unhardened hardened change paired \
  'range unhardened' 'range hardened'
sort -k1,1 -k2,2 -k4,4g "$work/runs" | awk '
  function median(list, n,   half) {
    half = int((n + 1) / 2)
    return n % 2 ? list[half] : (list[half] + list[half + 1]) / 2
  }
  function sorted(list, n,   i, j, v) {
    for (i = 2; i <= n; ++i) {
      v = list[i]
      for (j = i - 1; j > 0 && list[j] > v; --j) list[j + 1] = list[j]
      list[j + 1] = v
    }
  }
  { cases[$1] = 1; n[$1, $2]++; value[$1, $2, n[$1, $2]] = $4; byRound[$1, $2, $3] = $4
    rounds[$3] = 1 }
  END {
    for (c in cases) {
      for (b = 0; b < 2; ++b) {
        build = b ? "hardened" : "unhardened"
        for (i = 1; i <= n[c, build]; ++i) list[i] = value[c, build, i]
        med[build] = median(list, n[c, build]); lo[build] = list[1]; hi[build] = list[n[c, build]]
      }
      k = 0
      for (r in rounds) {
        if ((c, "hardened", r) in byRound && (c, "unhardened", r) in byRound) {
          ratio[++k] = byRound[c, "hardened", r] / byRound[c, "unhardened", r]
        }
      }
      sorted(ratio, k)
      printf "%-28s %11.1f %11.1f %+7.1f%% %+7.1f%% %10.1f-%-10.1f %10.1f-%-10.1f\n", c,
        med["unhardened"], med["hardened"], (med["hardened"] / med["unhardened"] - 1) * 100,
        (median(ratio, k) - 1) * 100, lo["unhardened"], hi["unhardened"], lo["hardened"],
        hi["hardened"]
    }
  }' | sort

if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
  echo
  echo "Instructions per posted greet call (callgrind: HeadlessBackend::post's inclusive cost"
  echo "over its calls):"
  for build in unhardened hardened; do
    eval dir=\$$build
    valgrind --tool=callgrind --callgrind-out-file="$work/$build.callgrind" \
      "$dir/$program" --benchmark_filter='^BM_BridgeMessageGreet/' >/dev/null 2>&1
    # In the caller tree the benchmark's line ("COST (SHARE)  < ...BM_BridgeMessageGreet...
    # (CALLSx)") comes right before the line of the function it calls ("COST (SHARE)  *  ...post").
    callgrind_annotate --inclusive=yes --tree=caller "$work/$build.callgrind" 2>/dev/null |
      awk -v build="$build" '
        caller && /\*  .*HeadlessBackend::post/ {
          printf "  %-11s %9.0f instructions per call (%s calls)\n", build, ir / calls, calls; exit
        }
        { caller = 0 }
        / < .*BM_BridgeMessageGreet\(/ && match($0, /\([0-9,]+x\)/) {
          calls = substr($0, RSTART + 1, RLENGTH - 3); gsub(/,/, "", calls)
          ir = $1; gsub(/,/, "", ir); caller = 1
        }'
  done
fi
