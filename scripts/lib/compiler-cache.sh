# shellcheck shell=bash
# The compiler cache over one run of the test command. Every preset compiles through the same
# cache (CMakeLists.txt launches ccache with this checkout as its base folder), so it must hold a
# whole run's objects: with less room, the last builds would evict the first ones' objects and a
# second run would compile them again. A smaller configured limit is raised for this run only.
# The figures printed at the end are the differences over the run; another process using the
# same cache at the same time adds its own to them.
#   source scripts/lib/compiler-cache.sh
#   compiler_cache_begin      before the first build
#   compiler_cache_report     at the end

# Every preset's objects of one run, compressed, with room to spare: the dev build's take about
# 0.1 GiB, the six builds of a run well under 1 GiB.
readonly compiler_cache_needed_kib=$((2 * 1024 * 1024))

_compiler_cache_stats() { ccache --print-stats 2>/dev/null; }
_compiler_cache_before=

compiler_cache_begin() {
  command -v ccache >/dev/null || return 0
  local limit
  limit=$(ccache --get-config max_size)
  # Sizes read like "5.0G" or "500M"; 0 means no limit.
  if [[ $limit != 0 ]] && (($(numfmt --from=iec "$limit") / 1024 < compiler_cache_needed_kib)); then
    export CCACHE_MAXSIZE=$((compiler_cache_needed_kib / 1024))M
    echo "compiler cache: limit $limit raised to $CCACHE_MAXSIZE for this run"
  fi
  _compiler_cache_before=$(_compiler_cache_stats)
}

compiler_cache_report() {
  [[ -n $_compiler_cache_before ]] || return 0
  awk -F'\t' '
    NR == FNR { before[$1] = $2; next }
    { diff[$1] = $2 - before[$1]; now[$1] = $2 }
    END {
      hits = diff["direct_cache_hit"] + diff["preprocessed_cache_hit"]
      misses = diff["cache_miss"]
      calls = hits + misses
      printf "compiler cache this run: %d compilations, %d hits (%.0f%%), %d misses",
        calls, hits, calls ? 100 * hits / calls : 0, misses
      printf "; %d not cacheable or failed\n", diff["compile_failed"] + diff["could_not_use_precompiled_header"] + diff["unsupported_compiler_option"] + diff["preprocessor_error"]
      printf "compiler cache size: %.2f GiB (%+.2f GiB this run), %d files\n",
        now["cache_size_kibibyte"] / 1048576, diff["cache_size_kibibyte"] / 1048576, now["files_in_cache"]
    }' <(echo "$_compiler_cache_before") <(_compiler_cache_stats)
  echo "compiler cache limit: ${CCACHE_MAXSIZE:-$(ccache --get-config max_size)} ($(ccache --get-config cache_dir))"
}
