// What the runtime reports about failed loads and dead processes, in the shell core's terms and
// with the technical line the failure page prints under its sentence.
#pragma once

#include <optional>
#include <string>

#include "trellis/live/load_failure.hpp"
#include "webview_abi.hpp"

namespace trellis::win32 {

struct LoadFailure {
  LoadFailureReason reason;
  std::string technicalReason;
};

// How a main-frame navigation ended: nothing when the service answered, an HTTP error page of
// its own included (`httpStatus` is 0 when no answer came); otherwise why it did not.
std::optional<LoadFailure> loadFailureOf(bool success, wv::WebErrorStatus status, int httpStatus);

// The technical line for a process whose end took the page with it: the page's own, or the
// runtime's browser process (whose reason the runtime does not report reliably).
std::string processFailureText(wv::ProcessFailedKind kind, wv::ProcessFailedReason reason);

}  // namespace trellis::win32
