/*
 * Turns the runtime's codes for failed loads and ended processes into a reason the live controller
 * can act on and a line of English for the failure page. LiveView calls loadFailureOf when a
 * navigation completes, and an empty result makes it report the page as committed instead of
 * failed. processFailureText supplies the text when the page's process or the browser process has
 * ended. Both work from their arguments and a constant table, so they keep no state between calls.
 */
#include "load_failures.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "trellis/concat.hpp"

namespace trellis::win32 {
namespace {

// One row of the table that loadFailureOf searches by status. The text points at a string literal,
// which lives as long as the program, so a row owns nothing.
struct ErrorEntry {
  wv::WebErrorStatus status;
  LoadFailureReason reason;
  std::string_view text;
};

// Every status the runtime documents. Aborted loads are not the service failing: the runtime
// reports a page's window.stop(), a link to another program and a link that became a download
// that way. A pending login prompt is the engine's own dialog, not a failure either.
constexpr std::array kErrors{
    ErrorEntry{wv::kWebErrorUnknown, LoadFailureReason::Other, "Unknown error"},
    ErrorEntry{wv::kWebErrorCertificateCommonNameIsIncorrect,
               LoadFailureReason::CertificateRejected,
               "The certificate was issued for another host"},
    ErrorEntry{wv::kWebErrorCertificateExpired, LoadFailureReason::CertificateRejected,
               "The certificate has expired"},
    ErrorEntry{wv::kWebErrorClientCertificateContainsErrors, LoadFailureReason::CertificateRejected,
               "The client certificate has errors"},
    ErrorEntry{wv::kWebErrorCertificateRevoked, LoadFailureReason::CertificateRejected,
               "The certificate has been revoked"},
    ErrorEntry{wv::kWebErrorCertificateIsInvalid, LoadFailureReason::CertificateRejected,
               "The certificate is not valid"},
    ErrorEntry{wv::kWebErrorServerUnreachable, LoadFailureReason::ConnectionRefused,
               "The server is unreachable"},
    ErrorEntry{wv::kWebErrorTimeout, LoadFailureReason::TimedOut, "The connection timed out"},
    ErrorEntry{wv::kWebErrorHttpInvalidServerResponse, LoadFailureReason::Other,
               "The server's response was not valid"},
    ErrorEntry{wv::kWebErrorConnectionAborted, LoadFailureReason::Cancelled,
               "The connection was aborted"},
    ErrorEntry{wv::kWebErrorConnectionReset, LoadFailureReason::ConnectionReset,
               "The connection was reset"},
    ErrorEntry{wv::kWebErrorDisconnected, LoadFailureReason::NoNetwork,
               "The Internet connection was lost"},
    ErrorEntry{wv::kWebErrorCannotConnect, LoadFailureReason::ConnectionRefused,
               "The connection could not be established"},
    ErrorEntry{wv::kWebErrorHostNameNotResolved, LoadFailureReason::NameNotResolved,
               "The host name could not be resolved"},
    ErrorEntry{wv::kWebErrorOperationCanceled, LoadFailureReason::Cancelled,
               "The navigation was cancelled"},
    ErrorEntry{wv::kWebErrorRedirectFailed, LoadFailureReason::Other, "A redirect failed"},
    ErrorEntry{wv::kWebErrorUnexpectedError, LoadFailureReason::Other, "Unexpected error"},
    ErrorEntry{wv::kWebErrorValidAuthenticationCredentialsRequired, LoadFailureReason::Cancelled,
               "The server asks for a login"},
    ErrorEntry{wv::kWebErrorValidProxyAuthenticationRequired, LoadFailureReason::Cancelled,
               "The proxy asks for a login"},
};

}  // namespace

std::optional<LoadFailure> loadFailureOf(bool success, wv::WebErrorStatus status, int httpStatus) {
  // An HTTP status above 0 means a server answered, so a navigation reported as unsuccessful with
  // status 404 still returns nothing here and the service's own error page stays up. With success
  // false and status 0 the table decides.
  if (success || httpStatus > 0) return std::nullopt;
  // The number goes into both results below, so that the line can be traced back to the runtime's
  // status even where several statuses share one reason.
  const std::string code =
      concat({"web error status ", std::to_string(static_cast<std::int32_t>(status))});
  // The first matching row wins, so a status must have one row; the order of the rows does not
  // matter otherwise.
  const auto entry = std::find_if(kErrors.begin(), kErrors.end(),
                                  [status](const ErrorEntry& e) { return e.status == status; });
  // A status newer than this table: still a failure, named by its number.
  if (entry == kErrors.end())
    return LoadFailure{LoadFailureReason::Other, concat({"Error (", code, ")"})};
  // A timeout gives TimedOut and "The connection timed out (web error status N)", N being the
  // status as a decimal number.
  return LoadFailure{entry->reason, concat({entry->text, " (", code, ")"})};
}

std::string processFailureText(wv::ProcessFailedKind kind, wv::ProcessFailedReason reason) {
  // Decided before the reason is looked at: LiveView::browserExited passes a fixed reason that
  // says nothing about the actual end.
  if (kind == wv::kBrowserProcessExited) return "The web runtime's browser process ended.";
  switch (reason) {
    case wv::kProcessFailedCrashed:
      return "The web process crashed.";
    case wv::kProcessFailedOutOfMemory:
      return "The web process ran out of memory.";
    case wv::kProcessFailedTerminated:
      return "The web process was terminated.";
    // Also taken when the runtime lacks the newer event arguments, as LiveView::processFailed then
    // passes on its initial kProcessFailedUnexpected.
    default:
      return "The web process ended unexpectedly.";
  }
}

}  // namespace trellis::win32
