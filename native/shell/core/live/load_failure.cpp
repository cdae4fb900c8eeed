/*
 * Turns the reason a load failed into the kind of failure page to show, or none, and tells which
 * kinds a timer may retry.
 */
#include "trellis/live/load_failure.hpp"

namespace trellis {

std::optional<FailureKind> failurePageFor(LoadFailureReason reason, std::string_view failedUrl,
                                          std::span<const UrlOrigin> localOrigins) {
  if (reason == LoadFailureReason::Cancelled || reason == LoadFailureReason::BecameDownload) {
    return std::nullopt;
  }
  // Comes before the reasons, so a local address gets no page even without a network.
  if (hasOriginIn(failedUrl, localOrigins)) return std::nullopt;
  switch (reason) {
    case LoadFailureReason::NoNetwork:
      return FailureKind::Offline;
    case LoadFailureReason::CertificateRejected:
      return FailureKind::NotSecure;
    // Timeouts, refused connections and blocked ports all end here.
    default:
      return FailureKind::Unreachable;
  }
}

bool retriesByItself(FailureKind kind) {
  return kind == FailureKind::Offline || kind == FailureKind::Unreachable;
}

}  // namespace trellis
