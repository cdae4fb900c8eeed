/*
 * Checks which pages count as local, and the origin parsing this rests on. expectAll parses the
 * served origins once, then puts each page both to the free function classifyPage and to a single
 * PageClassifier kept for the whole table, and expects the same kind from both. A page is local
 * when its scheme, host and port equal those of a served origin after parsing. The UrlOrigin tests
 * pin that parsing down directly, together with sameOrigin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trellis/bridge.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {
namespace {

using Kind = CallOrigin::Kind;

struct Case {
  std::string_view page;
  Kind expected;
};

// Returns void because the ASSERT inside needs it. A failed ASSERT leaves only this helper, so the
// calling test goes on after it.
void expectAll(const std::vector<std::string>& origins, std::initializer_list<Case> cases) {
  std::vector<UrlOrigin> local;
  for (const std::string& origin : origins) {
    const std::optional<UrlOrigin> parsed = originOf(origin);
    // A served origin that does not parse would turn expected Local pages into Remote ones, so the
    // run stops here and names it.
    ASSERT_TRUE(parsed) << origin;
    local.push_back(*parsed);
  }
  for (const Case& c : cases) {
    const CallOrigin origin = classifyPage(c.page, local);
    EXPECT_EQ(origin.kind, c.expected) << c.page;
    // The answer carries the page's text as it was given, not a lower-cased or otherwise
    // normalised form.
    EXPECT_EQ(origin.url, c.page);
  }
  // The bridge's classifier keeps the last page's answer: it must never hand it to another page,
  // whichever order pages call in. Each case is asked twice in a row, then all again in reverse.
  PageClassifier pages(local);
  for (const Case& c : cases) {
    for (int time = 0; time < 2; ++time) {
      // The copy dies at the end of each pass, so what the classifier remembers must still compare
      // correctly once the caller's text is gone.
      const std::string copy(c.page);  // the same text at another address
      EXPECT_EQ(pages.classify(copy).kind, c.expected) << c.page;
    }
  }
  // Going backwards gives each page a different predecessor. The first one here repeats the last
  // page of the loop above, so it starts with a remembered answer.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    EXPECT_EQ(pages.classify(c->page).kind, c->expected) << c->page;
    // Compares addresses, not text: even when the answer is remembered, its url must view the
    // string of this call and not that of an earlier one.
    EXPECT_EQ(pages.classify(c->page).url.data(), c->page.data());
  }
}

// Engines that serve the embedded files as http(s)://trellis.localhost.
TEST(ClassifyPage, HttpLocalOriginForms) {
  expectAll({"http://trellis.localhost", "https://trellis.localhost"},
            {
                {"http://trellis.localhost", Kind::Local},
                {"http://trellis.localhost/", Kind::Local},
                {"http://trellis.localhost/index.html?x=1#top", Kind::Local},
                {"https://trellis.localhost/index.html", Kind::Local},
                {"HTTP://Trellis.LocalHost/index.html", Kind::Local},
                {"http://trellis.localhost:80/", Kind::Local},
                {"https://trellis.localhost:443/", Kind::Local},
                {"http://user:pw@trellis.localhost/", Kind::Local},
                {"http://trellis.localhost:8080/", Kind::Remote},
                {"https://trellis.localhost:80/", Kind::Remote},
                {"http://trellis.localhost.sample.test/", Kind::Remote},
                {"http://evil.trellis.localhost/", Kind::Remote},
                {"http://trellis.localhost@sample.test/", Kind::Remote},
                {"http://localhost/", Kind::Remote},
                {"ws://trellis.localhost/", Kind::Remote},
                {"https://sample.test/dashboard", Kind::Remote},
                {"data:text/html,<p>hi</p>", Kind::Remote},
                {"about:blank", Kind::Remote},
                {"", Kind::Remote},
                {"trellis.localhost/index.html", Kind::Remote},
            });
}

// Only the http form is served: the https form of the same host is another origin.
TEST(ClassifyPage, SchemeIsPartOfTheOrigin) {
  expectAll({"http://trellis.localhost"}, {
                                              {"http://trellis.localhost/", Kind::Local},
                                              {"https://trellis.localhost/", Kind::Remote},
                                          });
}

// A second scheme the shell serves from inside the process counts as local too; the .localhost
// host of a scheme it does not serve does not.
TEST(ClassifyPage, LocalhostNamesOfServedSchemesOnly) {
  expectAll({"http://trellis.localhost", "http://asset.localhost"},
            {
                {"http://asset.localhost/a.png", Kind::Local},
                {"http://other.localhost/", Kind::Remote},
            });
}

// Engines that serve a custom scheme.
TEST(ClassifyPage, CustomSchemeOrigin) {
  // A custom scheme has no default port, so :1 makes another origin. Without the two slashes,
  // trellis:localhost/ has no host to compare.
  expectAll({"trellis://localhost"}, {
                                         {"trellis://localhost/index.html", Kind::Local},
                                         {"TRELLIS://LOCALHOST/", Kind::Local},
                                         {"trellis://localhost:1/", Kind::Remote},
                                         {"trellis://other/", Kind::Remote},
                                         {"trellis:localhost/", Kind::Remote},
                                         {"http://trellis.localhost/", Kind::Remote},
                                     });
}

TEST(ClassifyPage, NoLocalOriginMeansEveryPageIsRemote) {
  expectAll({},
            {{"trellis://localhost/", Kind::Remote}, {"http://trellis.localhost/", Kind::Remote}});
}

TEST(UrlOrigin, ParsesSchemeHostAndPort) {
  EXPECT_EQ(originOf("https://[::1]:8443/x"), (UrlOrigin{"https", "[::1]", "8443"}));
  // Leading zeros do not count: 0080 is 80, the http default, and a default port is stored as
  // empty text. That lets origins be compared field by field.
  EXPECT_EQ(originOf("http://Example.COM:0080"), (UrlOrigin{"http", "example.com", ""}));
  EXPECT_EQ(originOf("http://example.com:/"), (UrlOrigin{"http", "example.com", ""}));
  // A backslash ends the host just as a slash does, so evil.com is part of the path here.
  EXPECT_EQ(originOf("http://example.com\\evil.com/"), (UrlOrigin{"http", "example.com", ""}));
  // From here on there is no origin: a port with a letter, an unclosed bracket, an empty host, a
  // scheme starting with a digit, and a URL without slashes after its scheme.
  EXPECT_EQ(originOf("http://a.b:12x/"), std::nullopt);
  EXPECT_EQ(originOf("http://[::1/"), std::nullopt);
  EXPECT_EQ(originOf("http:///path"), std::nullopt);
  EXPECT_EQ(originOf("1http://a/"), std::nullopt);
  EXPECT_EQ(originOf("mailto:a@b.c"), std::nullopt);
}

TEST(UrlOrigin, SameOriginComparesParsedOriginsOrIdenticalText) {
  // Hides the outer Case inside this test. Pages without an origin, such as about:blank, match
  // only when both texts are identical.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {
           Case{"https://vireon.io/a", "https://vireon.io/b?c#d", true},
           Case{"https://vireon.io/a", "HTTPS://Vireon.IO:443/", true},
           Case{"https://vireon.io/a", "http://vireon.io/a", false},
           Case{"https://vireon.io/a", "https://vireon.io:8443/a", false},
           Case{"trellis://localhost/index.html", "https://vireon.io/", false},
           Case{"about:blank", "about:blank", true},
           Case{"about:blank", "data:text/html,x", false},
           Case{"https://vireon.io/", "not a url", false},
       }) {
    EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Asked the other way round as well, since the answer must not depend on the order of the
    // arguments.
    EXPECT_EQ(sameOrigin(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace trellis
