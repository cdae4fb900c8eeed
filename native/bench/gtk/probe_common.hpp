// What both start-up probes report: one line "loaded <resident KiB>" on standard output when the
// first local page has finished loading, then they end.
#pragma once

namespace trellis::gtk::bench {

// Resident memory of this process (the UI process only), in KiB.
long residentKib();
[[noreturn]] void reportLoadedAndExit();

}  // namespace trellis::gtk::bench
