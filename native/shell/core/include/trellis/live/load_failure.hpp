// Which failed loads get the failure page, and what it says about them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "trellis/url_origin.hpp"

namespace trellis {

// Why a main-frame load failed, in terms every engine can map its own errors to.
enum class LoadFailureReason {
  NoNetwork,            // the system has no network connection
  NameNotResolved,      // the host name does not resolve
  ConnectionRefused,    // nothing listens
  ConnectionReset,      // closed or reset half-way
  TimedOut,             // no answer in time
  CertificateRejected,  // TLS failed: untrusted, expired, wrong host, broken handshake
  PortBlocked,          // the engine refuses to connect to that port at all
  Cancelled,            // another navigation or the user stopped it
  BecameDownload,       // the answer is saved as a file instead of shown
  Other,                // any other network failure
};

// What the user is told.
enum class FailureKind {
  Offline,      // no network at all
  Unreachable,  // the network is there but the service does not answer
  NotSecure,    // the connection cannot be trusted; never proceeds
  Crashed,      // the page's process died again soon after a reload
};

// The failure page for a failed main-frame load of `failedUrl`, or nothing when the failure is
// not one: a cancelled load, a download, or a load from one of the `localOrigins` (whose answers
// are the serving table's, a 404 included).
std::optional<FailureKind> failurePageFor(LoadFailureReason reason, std::string_view failedUrl,
                                          std::span<const UrlOrigin> localOrigins);

// Whether the page for `kind` reconnects by itself (a certificate problem does not go away
// by trying again every few seconds, and a crash must not loop).
bool retriesByItself(FailureKind kind);

}  // namespace trellis
