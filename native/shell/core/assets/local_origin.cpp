/*
 * Answers a request for a local URL out of an asset table. The URL is cut to its path,
 * percent-decoded and repaired into a name; keys formed from that name are then looked up in turn,
 * and the first hit supplies the body. Name and key stay apart from there on: the name goes into
 * the content type choice and the error text, while the key decides whether the answer is a page
 * and which hashes complete its policy. A miss yields a plain-text 500.
 */
#include "trellis/local_origin.hpp"

#include <optional>

#include "content_type.hpp"
#include "trellis/utf8.hpp"

namespace trellis {
namespace {

std::string_view rawPath(std::string_view localOrigin, std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (!url.starts_with(localOrigin)) return {};
  const std::string_view rest = url.substr(localOrigin.size());
  // "http://trellis.localhostevil/x" shares the prefix but is another host.
  return rest.empty() || rest.front() == '/' ? rest : std::string_view{};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An escape needs two hex digits after the '%', so "main.js%" and "50%zz" pass through
    // unchanged.
    if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 &&
        hexValue(path[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2])));
      // Skipping the digits keeps this a single pass: "%252E" gives "%2E", not ".".
      i += 2;
    } else {
      bytes.push_back(path[i]);
    }
  }
  return bytes;
}

std::string requestedName(std::string_view localOrigin, std::string_view url) {
  std::string_view path = rawPath(localOrigin, url);
  // Runs once and before decoding: "/docs/" becomes "/docs", while a final "%2F" survives as a
  // slash in the name.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = toUtf8Lossy(percentDecode(path));
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

// "/" + the candidate's segments: empty and "." segments go, ".." stays (keys never hold one,
// so it can only miss).
std::string keyOf(std::string_view candidate) {
  std::string key;
  while (true) {
    const std::size_t end = std::min(candidate.find_first_of("/\\"), candidate.size());
    const std::string_view segment = candidate.substr(0, end);
    if (!segment.empty() && segment != ".") key.append("/").append(segment);
    if (end == candidate.size()) break;
    candidate.remove_prefix(end + 1);
  }
  return key.empty() ? "/" : key;
}

// The key is the one that matched, which can differ from the requested name: "about" may be
// answered by "/about.html".
struct Hit {
  std::string key;
  std::vector<std::uint8_t> body;
};

std::optional<Hit> findFirstCandidate(const AssetTable& table, const std::string& name) {
  // Formed one at a time: nearly every request hits its first candidate.
  for (std::string_view suffix : {"", ".html", "/index.html"}) {
    std::string key = keyOf(name + std::string(suffix));
    if (auto body = lookup(table, key)) return Hit{std::move(key), std::move(*body)};
  }
  // Unknown names end here too, so "/no/such/file" still gets a body when the table has an index
  // page.
  std::string key = "/index.html";
  if (auto body = lookup(table, key)) return Hit{std::move(key), std::move(*body)};
  return std::nullopt;
}

// Pages are delivered as valid UTF-8 whatever the folder held.
void makeValidUtf8(std::vector<std::uint8_t>& body) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (isValidUtf8(text)) return;
  const std::string repaired = toUtf8Lossy(text);
  body.assign(repaired.begin(), repaired.end());
}

}  // namespace

std::string httpLocalOrigin(bool useHttpsScheme) {
  return std::string(useHttpsScheme ? "https://" : "http://") + std::string(kLocalLabel) +
         ".localhost";
}

LocalResponse serveLocalRequest(const AssetTable& table, std::string_view localOrigin,
                                std::string_view url, std::string_view windowOrigin) {
  const std::string name = requestedName(localOrigin, url);
  std::optional<Hit> hit = findFirstCandidate(table, name);
  LocalResponse response{hit ? 200 : 500, {}, {}};
  // Built in place: this runs for every request and costs next to the decode itself.
  response.headers.reserve(3);
  response.headers.emplace_back("Access-Control-Allow-Origin", windowOrigin);
  if (!hit) {
    response.headers.emplace_back("Content-Type", "text/plain");
    const std::string message = "asset not found: " + name;
    response.body.assign(message.begin(), message.end());
    return response;
  }

  const bool isPage = hit->key.ends_with(".html");
  // Repair comes before the type is chosen, so that sniffing sees the bytes actually sent; the
  // body is moved out only after that.
  if (isPage) makeValidUtf8(hit->body);
  response.headers.emplace_back("Content-Type", contentTypeFor(name, hit->body));
  response.body = std::move(hit->body);
  if (table.contentSecurityPolicy) {
    const std::string_view policy = *table.contentSecurityPolicy;
    response.headers.emplace_back(
        "Content-Security-Policy",
        isPage ? completePolicy(policy, policyHashes(table, hit->key)) : std::string(policy));
  }
  return response;
}

}  // namespace trellis
