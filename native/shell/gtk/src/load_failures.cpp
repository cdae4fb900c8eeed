#include "load_failures.hpp"

#include <utility>

namespace trellis::gtk {

LoadFailureReason reasonOf(const GError* error) {
  if (error->domain == WEBKIT_POLICY_ERROR) {
    // The answer is being saved as a file, or a decision of ours (a link handed to the system
    // opener, a refused new window or navigation) stopped the load: neither is the service
    // failing. A port the engine never connects to is a failure like any other.
    switch (error->code) {
      case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
      case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
        return LoadFailureReason::BecameDownload;
      case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
        return LoadFailureReason::PortBlocked;
      default:
        return LoadFailureReason::Cancelled;
    }
  }
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return LoadFailureReason::Cancelled;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureReason::NameNotResolved;
  if (error->domain == G_TLS_ERROR) return LoadFailureReason::CertificateRejected;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailureReason::ConnectionRefused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailureReason::TimedOut;
      case G_IO_ERROR_CONNECTION_CLOSED:  // the same code as G_IO_ERROR_BROKEN_PIPE
        return LoadFailureReason::ConnectionReset;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return LoadFailureReason::NoNetwork;
      default:
        break;
    }
  }
  return LoadFailureReason::Other;
}

std::string certificateProblems(GTlsCertificateFlags errors) {
  const std::pair<GTlsCertificateFlags, std::string_view> names[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "issuer not trusted"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "issued for another host"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "invalid"},
  };
  std::string out = "TLS certificate rejected:";
  for (const auto& [flag, name] : names) {
    if (errors & flag) out.append(" ").append(name).append(";");
  }
  if (out.back() == ';') out.pop_back();
  return out;
}

std::string_view terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "The web process crashed.";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "The web process exceeded its memory limit.";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "The web process was terminated.";
}

}  // namespace trellis::gtk
