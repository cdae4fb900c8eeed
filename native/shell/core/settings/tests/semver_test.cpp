/*
 * Checks parseSemVer against two tables, one of texts with the value each must give and one of
 * texts with the reason each must be refused for. Error cases compare the full message, so
 * rewording a reason in the parser means changing the table too.
 */
#include <gtest/gtest.h>

#include "trellis/settings.hpp"

namespace {

using trellis::SemVer;

TEST(ParseSemVer, AcceptsValidVersions) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  // Covers the largest 64-bit number, a dash inside a build identifier, and "007", whose leading
  // zeros are allowed in a build part only.
  const Case cases[] = {
      {"1.0.0", {1, 0, 0, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.2.3-alpha.1", {1, 2, 3, {"alpha", "1"}, {}}},
      {"1.2.3-0.3.7", {1, 2, 3, {"0", "3", "7"}, {}}},
      {"1.2.3-x-y-z.--", {1, 2, 3, {"x-y-z", "--"}, {}}},
      {"1.2.3+build.007", {1, 2, 3, {}, {"build", "007"}}},
      {"1.2.3-rc.1+exp.sha-5114f85", {1, 2, 3, {"rc", "1"}, {"exp", "sha-5114f85"}}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
  };
  for (const Case& c : cases) {
    auto parsed = trellis::parseSemVer(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ParseSemVer, RejectsInvalidVersions) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The reason shows where the text was cut. In "1.0.-1" the dash starts a pre-release, so the
  // patch part is empty; in "1.0.0+a+b" the second plus stays inside the build identifier and
  // makes it invalid.
  const Case cases[] = {
      {"", "expected major.minor.patch"},
      {"1", "expected major.minor.patch"},
      {"1.0", "expected major.minor.patch"},
      {"1.0.0.0", "expected major.minor.patch"},
      {"v1.0.0", "major is not a number"},
      {" 1.0.0", "major is not a number"},
      {"1.0.0 ", "patch is not a number"},
      {"1..0", "minor is not a number"},
      {"01.0.0", "major has a leading zero"},
      {"1.00.0", "minor has a leading zero"},
      {"1.0.-1", "patch is not a number"},
      {"18446744073709551616.0.0", "major is too large"},
      {"1.0.0-", "bad pre-release identifier"},
      {"1.0.0-a..b", "bad pre-release identifier"},
      {"1.0.0-01", "numeric pre-release identifier has a leading zero"},
      {"1.0.0-a_b", "bad pre-release identifier"},
      {"1.0.0+", "bad build identifier"},
      {"1.0.0+a+b", "bad build identifier"},
      {"1.0.0-\xC3\xA9", "bad pre-release identifier"},
  };
  for (const Case& c : cases) {
    auto parsed = trellis::parseSemVer(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message,
              std::string("invalid semantic version \"") + c.text + "\": " + c.reason);
  }
}

}  // namespace
