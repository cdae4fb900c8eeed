// Per-call cost of the bridge on the headless shell with the program's context, the policy
// lookup alone, and building the context.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "headless_product.hpp"
#include "trellis/bridge.hpp"
#include "trellis/url_origin.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"

namespace {

constexpr std::string_view kLocalPage = "trellis://localhost/index.html";

vireon::HeadlessProduct& product() {
  static vireon::HeadlessProduct* started = [] {
    trellis::Expected<vireon::HeadlessProduct> made = vireon::startHeadlessProduct();
    if (!made) {
      std::cerr << made.error().message << '\n';
      std::abort();
    }
    auto* kept = new vireon::HeadlessProduct(std::move(made.value()));
    if (!kept->backend->navigate("main", kLocalPage)) std::abort();
    return kept;
  }();
  return *started;
}

std::vector<trellis::UrlOrigin> localOrigins(vireon::HeadlessProduct& shell) {
  std::vector<trellis::UrlOrigin> local;
  for (const std::string& origin : shell.backend->localOrigins()) {
    if (auto parsed = trellis::originOf(origin)) local.push_back(*parsed);
  }
  return local;
}

// The bridge's own entry as a backend calls it: parse, key check, classification, policy lookup,
// own-command rule and greet's dispatch and reply, without the headless backend's delivery.
void BM_BridgeOnMessageGreet(benchmark::State& state) {
  vireon::HeadlessProduct& shell = product();
  trellis::Bridge& bridge = shell.app.bridge();
  const std::string body = nlohmann::json{
      {"key", shell.app.invocationKey()},
      {"cmd", "greet"},
      {"payload",
       {{"name", "Ana"}}}}.dump();
  const trellis::PageMessage message{"main", "main", kLocalPage, body};
  benchmark::IterationCount replies = 0;
  const trellis::ReplyFn reply = [&replies](const nlohmann::json&) { ++replies; };
  for (auto _ : state) {
    bridge.onMessage(message, reply);
  }
  if (replies != state.iterations()) state.SkipWithError("a call went unanswered");
}
BENCHMARK(BM_BridgeOnMessageGreet)->Repetitions(10)->ReportAggregatesOnly(true);

// The same call as a page posts it: JSON text, the key first as the bridge script writes it,
// parsed first.
void BM_BridgeMessageGreet(benchmark::State& state) {
  vireon::HeadlessProduct& shell = product();
  const std::string body = R"({"key":")" + std::string(shell.app.invocationKey()) +
                           R"(","cmd":"greet","payload":{"name":"Ana"}})";
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell.backend->post("main", body));
  }
}
BENCHMARK(BM_BridgeMessageGreet)->Repetitions(10)->ReportAggregatesOnly(true);

// What any frame can post without the key: 64 MB of a wide array, which the bridge must drop
// without building any of it.
void BM_BridgeMessageUnkeyed64MB(benchmark::State& state) {
  vireon::HeadlessProduct& shell = product();
  std::string body = R"({"key":"x","cmd":"greet","payload":[0)";
  while (body.size() < (std::size_t{64} << 20)) body += ",0";
  body += "]}";
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell.backend->post("main", body));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_BridgeMessageUnkeyed64MB)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_GrantsFor(benchmark::State& state) {
  const trellis::AccessPolicy& policy = product().app.services().context().accessPolicy;
  const trellis::CallOrigin origin{trellis::CallOrigin::Kind::Local, kLocalPage};
  for (auto _ : state) {
    benchmark::DoNotOptimize(policy.grantsFor("plugin:window|title", "main", "main", origin));
  }
}
BENCHMARK(BM_GrantsFor)->Repetitions(10)->ReportAggregatesOnly(true);

// The access check every call pays before dispatch, as the bridge makes it: the page's
// classification (a run of calls from one page) and the policy's grants for its key, for a
// granted call from a local page and a refused one from the dashboard. Compare with
// BM_BridgeMessageGreet, the whole posted message.
void accessCheck(benchmark::State& state, std::string_view page, std::string_view key) {
  vireon::HeadlessProduct& shell = product();
  const trellis::AccessPolicy& policy = shell.app.services().context().accessPolicy;
  trellis::PageClassifier pages(localOrigins(shell));
  for (auto _ : state) {
    const trellis::CallOrigin origin = pages.classify(page);
    benchmark::DoNotOptimize(policy.grantsFor(key, "main", "main", origin));
  }
}

// The same for a page seen for the first time: its URL parsed and compared with the local origins.
void BM_ClassifyNewPage(benchmark::State& state) {
  const std::vector<trellis::UrlOrigin> local = localOrigins(product());
  for (auto _ : state) benchmark::DoNotOptimize(trellis::classifyPage(kLocalPage, local));
}
BENCHMARK(BM_ClassifyNewPage)->Repetitions(10)->ReportAggregatesOnly(true);
void BM_AccessCheckGranted(benchmark::State& state) {
  accessCheck(state, kLocalPage, "plugin:window|title");
}
void BM_AccessCheckRefused(benchmark::State& state) {
  accessCheck(state, "https://vireon.io/dashboard", "greet");
}
BENCHMARK(BM_AccessCheckGranted)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_AccessCheckRefused)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vireon::buildAppContext(vireon::embeddedAssets()));
  }
}
BENCHMARK(BM_BuildAppContext)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
