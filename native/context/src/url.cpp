/*
 * Splits an address into its parts and joins them back into text. parseUrl checks the characters,
 * cuts off scheme, fragment and query, and examines host and port only for web addresses. The
 * result is normalised, so text() may differ from the input: scheme and host become lower case, a
 * default port is dropped and a missing web path becomes "/".
 */
#include "url.hpp"

#include <charconv>

#include "trellis/concat.hpp"
#include "trellis/url_chars.hpp"

namespace vireon {
namespace {

using trellis::asciiLower;
using trellis::isAsciiAlpha;
using trellis::isAsciiDigit;

// Printable ASCII other than space, quotes, angle brackets, backslash and the like, which an
// address must carry percent-encoded.
bool isUrlCharacter(char c) {
  // The cast makes the range test independent of whether char is signed; bytes from 0x80 up fail
  // it.
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
         c != '`' && c != '{' && c != '|' && c != '}';
}

trellis::Error invalid(std::string_view text, std::string_view reason) {
  return trellis::Error{trellis::concat({"invalid URL \"", text, "\": ", reason})};
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::string ParsedUrl::text() const {
  std::string out = scheme;
  out += ':';
  if (isWeb()) {
    out.append("//").append(host);
    if (port) out.append(":").append(std::to_string(*port));
  }
  // For other schemes the path still holds any leading "//", so nothing is lost.
  out += path;
  if (query) out.append("?").append(*query);
  if (fragment) out.append("#").append(*fragment);
  return out;
}

trellis::Expected<ParsedUrl> parseUrl(std::string_view text) {
  for (char c : text) {
    if (!isUrlCharacter(c)) {
      return invalid(text, "contains a character that must be percent-encoded");
    }
  }
  ParsedUrl url;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || !trellis::isUrlScheme(text.substr(0, colon))) {
    return invalid(text, "no scheme");
  }
  for (char c : text.substr(0, colon)) url.scheme.push_back(asciiLower(c));
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes first because it may contain "?": "a#b?c" has the fragment "b?c" and no
  // query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (!url.isWeb()) {
    if (rest.empty()) return invalid(text, "nothing after the scheme");
    url.path = std::string(rest);
    return url;
  }

  if (!rest.starts_with("//")) return invalid(text, "expected \"//\" after the scheme");
  rest.remove_prefix(2);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

  // Checked before the port is cut, since "user:pw@host" would otherwise split at the wrong colon.
  if (authority.find('@') != std::string_view::npos) {
    return invalid(text, "credentials are not accepted");
  }
  // Bracketed (IPv6) hosts would be cut at their first ":" below; no address of ours uses one.
  if (authority.find_first_of("[]") != std::string_view::npos) {
    return invalid(text, "bad character in host");
  }
  if (const std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
    const std::string_view digits = authority.substr(portColon + 1);
    authority = authority.substr(0, portColon);
    if (!digits.empty()) {
      unsigned value = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // from_chars stops at the first non-digit, so the end check rejects "80x"; 70000 parses but
      // exceeds 65535.
      if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) {
        return invalid(text, "bad port");
      }
      if (value != defaultPort(url.scheme)) url.port = static_cast<std::uint16_t>(value);
    }
  }
  // Tested after the port is cut, so ":80" fails here too.
  if (authority.empty()) return invalid(text, "empty host");
  // True while the current label has no characters: ".a" and "a..b" fail inside the loop, "a."
  // after it.
  bool labelStart = true;
  for (char c : authority) {
    if (c == '.') {
      if (labelStart) return invalid(text, "empty label in host");
      labelStart = true;
    } else if (isAsciiAlpha(c) || isAsciiDigit(c) || c == '-') {
      labelStart = false;
    } else {
      return invalid(text, "bad character in host");
    }
    url.host.push_back(asciiLower(c));
  }
  if (labelStart) return invalid(text, "empty label in host");
  return url;
}

}  // namespace vireon
