/*
 * Drives serveLocalRequest from URL to finished response. One table with an index page shows how
 * URLs map to files and types, and one without it makes misses visible as 500 answers that echo
 * the decoded name. Helpers build the full header list, so an extra, missing or reordered header
 * fails as well.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "trellis/local_origin.hpp"

namespace {

constexpr std::string_view kOrigin = "http://trellis.localhost";
// Differs from the local origin on purpose, so an answer that allowed the wrong one of the two
// would fail.
constexpr std::string_view kWindowOrigin = "https://sample.test";

using Headers = std::vector<std::pair<std::string, std::string>>;

// Two headers are complete for tables without a policy; order counts, since vectors are compared.
Headers expectedHeaders(std::string_view contentType) {
  return {{"Access-Control-Allow-Origin", std::string(kWindowOrigin)},
          {"Content-Type", std::string(contentType)}};
}

// `key` is needed beside the type because many URLs fall back to the index page, and the type
// alone would not tell which page answered.
struct ServeCase {
  std::string url;
  std::string_view contentType;
  std::string_view key;  // the file whose bytes answer
};

TEST(ServeLocalRequest, MapsRequestsToFilesAndTypes) {
  // Where a miss ends in ".js", as with "/assets/../main.js", the requested name still carries
  // that extension, so the expected "text/html" has to come from the bytes of the index page.
  // "/assets/" tries "/assets", "/assets.html" and "/assets/index.html" before it falls back.
  const ServeCase cases[] = {
      // the bare origin, query and fragment
      {"http://trellis.localhost", "text/html", "/index.html"},
      {"http://trellis.localhost/", "text/html", "/index.html"},
      {"http://trellis.localhost/index.html?x=1#top", "text/html", "/index.html"},
      {"http://trellis.localhost/?/main.js", "text/html", "/index.html"},
      {"http://trellis.localhost/main.js#/styles.css", "text/javascript", "/main.js"},
      // one trailing slash, percent-encoding, "+" kept
      {"http://trellis.localhost/main.js/", "text/javascript", "/main.js"},
      {"http://trellis.localhost/%6Dain.js", "text/javascript", "/main.js"},
      {"http://trellis.localhost/%6dain%2Ejs", "text/javascript", "/main.js"},
      {"http://trellis.localhost/a+b.txt", "text/plain", "/a+b.txt"},
      {"http://trellis.localhost/a%2Bb.txt", "text/plain", "/a+b.txt"},
      {"http://trellis.localhost/caf%C3%A9.txt", "text/plain", "/caf\xC3\xA9.txt"},
      // the candidates: name, name.html, name/index.html, index.html
      {"http://trellis.localhost/about", "text/html", "/about.html"},
      {"http://trellis.localhost/docs", "text/html", "/docs/index.html"},
      {"http://trellis.localhost/docs/", "text/html", "/docs/index.html"},
      {"http://trellis.localhost/assets/", "text/html", "/index.html"},
      {"http://trellis.localhost/MAIN.JS", "text/html", "/index.html"},
      {"http://trellis.localhost/no/such/file", "text/html", "/index.html"},
      // key forming: "\" splits, "." and empty segments go, ".." stays and misses
      {"http://trellis.localhost/assets\\logo.svg", "image/svg+xml", "/assets/logo.svg"},
      {"http://trellis.localhost/./assets//logo.svg", "image/svg+xml", "/assets/logo.svg"},
      {"http://trellis.localhost/assets/%2E/logo.svg", "image/svg+xml", "/assets/logo.svg"},
      {"http://trellis.localhost/assets/../main.js", "text/html", "/index.html"},
      {"http://trellis.localhost/%2E%2E/main.js", "text/html", "/index.html"},
      // invalid escapes are copied, invalid UTF-8 becomes U+FFFD: both simply miss
      {"http://trellis.localhost/main%2.js", "text/html", "/index.html"},
      {"http://trellis.localhost/main.js%", "text/html", "/index.html"},
      {"http://trellis.localhost/caf%E9.txt", "text/html", "/index.html"},
      // content types: SVG skips sniffing, signatures beat the extension, unknown is HTML
      {"http://trellis.localhost/assets/logo.svg", "image/svg+xml", "/assets/logo.svg"},
      {"http://trellis.localhost/styles.css", "text/css", "/styles.css"},
      {"http://trellis.localhost/picture.txt", "image/png", "/picture.txt"},
      {"http://trellis.localhost/notes.txt", "text/plain", "/notes.txt"},
      {"http://trellis.localhost/data.weird", "text/html", "/data.weird"},
      // not on the local origin: an empty raw path
      {"http://trellis.localhostevil/main.js", "text/html", "/index.html"},
      {"https://sample.test/main.js", "text/html", "/index.html"},
      {"", "text/html", "/index.html"},
  };
  for (const ServeCase& c : cases) {
    SCOPED_TRACE(c.url);
    const trellis::LocalResponse response =
        trellis::serveLocalRequest(fixture::siteAssets(), kOrigin, c.url, kWindowOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, expectedHeaders(c.contentType));
    // Lookup returns an optional, and an empty one equals no body, so a mistyped key in the table
    // above fails instead of passing. Comparing with the stored bytes also shows that valid pages
    // are not altered by the UTF-8 repair.
    EXPECT_EQ(response.body, trellis::lookup(fixture::siteAssets(), c.key));
  }
}

// FF and FE can begin no sequence and are replaced singly, whereas E2 82 is the valid start of a
// three-byte character and gives one U+FFFD for both bytes. The type stays that of a page.
TEST(ServeLocalRequest, PagesAreSentAsValidUtf8) {
  const auto response = trellis::serveLocalRequest(
      fixture::siteAssets(), kOrigin, "http://trellis.localhost/broken.html", kWindowOrigin);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(fixture::text(response.body),
            "<p>\uFFFD\uFFFD ok \uFFFD</p>\n");  // FF, FE, then the cut-off E2 82
  EXPECT_EQ(response.headers, expectedHeaders("text/html"));
}

// The local origin here has another scheme, so the prefix test has to work from the argument and
// not from a fixed address. The cases cover a direct hit, a fallback to the index page and a 500,
// since the header must be present on failures too.
TEST(ServeLocalRequest, TheWindowOriginIsAllowedOnEveryAnswer) {
  const struct {
    const trellis::AssetTable& table;
    std::string_view url;
    std::string_view windowOrigin;
    int status;
  } cases[] = {
      {fixture::siteAssets(), "trellis://localhost/main.js", "null", 200},
      {fixture::siteAssets(), "trellis://localhost/no/such/file", "https://sample.test", 200},
      {fixture::noIndexAssets(), "trellis://localhost/missing", "http://trellis.localhost", 500},
  };
  for (const auto& c : cases) {
    const auto response =
        trellis::serveLocalRequest(c.table, "trellis://localhost", c.url, c.windowOrigin);
    EXPECT_EQ(response.status, c.status) << c.url;
    ASSERT_FALSE(response.headers.empty()) << c.url;
    // Its position is part of the check: the header is expected first, ahead of the content type.
    EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{
                                       "Access-Control-Allow-Origin", std::string(c.windowOrigin)}))
        << c.url;
  }
}

struct MissCase {
  std::string url;
  std::string name;  // as echoed in the body, after percent-decoding and U+FFFD repair
};

// With no index page to fall back on, the body exposes the name that requestedName produced, which
// makes decoding and repair testable by themselves.
TEST(ServeLocalRequest, WithoutIndexHtmlAMissAnswers500WithTheName) {
  // "//twice" keeps one slash because only the first is removed, and "%zz" stays since z is no hex
  // digit. F0 80 gives two marks because 80 may not follow F0, while F0 9F 98 is a proper but
  // unfinished start and gives one. ED A0 80 would be a surrogate, so its three bytes are replaced
  // separately.
  const MissCase cases[] = {
      {"http://trellis.localhost/", "index.html"},
      {"http://trellis.localhost", "index.html"},
      {"http://trellis.localhost/missing/", "missing"},
      {"http://trellis.localhost//twice", "/twice"},
      {"http://trellis.localhost/a%20b?q", "a b"},
      {"http://trellis.localhost/50%zz+", "50%zz+"},
      // one U+FFFD per maximal invalid subpart
      {"http://trellis.localhost/%E9%80x", "\uFFFDx"},
      {"http://trellis.localhost/%F0%80", "\uFFFD\uFFFD"},
      {"http://trellis.localhost/%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},
      {"http://trellis.localhost/%C0%AF", "\uFFFD\uFFFD"},
      {"http://trellis.localhost/%F4%90%80%80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"http://trellis.localhost/%F0%9F%98", "\uFFFD"},
      {"http://trellis.localhost/%F0%9F%98%80", "\U0001F600"},
  };
  for (const MissCase& c : cases) {
    SCOPED_TRACE(c.url);
    const auto response =
        trellis::serveLocalRequest(fixture::noIndexAssets(), kOrigin, c.url, kWindowOrigin);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headers, expectedHeaders("text/plain"));
    EXPECT_EQ(fixture::text(response.body), "asset not found: " + c.name);
  }
  // The missing index page affects only names that match nothing; a direct hit in the same table
  // is still served.
  const auto hit = trellis::serveLocalRequest(fixture::noIndexAssets(), kOrigin,
                                              "http://trellis.localhost/only.txt", kWindowOrigin);
  EXPECT_EQ(hit.status, 200);
}

}  // namespace
