// Any URL and window origin: serving must answer 200 or 500 with the two headers, the window
// origin allowed, and never read outside the table.
#include <cstdlib>
#include <string_view>

#include "fixtures.hpp"
#include "trellis/local_origin.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void serveOne(const trellis::AssetTable& table, std::string_view url, std::string_view origin) {
  const trellis::LocalResponse response =
      trellis::serveLocalRequest(table, "http://trellis.localhost", url, origin);
  check(response.status == 200 || response.status == 500);
  check(response.headers.size() == 2);
  check(response.headers[0].first == "Access-Control-Allow-Origin");
  check(response.headers[0].second == origin);
  check(table.files.entries.empty() || response.status == 200 ||
        trellis::findEntry(table.files, std::string_view("/index.html")) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the window origin, the rest the URL; without a line break, all is URL.
  const std::size_t cut = input.find('\n');
  const std::string_view origin = cut == std::string_view::npos ? "null" : input.substr(0, cut);
  const std::string_view path = cut == std::string_view::npos ? input : input.substr(cut + 1);
  const std::string url = "http://trellis.localhost" + std::string(path);
  for (const trellis::AssetTable* table : {&fixture::siteAssets(), &fixture::noIndexAssets()}) {
    serveOne(*table, url, origin);
    serveOne(*table, path, origin);
  }
  (void)trellis::windowOrigin(input, size % 2 == 0);
  return 0;
}
