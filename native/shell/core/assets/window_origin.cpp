#include <algorithm>

#include "trellis/local_origin.hpp"

namespace trellis {
namespace {

std::string lowerAscii(std::string_view s) {
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The scheme of an absolute URL, lower case; empty when there is none.
std::string schemeOf(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return {};
  const std::string_view scheme = url.substr(0, colon);
  const bool letterFirst =
      (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
  if (!letterFirst || !std::all_of(scheme.begin(), scheme.end(), isSchemeChar)) return {};
  return lowerAscii(scheme);
}

struct HostPort {
  std::string host;  // lower case, brackets kept for IPv6
  std::string port;  // empty when none is named
};

HostPort authorityOf(std::string_view afterScheme) {
  if (!afterScheme.starts_with("//")) return {};
  std::string_view authority = afterScheme.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const std::size_t bracketEnd = authority.starts_with('[') ? authority.find(']') : 0;
  const std::size_t colon = bracketEnd == std::string_view::npos ? std::string_view::npos
                                                                 : authority.find(':', bracketEnd);
  if (colon == std::string_view::npos) return {lowerAscii(authority), {}};
  return {lowerAscii(authority.substr(0, colon)), std::string(authority.substr(colon + 1))};
}

}  // namespace

std::string windowOrigin(std::string_view startUrl, bool useHttpsScheme) {
  const std::string scheme = schemeOf(startUrl);
  if (scheme.empty() || scheme == "data") return "null";
  HostPort hostPort = authorityOf(startUrl.substr(scheme.size() + 1));
  if (hostPort.host.empty()) return "null";
  if (scheme == "http" || scheme == "https") {
    // A port equal to the scheme's default is not part of the origin the engine reports.
    const bool defaultPort = hostPort.port.empty() || (scheme == "http" && hostPort.port == "80") ||
                             (scheme == "https" && hostPort.port == "443");
    return scheme + "://" + hostPort.host + (defaultPort ? "" : ":" + hostPort.port);
  }
  return (useHttpsScheme ? "https://" : "http://") + scheme + ".localhost";
}

}  // namespace trellis
