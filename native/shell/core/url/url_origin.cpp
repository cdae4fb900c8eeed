/*
 * Extracts the origin (scheme, host, port) of a URL and compares origins. originParts does the
 * parsing and returns views into the text; originOf turns them into an owned, lower-case
 * UrlOrigin, while hasOriginIn compares the views directly. Text without a scheme, a "//" or a
 * host has no origin and so matches no local one.
 */
#include "trellis/url_origin.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "trellis/url_chars.hpp"

namespace trellis {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDefaultPorts{
    {{"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}}};

// `scheme` arrives as written in the URL, so "HTTPS" with "443" has to match too.
bool isDefaultPort(std::string_view scheme, std::string_view port) {
  return std::any_of(kDefaultPorts.begin(), kDefaultPorts.end(), [&](const auto& entry) {
    return sameIgnoringCase(entry.first, scheme) && entry.second == port;
  });
}

// The origin's parts as they stand in the URL (letter case as written), with the port's leading
// zeros and a default port already dropped. Views into `url`: the bridge classifies every call
// with this, so it allocates nothing.
struct OriginParts {
  std::string_view scheme;
  std::string_view host;
  std::string_view port;
};

std::optional<OriginParts> originParts(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  if (!isUrlScheme(scheme)) return std::nullopt;

  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;  // opaque: data:, about:, mailto:
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // The last '@' counts, so in "x@y@host" everything before "host" is user information.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 address contains colons of its own, so the port is sought only after the ']'.
  // The brackets stay part of the host.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t portColon = authority.find(':');
             portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty()) return std::nullopt;
  if (!std::all_of(port.begin(), port.end(), isAsciiDigit)) return std::nullopt;
  while (port.size() > 1 && port[0] == '0') port.remove_prefix(1);
  // Comes after the zeros are dropped, so that "0080" is recognised as 80 for http.
  if (isDefaultPort(scheme, port)) port = {};
  return OriginParts{scheme, host, port};
}

}  // namespace

std::optional<UrlOrigin> originOf(std::string_view url) {
  const std::optional<OriginParts> parts = originParts(url);
  if (!parts) return std::nullopt;
  return UrlOrigin{lowered(parts->scheme), lowered(parts->host), std::string(parts->port)};
}

// Identical texts count as the same even when they have no origin. Otherwise both need one: a
// missing first origin ends the comparison, and a missing second never equals it.
bool sameOrigin(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::optional<UrlOrigin> first = originOf(a);
  return first && first == originOf(b);
}

// Ports are compared as text, so a local origin must hold its port the way originOf writes it: for
// https an entry with "443" would not match, because the page's default port is already empty.
bool hasOriginIn(std::string_view pageUrl, std::span<const UrlOrigin> localOrigins) {
  const std::optional<OriginParts> page = originParts(pageUrl);
  return page && std::any_of(localOrigins.begin(), localOrigins.end(), [&](const UrlOrigin& local) {
           return sameIgnoringCase(page->scheme, local.scheme) &&
                  sameIgnoringCase(page->host, local.host) && page->port == local.port;
         });
}

}  // namespace trellis
