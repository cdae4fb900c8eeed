// Any page URL, and any text taken as a local origin: the origin parse and the page
// classification must agree with each other whatever the text.
//   input: <page URL>, or <local origin URL> "\n" <page URL>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trellis/bridge.hpp"
#include "trellis/url_origin.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isDigits(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool hasUpper(std::string_view text) {
  return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string originText(const trellis::UrlOrigin& origin) {
  std::string text = origin.scheme + "://" + origin.host;
  if (!origin.port.empty()) text += ":" + origin.port;
  return text;
}

void checkPage(std::string_view page) {
  const std::optional<trellis::UrlOrigin> origin = trellis::originOf(page);
  // Letter case never changes an origin, nor whether there is one.
  check(trellis::originOf(upper(page)) == origin);
  if (!origin) {
    const trellis::UrlOrigin local{"trellis", "localhost", ""};
    check(!trellis::hasOriginIn(page, {&local, 1}));
    check(trellis::classifyPage(page, {&local, 1}).kind == trellis::CallOrigin::Kind::Remote);
    return;
  }
  check(!origin->scheme.empty() && !origin->host.empty());
  check(!hasUpper(origin->scheme) && !hasUpper(origin->host));
  check(isDigits(origin->port));
  check(origin->port.empty() || origin->port == "0" || origin->port[0] != '0');
  // The origin written out is a URL of that same origin, and a page is on its own origin.
  check(trellis::originOf(originText(*origin)) == origin);
  check(trellis::hasOriginIn(page, {&*origin, 1}));
  const trellis::CallOrigin call = trellis::classifyPage(page, {&*origin, 1});
  check(call.kind == trellis::CallOrigin::Kind::Local);
  check(call.url.data() == page.data() && call.url.size() == page.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  if (cut == std::string_view::npos) {
    checkPage(input);
    return 0;
  }
  const std::string_view localText = input.substr(0, cut);
  const std::string_view page = input.substr(cut + 1);
  checkPage(localText);
  checkPage(page);
  // Local exactly when the page's origin is the local one.
  if (const std::optional<trellis::UrlOrigin> local = trellis::originOf(localText)) {
    const bool same = trellis::originOf(page) == local;
    check(trellis::hasOriginIn(page, {&*local, 1}) == same);
    check((trellis::classifyPage(page, {&*local, 1}).kind == trellis::CallOrigin::Kind::Local) ==
          same);
  }
  return 0;
}
