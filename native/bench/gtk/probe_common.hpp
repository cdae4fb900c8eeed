// What the probes report on standard output, then they end:
//  - started without arguments, one line "loaded <resident KiB>" when the first local page has
//    finished loading;
//  - started with `--round-trips`, one line "round-trip <microseconds>": the mean time of one
//    awaited call from the page over a timed series that follows a warm-up series, measured
//    inside the page so that only the final figure crosses to the native side.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace trellis::gtk::bench {

// Resident memory of this process (the UI process only), in KiB.
long residentKib();
[[noreturn]] void reportLoadedAndExit();

// Whether the probe was asked for round trips rather than its start-up.
bool wantsRoundTrips(int argc, char** argv);

// Times `call`, a JavaScript expression for a function that makes one call and returns its
// promise, in the page shown by `view`, prints the "round-trip" line and ends the process.
void reportRoundTripsAndExit(WebKitWebView* view, const std::string& call);

// Calls `onLoaded` once, when `view` finishes its first load.
void whenLoaded(WebKitWebView* view, void (*onLoaded)(WebKitWebView*));

}  // namespace trellis::gtk::bench
