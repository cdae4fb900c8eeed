#include "trellis/live/failure_page.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <vector>

#include "bridge/base64.hpp"

namespace trellis {
namespace {

const std::array<std::uint8_t, 2 * 1 * 4> kTwoPixels{255, 0, 0, 255, 0, 0, 255, 128};

FailurePage pageOf(FailureKind kind, std::string_view reason) {
  return {"Product", {2, 1, kTwoPixels}, kind, reason, kEnglishLiveTexts};
}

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
    EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);
  }
}

TEST(FailurePage, TheReasonAndNamesCannotAddMarkup) {
  const std::string html =
      failurePageHtml({"<b>P</b>",
                       {},
                       FailureKind::Unreachable,
                       "</p><script>alert(1)</script><img src=x onerror='a()'> \"q\" & \xff",
                       kEnglishLiveTexts});
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("&lt;/p&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x "
                      "onerror=&#39;a()&#39;&gt; &quot;q&quot; &amp; \xEF\xBF\xBD"),
            std::string::npos);
  // The one script of the page is its own.
  const std::regex script("<script");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(html.begin(), html.end(), script), std::sregex_iterator()),
      1);
}

TEST(FailurePage, RetryGoesToTheGivenAddressOnlyWhenOneIsGiven) {
  const std::string inPlace = failurePageHtml(pageOf(FailureKind::Offline, ""));
  EXPECT_EQ(inPlace.find("data-retry"), std::string::npos);

  FailurePage elsewhere = pageOf(FailureKind::Offline, "");
  elsewhere.retryAddress = "https://service.example/a?b=1&c=\"><script>x()</script>";
  const std::string html = failurePageHtml(elsewhere);
  EXPECT_NE(html.find("<html lang=\"en\" data-failure=\"offline\" data-retry=\""
                      "https://service.example/a?b=1&amp;c=&quot;&gt;&lt;script&gt;x()&lt;/"
                      "script&gt;\">"),
            std::string::npos);
  EXPECT_EQ(html.find("<script>x()"), std::string::npos);
}

TEST(FailurePage, TheIconIsAnInlineBmpOfItsPixels) {
  const std::string html = failurePageHtml(pageOf(FailureKind::Offline, ""));
  const std::smatch match = [&] {
    std::smatch m;
    std::regex_search(html, m, std::regex("src=\"data:image/bmp;base64,([A-Za-z0-9+/=]+)\""));
    return m;
  }();
  ASSERT_FALSE(match.empty());
  const auto bmp = decodeBase64(match[1].str());
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->size(), 14u + 108u + 8u);
  EXPECT_EQ((*bmp)[0], 'B');
  EXPECT_EQ((*bmp)[1], 'M');
  // One row of two pixels, stored BGRA.
  const std::vector<std::uint8_t> pixels(bmp->end() - 8, bmp->end());
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 128}));

  // An icon whose pixels do not match its size is left out rather than read past.
  const std::string without =
      failurePageHtml({"Product", {4, 4, kTwoPixels}, FailureKind::Offline, "", kEnglishLiveTexts});
  EXPECT_EQ(without.find("<img"), std::string::npos);
}

TEST(FailurePage, Base64EncodingRoundTrips) {
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::string encoded = encodeBase64(bytes);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(decodeBase64(encoded), bytes) << encoded;
  }
  EXPECT_EQ(encodeBase64(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

}  // namespace
}  // namespace trellis
