// The product's own front-end folder: the bytes as the checkout holds them (git must not have
// converted line ends) and as they are embedded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "fixtures.hpp"
#include "policy_digest.hpp"
#include "trellis/local_origin.hpp"
#include "vireon/embedded_assets.hpp"
#include "vireon/service.hpp"

namespace {

// Binary mode keeps carriage returns as they are on disk on every platform. A file that cannot be
// opened gives an empty string, which hasLineEnds() rejects for all three kinds.
std::string checkedOut(std::string_view relative) {
  std::ifstream in(std::filesystem::path(VIREON_SOURCE_DIR) / "src" / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing key also gives an empty string. The line-end test cannot pass by comparing two empty
// strings, because the checked-out side has to satisfy hasLineEnds() as well.
std::string embedded(std::string_view key) {
  const auto bytes = trellis::lookup(vireon::embeddedAssets(), key);
  return bytes ? fixture::text(*bytes) : std::string();
}

enum class LineEnds { Lf, CrLf, NoneAtAll };

bool hasLineEnds(std::string_view text, LineEnds kind) {
  const std::size_t newlines = std::count(text.begin(), text.end(), '\n');
  const std::size_t carriageReturns = std::count(text.begin(), text.end(), '\r');
  const std::size_t pairs = [&] {
    std::size_t n = 0;
    // The search resumes two characters on, behind the pair just counted.
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2)) {
      ++n;
    }
    return n;
  }();
  switch (kind) {
    case LineEnds::Lf:
      return newlines > 0 && carriageReturns == 0 && text.ends_with('\n');
    // Equal counts of pairs, newlines and carriage returns leave no room for a lone one of either.
    // "a\r\nb\n" has two newlines but one pair, so it fails.
    case LineEnds::CrLf:
      return newlines > 0 && pairs == newlines && carriageReturns == newlines &&
             text.ends_with("\r\n");
    // For a file that is one line without an end; the check for emptiness keeps a missing file
    // from passing.
    case LineEnds::NoneAtAll:
      return !text.empty() && newlines == 0 && carriageReturns == 0;
  }
  return false;
}

TEST(FrontEnd, FilesKeepTheirLineEnds) {
  const struct {
    std::string_view path;
    LineEnds ends;
  } files[] = {{"index.html", LineEnds::Lf},
               {"main.js", LineEnds::CrLf},
               {"styles.css", LineEnds::CrLf},
               {"assets/trellis.svg", LineEnds::CrLf},
               {"assets/javascript.svg", LineEnds::NoneAtAll}};
  for (const auto& file : files) {
    const std::string bytes = checkedOut(file.path);
    EXPECT_TRUE(hasLineEnds(bytes, file.ends)) << file.path;
    // Keys in the table are the relative paths with a leading slash, so "main.js" is looked up as
    // "/main.js".
    EXPECT_EQ(embedded("/" + std::string(file.path)), bytes) << file.path;
  }
}

TEST(FrontEnd, TheTableHoldsExactlyTheFiveFiles) {
  std::vector<std::string_view> keys;
  for (const auto& file : vireon::embeddedAssets().files.entries) keys.push_back(file.key);
  // Sorting makes the check independent of the table's order. A vector is kept rather than a set,
  // so a key listed twice would still fail.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/assets/javascript.svg", "/assets/trellis.svg",
                                                 "/index.html", "/main.js", "/styles.css"}));
  EXPECT_FALSE(vireon::embeddedAssets().contentSecurityPolicy.has_value());
  EXPECT_TRUE(vireon::embeddedAssets().pageHashes.entries.empty());
}

TEST(FrontEnd, TheSplashPageHandsOverToTheDashboard) {
  const std::string page = checkedOut("index.html");
  // Captures the quoted argument of the call, in either kind of quote and with spaces allowed
  // inside the brackets.
  const std::regex replaceCall(R"re(location\.replace\(\s*["']([^"']*)["']\s*\))re");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(page, match, replaceCall));
  EXPECT_EQ(match[1].str(), vireon::kDashboardUrl);
  // Counts the matches over the whole page: a second redirect, even to the same address, fails.
  EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), replaceCall),
                          std::sregex_iterator()),
            1);

  const auto served = trellis::serveLocalRequest(
      vireon::embeddedAssets(), trellis::httpLocalOrigin(false), "http://trellis.localhost/",
      trellis::windowOrigin(vireon::kDashboardUrl, false));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(fixture::text(served.body), page);
  EXPECT_EQ(served.headers, (std::vector<std::pair<std::string, std::string>>{
                                {"Access-Control-Allow-Origin", "https://vireon.io"},
                                {"Content-Type", "text/html"}}));
}

TEST(FrontEnd, TheGlobalHashIsTheLfFormOfMainJs) {
  const std::string mainJs = checkedOut("main.js");
  const auto& hashes = vireon::embeddedAssets().globalHashes;
  ASSERT_EQ(hashes.size(), 1u);
  // main.js is checked out with CRLF ends, but the recorded hash is that of the text after those
  // pairs are turned into plain newlines.
  EXPECT_EQ(hashes[0].source, expectedHashSource(withoutCarriageReturnLineFeeds(mainJs)));
  // Shows that the two forms really hash differently; if they did not, the line above would prove
  // nothing about line ends.
  EXPECT_NE(hashes[0].source, expectedHashSource(mainJs));
}

TEST(FrontEnd, TheWindowIconIsADrawnPicture) {
  const auto rgba = vireon::defaultWindowIconRgba();
  // A drawn icon: some pixels opaque, and not one flat colour.
  const bool anyOpaque = [&] {
    // Starts at the fourth byte and steps by four, so only the alpha byte of each RGBA pixel is
    // read.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
      if (rgba[i] == 0xff) return true;
    }
    return false;
  }();
  EXPECT_TRUE(anyOpaque);
  EXPECT_NE(std::count(rgba.begin(), rgba.end(), rgba[0]), static_cast<long>(rgba.size()));
}

}  // namespace
