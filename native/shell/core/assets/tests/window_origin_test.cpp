/*
 * Pins the origin text derived from a window's start URL, and the two local origins a flag chooses
 * between. Web URLs keep their own origin, other schemes with a host become a localhost name, and
 * URLs with no usable origin give the text null.
 */
#include <gtest/gtest.h>

#include "trellis/local_origin.hpp"

namespace {

// Host case is folded, and user info and the default ports 443 and 80 go, while 8080 stays.
TEST(WindowOrigin, FollowsTheStartUrl) {
  const struct {
    std::string_view url;
    bool https;
    std::string_view origin;
  } cases[] = {
      {"https://sample.test/dashboard", false, "https://sample.test"},
      {"https://sample.test/dashboard", true, "https://sample.test"},
      {"http://Example.COM:8080/a?b#c", false, "http://example.com:8080"},
      {"https://user:pw@sample.test:443/x", false, "https://sample.test"},
      {"http://sample.test:80", false, "http://sample.test"},
      {"http://[::1]:3000/", false, "http://[::1]:3000"},
      {"HTTPS://sample.test", false, "https://sample.test"},
      {"data:text/html,<p>hi</p>", false, "null"},
      {"https:///nohost", false, "null"},
      {"about:blank", false, "null"},
      {"not a url", false, "null"},
      {"", false, "null"},
      {"trellis://localhost/index.html", false, "http://trellis.localhost"},
      {"trellis://localhost/index.html", true, "https://trellis.localhost"},
      {"app-x://host", false, "http://app-x.localhost"},
  };
  for (const auto& c : cases) {
    // The flag is printed because two URLs appear twice and differ only in it.
    EXPECT_EQ(trellis::windowOrigin(c.url, c.https), c.origin) << c.url << " " << c.https;
  }
}

TEST(LocalOrigin, UsesTheTrellisLabel) {
  EXPECT_EQ(trellis::httpLocalOrigin(false), "http://trellis.localhost");
  EXPECT_EQ(trellis::httpLocalOrigin(true), "https://trellis.localhost");
}

}  // namespace
