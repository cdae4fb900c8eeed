/*
 * Follows script hashes from the asset table to the header that is sent. The first tests compare
 * stored hashes with ones computed independently, the next serves a page and a script to see where
 * the hashes end up, and the last feeds completePolicy directly with policies of different shape.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "policy_digest.hpp"
#include "trellis/local_origin.hpp"

namespace {

// Also checks each hash on the way: it must be a script hash, 53 characters long with its quotes.
// Order is kept, so callers compare it too.
std::vector<std::string> sources(const std::vector<trellis::PolicyHash>& hashes) {
  std::vector<std::string> out;
  for (const auto& hash : hashes) {
    EXPECT_EQ(hash.kind, trellis::HashKind::Script);
    EXPECT_EQ(hash.source.size(), 53u);
    out.emplace_back(hash.source);
  }
  return out;
}

TEST(PolicyHashes, ScriptFilesAreHashedInTheirLfForm) {
  const auto stored = trellis::lookup(fixture::siteAssets(), "/main.js");
  ASSERT_TRUE(stored.has_value());
  const std::string bytes = fixture::text(*stored);
  // Without a CR LF in the file both forms would be equal, and the comparisons below could not
  // tell them apart.
  ASSERT_NE(bytes.find("\r\n"), std::string::npos);
  const auto hashes = sources(trellis::policyHashes(fixture::siteAssets(), "/index.html"));
  ASSERT_EQ(hashes.size(), 1u);  // one global hash per .js file, no page hashes without a policy
  EXPECT_EQ(hashes[0], expectedHashSource(withoutCarriageReturnLineFeeds(bytes)));
  EXPECT_NE(hashes[0], expectedHashSource(bytes));
  EXPECT_TRUE(fixture::siteAssets().pageHashes.entries.empty());
  EXPECT_FALSE(fixture::siteAssets().contentSecurityPolicy.has_value());
}

// Global hashes come first, then those of the page in document order. A key without page hashes,
// be it a script or an absent page, still gets the global ones.
TEST(PolicyHashes, WithAPolicyEachInlineScriptOfAPageIsHashed) {
  const std::string global = expectedHashSource("a();\n");
  const std::string first = expectedHashSource("\nlet a = 1;\n");  // CR LF read as LF
  const std::string second = expectedHashSource("b()");            // the external one is not
  EXPECT_EQ(sources(trellis::policyHashes(fixture::cspAssets(), "/index.html")),
            (std::vector<std::string>{global, first, second}));
  EXPECT_EQ(sources(trellis::policyHashes(fixture::cspAssets(), "/main.js")),
            (std::vector<std::string>{global}));
  EXPECT_EQ(sources(trellis::policyHashes(fixture::cspAssets(), "/absent.html")),
            (std::vector<std::string>{global}));
}

TEST(PolicyHashes, AConfiguredPolicyIsSentAndCompletedForPages) {
  const std::string global = expectedHashSource("a();\n");
  const auto page = trellis::serveLocalRequest(fixture::cspAssets(), "http://trellis.localhost",
                                               "http://trellis.localhost/", "null");
  ASSERT_EQ(page.headers.size(), 3u);
  EXPECT_EQ(page.headers[2].first, "Content-Security-Policy");
  // The fixture's policy has no script-src, so one is derived from default-src and placed last.
  // style-src stays unchanged because none of the hashes is of the style kind.
  EXPECT_EQ(page.headers[2].second,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' " + global +
                " " + expectedHashSource("\nlet a = 1;\n") + " " + expectedHashSource("b()"));
  const auto script = trellis::serveLocalRequest(fixture::cspAssets(), "http://trellis.localhost",
                                                 "http://trellis.localhost/main.js", "null");
  ASSERT_EQ(script.headers.size(), 3u);
  // An answer that is not a page carries the policy as configured, with no script-src added.
  EXPECT_EQ(script.headers[2].second, "default-src 'self'; style-src 'self' 'unsafe-inline'");
}

TEST(CompletePolicy, AddsHashesToTheDirectiveThatGovernsThem) {
  // The kinds are interleaved, so the cases also show that each directive picks out its own hashes
  // and keeps their order.
  const trellis::PolicyHash hashes[] = {{trellis::HashKind::Script, "'s1'"},
                                        {trellis::HashKind::Style, "'c1'"},
                                        {trellis::HashKind::Script, "'s2'"}};
  // In turn: both directives present, odd case and stray semicolons, only the default-src
  // fallback, and two policies in which nothing governs scripts or styles. In the second case the
  // style hash is dropped, as neither style-src nor default-src exists to take it.
  const struct {
    std::string_view policy;
    std::string_view completed;
  } cases[] = {
      {"script-src 'self'; style-src 'none'", "script-src 'self' 's1' 's2'; style-src 'none' 'c1'"},
      {"  Script-Src 'self' ;;", "Script-Src 'self' 's1' 's2'"},
      {"default-src 'self' https:",
       "default-src 'self' https:; script-src 'self' https: 's1' 's2'; style-src 'self' https: "
       "'c1'"},
      // no directive restricts scripts or styles: adding one would only forbid more
      {"img-src 'self'", "img-src 'self'"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trellis::completePolicy(c.policy, hashes), c.completed) << c.policy;
  }
}

}  // namespace
