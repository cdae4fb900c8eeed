/*
 * Checks that an app page's path is joined to the local origin with a slash, while external and
 * custom-protocol URLs come back as given. A table drives the common cases, and a Windows-only
 * test adds a path written with backslashes.
 */
#include <gtest/gtest.h>

#include "trellis/start_url.hpp"

namespace {

using trellis::WebviewUrl;

TEST(StartUrl, LocalPagesGoUnderTheOriginAndOtherUrlsStayAsGiven) {
  const struct {
    WebviewUrl url;
    std::string_view localOrigin;
    std::string_view expected;
  } cases[] = {
      {{WebviewUrl::App{"index.html"}}, "trellis://localhost", "trellis://localhost/index.html"},
      {{WebviewUrl::App{"docs/guide/start.html"}},
       "https://trellis.localhost",
       "https://trellis.localhost/docs/guide/start.html"},
      {{WebviewUrl::App{""}}, "http://trellis.localhost", "http://trellis.localhost/"},
      {{WebviewUrl::App{"index.html"}}, "", "/index.html"},
      {{WebviewUrl::External{"https://vireon.io/dashboard"}},
       "trellis://localhost",
       "https://vireon.io/dashboard"},
      {{WebviewUrl::CustomProtocol{"app-x://host/page?q=1"}},
       "trellis://localhost",
       "app-x://host/page?q=1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trellis::startUrl(c.url, c.localOrigin), c.expected) << c.expected;
  }
}

#ifdef _WIN32
TEST(StartUrl, LocalPathsUseForwardSlashesOnWindows) {
  EXPECT_EQ(trellis::startUrl({WebviewUrl::App{"docs\\start.html"}}, "http://trellis.localhost"),
            "http://trellis.localhost/docs/start.html");
}
#endif

}  // namespace
