/*
 * Checks the failure page's HTML by searching the finished text, without a browser. Two tables go
 * through the four failure kinds, once for the service's own page and once for another site's,
 * which is told apart only by a non-empty back address. The remaining tests feed hostile text into
 * the fields and decode the embedded icon back to its bytes. Expected texts are passed through
 * escapeHtml() before the search, because the page holds them in that form.
 */
#include "trellis/live/failure_page.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <vector>

#include "trellis/base64.hpp"

namespace trellis {
namespace {

// Any bytes stand for the PNG: the page only carries them.
const std::array<std::uint8_t, 9> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0xff};

// The default empty backUrl makes this the service's own page. The retry address has an "&" in it,
// so its escaping is seen in the attribute.
FailurePage pageOf(FailureKind kind, std::string_view reason, std::string_view backUrl = "") {
  return {"Product",        kPng, kind, reason, "https://service.example/a?b=1&c=2", backUrl,
          kEnglishLiveTexts};
}

// For the service's own page, Offline and Unreachable promise to reconnect, while NotSecure and
// Crashed have advice of their own.
TEST(FailurePage, SaysWhatWentWrongWithRetryAndTheReason) {
  const struct {
    FailureKind kind;
    std::string_view sentence;
    std::string_view advice;
  } cases[] = {
      {FailureKind::Offline, kEnglishLiveTexts.offline, kEnglishLiveTexts.reconnecting},
      {FailureKind::Unreachable, kEnglishLiveTexts.unreachable, kEnglishLiveTexts.reconnecting},
      {FailureKind::NotSecure, kEnglishLiveTexts.notSecure, kEnglishLiveTexts.notSecureAdvice},
      {FailureKind::Crashed, kEnglishLiveTexts.crashed, kEnglishLiveTexts.crashedAdvice},
  };
  for (const auto& [kind, sentence, advice] : cases) {
    SCOPED_TRACE(sentence);
    const std::string html = failurePageHtml(pageOf(kind, "Connection refused"));
    EXPECT_NE(html.find("<h1>" + escapeHtml(sentence) + "</h1>"), std::string::npos);
    EXPECT_NE(html.find(escapeHtml(advice)), std::string::npos);
    EXPECT_NE(html.find(">Retry</button>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"reason\">Connection refused</p>"), std::string::npos);
    EXPECT_NE(html.find("<title>Product</title>"), std::string::npos);
    EXPECT_NE(html.find("<html lang=\"en\""), std::string::npos);
    EXPECT_NE(html.find("data-retry=\"https://service.example/a?b=1&amp;c=2\""), std::string::npos);
    EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);
    // Both the address and the button must be absent, as the script connects one to the other.
    EXPECT_EQ(html.find("data-back"), std::string::npos);
    EXPECT_EQ(html.find("id=\"back\""), std::string::npos);
  }
}

// Only Unreachable changes its sentence for another site; Offline changes just its advice, and
// NotSecure and Crashed change neither.
TEST(FailurePage, AnotherSitesPageSaysSoAndOffersTheWayBack) {
  const struct {
    FailureKind kind;
    std::string_view sentence;
    std::string_view advice;
  } cases[] = {
      {FailureKind::Offline, kEnglishLiveTexts.offline, kEnglishLiveTexts.notRetried},
      {FailureKind::Unreachable, kEnglishLiveTexts.pageUnreachable, kEnglishLiveTexts.notRetried},
      {FailureKind::NotSecure, kEnglishLiveTexts.notSecure, kEnglishLiveTexts.notSecureAdvice},
      {FailureKind::Crashed, kEnglishLiveTexts.crashed, kEnglishLiveTexts.crashedAdvice},
  };
  for (const auto& [kind, sentence, advice] : cases) {
    SCOPED_TRACE(sentence);
    const std::string html =
        failurePageHtml(pageOf(kind, "refused", "https://service.example/d?x=1&y=\"2\""));
    EXPECT_NE(html.find("<h1>" + escapeHtml(sentence) + "</h1>"), std::string::npos);
    EXPECT_NE(html.find(escapeHtml(advice)), std::string::npos);
    // The page must not promise a retry that the controller does not make for another site.
    EXPECT_EQ(html.find(escapeHtml(kEnglishLiveTexts.reconnecting)), std::string::npos);
    EXPECT_NE(html.find("data-back=\"https://service.example/d?x=1&amp;y=&quot;2&quot;\""),
              std::string::npos);
    EXPECT_NE(html.find("<button id=\"back\" type=\"button\">Back to the service</button>"),
              std::string::npos);
    EXPECT_NE(html.find(">Retry</button>"), std::string::npos);
  }
}

// Each field tries to leave its own place: the reason closes its paragraph, and the addresses
// close their attribute with a quote and the tag with ">".
TEST(FailurePage, TheReasonAndNamesCannotAddMarkup) {
  const std::string html =
      failurePageHtml({"<b>P</b>",
                       {},
                       FailureKind::Unreachable,
                       "</p><script>alert(1)</script><img src=x onerror='a()'> \"q\" & \xff",
                       "https://x.example/\"><script>alert(2)</script>",
                       "https://y.example/\"><script>alert(3)</script>",
                       kEnglishLiveTexts});
  // The page's own script has a line break after its tag, so this text could only come from one of
  // the fields.
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("data-retry=\"https://x.example/&quot;&gt;&lt;script&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("data-back=\"https://y.example/&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // The stray byte 0xff appears as the three bytes of U+FFFD, since escaping also repairs the
  // encoding.
  EXPECT_NE(html.find("&lt;/p&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x "
                      "onerror=&#39;a()&#39;&gt; &quot;q&quot; &amp; \xEF\xBF\xBD"),
            std::string::npos);
  // The one script of the page is its own.
  const std::regex script("<script");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(html.begin(), html.end(), script), std::sregex_iterator()),
      1);
}

TEST(FailurePage, TheIconIsItsPngInline) {
  const std::string html = failurePageHtml(pageOf(FailureKind::Offline, ""));
  std::smatch match;
  // The match points into html, which therefore has to be a named string that outlives it.
  ASSERT_TRUE(std::regex_search(
      html, match,
      std::regex("<img class=\"icon\" alt=\"\" src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">")));
  // Comparing decoded bytes shows that values such as 0x89 and 0xff, which are not valid text,
  // arrive unchanged.
  EXPECT_EQ(decodeBase64(match[1].str()), std::vector<std::uint8_t>(kPng.begin(), kPng.end()));

  // No picture, no image element.
  const std::string without =
      failurePageHtml({"Product", {}, FailureKind::Offline, "", "", "", kEnglishLiveTexts});
  EXPECT_EQ(without.find("<img"), std::string::npos);
}

}  // namespace
}  // namespace trellis
