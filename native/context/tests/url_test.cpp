/*
 * Runs the URL parser over two tables: accepted addresses are compared by their normalised text,
 * refused ones by the complete error message. One longer address is also taken apart field by
 * field.
 */
#include <gtest/gtest.h>

#include "url.hpp"

namespace {

TEST(ParseUrl, AcceptsAndNormalises) {
  // Scheme and host are lower-cased, but the path keeps its case. A port is dropped when it is
  // empty or the scheme's default, so 443 goes from https while 8080 stays. A missing path becomes
  // "/", also in front of a query.
  const std::pair<const char*, const char*> cases[] = {
      {"https://vireon.io/dashboard", "https://vireon.io/dashboard"},
      {"HTTPS://Vireon.IO/Dashboard", "https://vireon.io/Dashboard"},
      {"https://vireon.io", "https://vireon.io/"},
      {"https://vireon.io:443/x", "https://vireon.io/x"},
      {"http://vireon.io:80/x", "http://vireon.io/x"},
      {"http://vireon.io:8080/x", "http://vireon.io:8080/x"},
      {"http://vireon.io:/x", "http://vireon.io/x"},
      {"https://vireon.io/a?b=c#d", "https://vireon.io/a?b=c#d"},
      {"https://vireon.io?q", "https://vireon.io/?q"},
      {"https://127.0.0.1/x", "https://127.0.0.1/x"},
      {"mailto:someone@vireon.io", "mailto:someone@vireon.io"},
      {"trellis://localhost/index.html", "trellis://localhost/index.html"},
  };
  for (const auto& [text, normal] : cases) {
    auto url = vireon::parseUrl(text);
    // Stops before the result is dereferenced if the parser refused the text.
    ASSERT_TRUE(url) << text << ": " << url.error().message;
    EXPECT_EQ(url->text(), normal);
  }
  auto parts = vireon::parseUrl("https://vireon.io:8443/a/b?x=1#top");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "vireon.io");
  // The port is optional, and an absent one would not equal 8443.
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a/b");
  // Query and fragment are held without their leading "?" and "#".
  EXPECT_EQ(parts->query, "x=1");
  EXPECT_EQ(parts->fragment, "top");
  EXPECT_TRUE(parts->isWeb());
}

TEST(ParseUrl, RefusesWhatItWouldHaveToGuess) {
  // Several cases sit just past a limit: 65536 is one more than a 16-bit port can hold, and the
  // dot at the end of "vireon.io." leaves an empty last label. With "user:pw@" the credentials are
  // reported, not a bad port, although a colon follows the first name.
  const std::pair<const char*, const char*> cases[] = {
      {"", "no scheme"},
      {"vireon.io/dashboard", "no scheme"},
      {"://vireon.io", "no scheme"},
      {"1http://vireon.io", "no scheme"},
      {"ht_tp://vireon.io", "no scheme"},
      {"https:vireon.io", "expected \"//\" after the scheme"},
      {"https:/vireon.io", "expected \"//\" after the scheme"},
      {"https://", "empty host"},
      {"https://:443/", "empty host"},
      {"https://vireon..io/", "empty label in host"},
      {"https://.vireon.io/", "empty label in host"},
      {"https://vireon.io./", "empty label in host"},
      {"https://vir_eon.io/", "bad character in host"},
      {"https://[::1]/", "bad character in host"},
      {"https://user:pw@vireon.io/", "credentials are not accepted"},
      {"https://vireon.io:65536/", "bad port"},
      {"https://vireon.io:-1/", "bad port"},
      {"https://vireon.io:8a/", "bad port"},
      {"https://vireon.io/a b", "contains a character that must be percent-encoded"},
      {"https://vireon.io/\xC3\xA9", "contains a character that must be percent-encoded"},
      {"https://vireon.io\\dashboard", "contains a character that must be percent-encoded"},
      {"https://vireon.io/\n", "contains a character that must be percent-encoded"},
      {"mailto:", "nothing after the scheme"},
  };
  for (const auto& [text, reason] : cases) {
    auto url = vireon::parseUrl(text);
    ASSERT_FALSE(url) << text;
    // The message quotes the input unchanged, even a raw newline, and puts the reason last.
    EXPECT_EQ(url.error().message, std::string("invalid URL \"") + text + "\": " + reason);
  }
}

}  // namespace
