// Per embedded file: serving a request and a bare lookup against the raw Brotli decode of the
// same stored stream. Serving should cost at most 1.2x the raw decode; each benchmark reports
// its processor time per iteration relative to that of the raw decode as "vsRawDecode"
// (processor time, so that other work on the machine does not skew the ratio).
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <ctime>
#include <string>
#include <vector>

#include "trellis/local_origin.hpp"
#include "vireon/embedded_assets.hpp"

namespace {

const trellis::StoredFile& stored(std::string_view key) {
  return *trellis::findEntry(vireon::embeddedAssets().files, key);
}

void rawDecode(const trellis::StoredFile& file, std::vector<std::uint8_t>& out) {
  std::size_t size = out.size();
  BrotliDecoderDecompress(file.stream.size(), file.stream.data(), &size, out.data());
  benchmark::DoNotOptimize(out.data());
}

double cpuNanosecondsSince(std::clock_t start) {
  return static_cast<double>(std::clock() - start) * 1e9 / CLOCKS_PER_SEC;
}

// Nanoseconds of one raw decode, averaged over enough runs to be stable.
double rawDecodeNanoseconds(const trellis::StoredFile& file) {
  std::vector<std::uint8_t> out(file.expandedSize);
  constexpr int kRuns = 5000;
  const std::clock_t start = std::clock();
  for (int i = 0; i < kRuns; ++i) rawDecode(file, out);
  return cpuNanosecondsSince(start) / kRuns;
}

void reportRatio(benchmark::State& state, const trellis::StoredFile& file, std::clock_t start) {
  const double perIteration = cpuNanosecondsSince(start) / static_cast<double>(state.iterations());
  state.counters["vsRawDecode"] = perIteration / rawDecodeNanoseconds(file);
}

void BM_RawDecode(benchmark::State& state, std::string key) {
  const auto& file = stored(key);
  std::vector<std::uint8_t> out(file.expandedSize);
  for (auto _ : state) rawDecode(file, out);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.expandedSize));
}

void BM_Lookup(benchmark::State& state, std::string key) {
  const auto& file = stored(key);
  const std::clock_t start = std::clock();
  for (auto _ : state) benchmark::DoNotOptimize(trellis::lookup(vireon::embeddedAssets(), key));
  reportRatio(state, file, start);
}

void BM_Serve(benchmark::State& state, std::string key) {
  const auto& file = stored(key);
  const std::string origin = trellis::httpLocalOrigin(false);
  const std::string url = origin + key;
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        trellis::serveLocalRequest(vireon::embeddedAssets(), origin, url, "https://vireon.io"));
  }
  reportRatio(state, file, start);
}

const bool registered = [] {
  for (const trellis::StoredFile& file : vireon::embeddedAssets().files.entries) {
    const std::string key(file.key);
    benchmark::RegisterBenchmark(("RawDecode" + key).c_str(), BM_RawDecode, key);
    benchmark::RegisterBenchmark(("Lookup" + key).c_str(), BM_Lookup, key);
    benchmark::RegisterBenchmark(("Serve" + key).c_str(), BM_Serve, key);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
