/*
 * Measures the memory held once a page has loaded, or the mean time of a call made by that page,
 * prints the result and ends the process. A finished load reaches its callback through whenLoaded,
 * and that callback can start either report. Round trips are timed by a script whose result
 * arrives asynchronously, so the GTK main loop has to be running.
 */
#include "probe_common.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace trellis::gtk::bench {
namespace {

constexpr int kWarmUpCalls = 200;
constexpr int kTimedCalls = 3000;

// _exit skips the stdio flush and output to a pipe is buffered, so without fflush the line would
// be lost.
[[noreturn]] void exitNow(int status) {
  std::fflush(stdout);
  // Straight out: tearing the engine down is not part of what is measured.
  _exit(status);
}

}  // namespace

long residentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // "VmRSS:   123456 kB" gives 123456, as stol skips the blanks and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void reportLoadedAndExit() {
  std::printf("loaded %ld\n", residentKib());
  exitNow(0);
}

bool wantsRoundTrips(int argc, char** argv) {
  return argc > 1 && std::strcmp(argv[1], "--round-trips") == 0;
}

void reportRoundTripsAndExit(WebKitWebView* view, const std::string& call) {
  // Each call is awaited before the next begins. The clock counts milliseconds, so a timed series
  // of 60 ms gives 60 * 1000 / 3000 = 20 microseconds.
  const std::string body = "const call = " + call + ";\n" + "for (let i = 0; i < " +
                           std::to_string(kWarmUpCalls) +
                           "; ++i) await call();\n"
                           "const start = performance.now();\n"
                           "for (let i = 0; i < " +
                           std::to_string(kTimedCalls) +
                           "; ++i) await call();\n"
                           "return (performance.now() - start) * 1000 / " +
                           std::to_string(kTimedCalls) + ";";
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        // Null when the script throws or an awaited promise rejects; no figure is printed then.
        if (!value) {
          std::fprintf(stderr, "round trips failed: %s\n", error ? error->message : "?");
          exitNow(1);
        }
        std::printf("round-trip %.1f\n", jsc_value_to_double(value));
        exitNow(0);
      },
      nullptr);
}

void whenLoaded(WebKitWebView* view, void (*onLoaded)(WebKitWebView*)) {
  // One probe watches one view, so the callback can wait in a plain variable.
  static void (*pending)(WebKitWebView*) = nullptr;
  pending = onLoaded;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED || !pending) return;
                     // Cleared before the call, so that the callback may itself call whenLoaded
                     // for a further load. Earlier handlers stay connected, but the first to run
                     // takes the callback and the rest find null.
                     std::exchange(pending, nullptr)(loaded);
                   }),
                   nullptr);
}

}  // namespace trellis::gtk::bench
