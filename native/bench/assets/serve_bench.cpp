// Per embedded file: serving a request and a bare lookup against the raw Brotli decode of the
// same stored stream. Serving should cost at most 1.2x the raw decode; each benchmark reports
// its time per iteration relative to the raw decode measured just before it as "vsRawDecode".
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <chrono>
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

// Nanoseconds of one raw decode, averaged over enough runs to be stable.
double rawDecodeNanoseconds(const trellis::StoredFile& file) {
  std::vector<std::uint8_t> out(file.expandedSize);
  constexpr int kRuns = 5000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) rawDecode(file, out);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRuns;
}

void reportRatio(benchmark::State& state, const trellis::StoredFile& file, double elapsedNs) {
  const double perIteration = elapsedNs / static_cast<double>(state.iterations());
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
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(trellis::lookup(vireon::embeddedAssets(), key));
  reportRatio(
      state, file,
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
}

void BM_Serve(benchmark::State& state, std::string key) {
  const auto& file = stored(key);
  const std::string url = trellis::httpLocalOrigin(false) + key;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(trellis::serveLocalRequest(
        vireon::embeddedAssets(), trellis::httpLocalOrigin(false), url, "https://vireon.io"));
  }
  reportRatio(
      state, file,
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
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
