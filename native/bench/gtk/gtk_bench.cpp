// The GTK backend measured in one run:
//  - a greet round trip from a local page through the bridge (page API, key check, policy, the
//    command registry, the reply channel), and the same call posted straight to the channel, which
//    shows the page API's share. The comparison with a bare program is roundtrip_compare's: a
//    bare handler in this process would share its main loop with the shell's window and measure
//    neither fairly;
//  - process start to the first local page loaded, and the UI process's resident memory then,
//    against a bare GTK + WebKitGTK program showing the same page, each its own process.
// Ends with the ratios. Run it on a display: tests/with-display trellis_gtk_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "gobject_ptr.hpp"
#include "product_session.hpp"

extern char** environ;

namespace trellis::gtk::bench {
namespace {

using test::findWebView;
using test::Session;

constexpr int kRoundTripsPerIteration = 200;
Session* gSession = nullptr;

double elapsedMs(WebKitWebView* view, const std::string& body) {
  auto evaluation = std::make_shared<std::pair<bool, double>>(false, -1.0);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<std::pair<bool, double>>> owned(
            static_cast<std::shared_ptr<std::pair<bool, double>>*>(data));
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        (*owned)->first = true;
        if (value) {
          (*owned)->second = jsc_value_to_double(value);
          g_object_unref(value);
        }
      },
      new std::shared_ptr<std::pair<bool, double>>(evaluation));
  gSession->waitUntil([&] { return evaluation->first; }, std::chrono::seconds(60));
  return evaluation->second;
}

std::string timedLoop(const std::string& oneCall) {
  return "const t0 = performance.now(); for (let i = 0; i < " +
         std::to_string(kRoundTripsPerIteration) + "; ++i) { " + oneCall +
         " } return performance.now() - t0;";
}

void roundTrips(benchmark::State& state, WebKitWebView* view, const std::string& body) {
  for (auto _ : state) {
    const double ms = elapsedMs(view, body);
    if (ms < 0) {
      state.SkipWithError("the page did not answer");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
  state.SetItemsProcessed(state.iterations() * kRoundTripsPerIteration);
}

void BM_GreetThroughBridge(benchmark::State& state) {
  roundTrips(state, findWebView("main"),
             "const invoke = window.__TRELLIS__.core.invoke; " +
                 timedLoop("await invoke('greet', { name: 'Ada' });"));
}

// The same call posted straight to the channel with this run's key: the native side's share of
// the round trip, without the page API's promise layers.
void BM_GreetThroughChannelOnly(benchmark::State& state) {
  roundTrips(
      state, findWebView("main"),
      "const channel = window.webkit.messageHandlers.trellis; const key = '" +
          gSession->invocationKey() + "'; " +
          timedLoop(
              "await channel.postMessage(JSON.stringify({ key, cmd: 'greet', payload: { name: "
              "'Ada' } })).then(JSON.parse);"));
}

// Starts `probe`, waits for its "loaded <KiB>" line; the time from spawn to that line.
void startups(benchmark::State& state, const char* probe) {
  double rss = 0;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(probe), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      state.SkipWithError("cannot start the probe");
      break;
    }
    char line[64] = {};
    FILE* reader = fdopen(out[0], "r");
    const bool got = std::fgets(line, sizeof line, reader) != nullptr;
    const auto end = std::chrono::steady_clock::now();
    std::fclose(reader);
    int status = 0;
    waitpid(pid, &status, 0);
    long kib = 0;
    if (!got || std::sscanf(line, "loaded %ld", &kib) != 1) {
      state.SkipWithError("the probe reported no load");
      break;
    }
    rss += static_cast<double>(kib);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["rss_kib"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
}

void BM_StartupTrellis(benchmark::State& state) { startups(state, TRELLIS_PROBE); }
void BM_StartupBare(benchmark::State& state) { startups(state, BARE_PROBE); }

BENCHMARK(BM_GreetThroughBridge)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_GreetThroughChannelOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_StartupTrellis)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_StartupBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Prints as usual and keeps each benchmark's time and memory for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      time[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (auto rss = run.counters.find("rss_kib"); rss != run.counters.end()) {
        memory[run.benchmark_name()] = rss->second.value;
      }
    }
  }
  std::map<std::string, double> time;
  std::map<std::string, double> memory;
};

void printRatio(const char* what, double ours, double bare, double goal) {
  if (ours <= 0 || bare <= 0) {
    std::printf("%-44s not measured\n", what);
    return;
  }
  std::printf("%-44s %.2fx (goal at most %.1fx)\n", what, ours / bare, goal);
}

}  // namespace
}  // namespace trellis::gtk::bench

int main(int argc, char** argv) {
  using namespace trellis::gtk;
  benchmark::Initialize(&argc, argv);
  test::TempFolder data;
  // The probes keep their browsing data here too, never in the real home.
  setenv("XDG_DATA_HOME", (data.path() / "xdg-data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (data.path() / "xdg-cache").c_str(), 1);

  bench::RatioReporter reporter;
  trellis::AppContext context = vireon::test::productContext(
      test::fixtureAssets(), {trellis::WebviewUrl::App{"index.html"}}, data.path() / "shell");
  const int status =
      vireon::test::runProductSession(std::move(context), [&](test::Session& session) {
        bench::gSession = &session;
        if (!session.page("main")) return;
        benchmark::RunSpecifiedBenchmarks(&reporter);
      });
  std::printf("\n");
  bench::printRatio("start to first local page, shell / bare",
                    reporter.time["BM_StartupTrellis/iterations:15/manual_time"],
                    reporter.time["BM_StartupBare/iterations:15/manual_time"], 1.1);
  bench::printRatio("UI-process resident memory, shell / bare",
                    reporter.memory["BM_StartupTrellis/iterations:15/manual_time"],
                    reporter.memory["BM_StartupBare/iterations:15/manual_time"], 1.1);
  benchmark::Shutdown();
  return status;
}
