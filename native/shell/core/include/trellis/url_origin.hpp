// The origin of a URL (scheme, host, port) as pages are told apart by: scheme and host compared
// case-insensitively, a default port the same as none.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trellis {

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 literals keep their brackets
  std::string port;    // digits without leading zeros; empty for the scheme's default or none

  bool operator==(const UrlOrigin&) const = default;
};

// Nothing for URLs without a host-based origin (data:, about:blank, mailto:, malformed text).
std::optional<UrlOrigin> originOf(std::string_view url);

// Whether two URLs are the same text or share a host-based origin; the text comparison comes
// first, the usual case, so it costs no parsing.
bool sameOrigin(std::string_view a, std::string_view b);

// Whether `pageUrl` has one of the `localOrigins`.
bool hasOriginIn(std::string_view pageUrl, std::span<const UrlOrigin> localOrigins);

}  // namespace trellis
