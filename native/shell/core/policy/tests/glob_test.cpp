#include <gtest/gtest.h>

#include <string>

#include "trellis/glob.hpp"

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(GlobMatch, Table) {
  const GlobCase cases[] = {
      // literals: whole string, case-sensitive
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "a", false},
      // star: any run, empty included, across "/" and ":"
      {"*", "", true},
      {"*", "anything/at:all", true},
      {"http://*", "http://", true},
      {"http://*", "http://example.org/a/b?c=d", true},
      {"https://*", "HTTPS://example.org", false},
      {"https://*", "http://example.org", false},
      {"mailto:*", "mailto:someone@example.org", true},
      {"mailto:*", "xmailto:a", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-b-c-", false},
      {"*.localhost", "trellis.localhost", true},
      {"**", "", true},
      {"main-*", "main-", true},
      {"*main", "other-main", true},
      // question mark: exactly one character
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      // bracket lists
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-z]x", "qx", true},
      {"[a-z]x", "Qx", false},
      {"[!a-z]", "Q", true},
      {"[!a-z]", "q", false},
      {"[^0-9]", "5", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
      {"[", "[", true},  // never closed: a plain character
      {"a[", "a[", true},
      {"win[0-9]", "win10", false},
      {"win[0-9]*", "win10", true},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(trellis::globMatch(c.pattern, c.text), c.matches)
        << "pattern '" << c.pattern << "' text '" << c.text << "'";
  }
}

// Many stars against a long near-miss would take exponential time with naive backtracking.
TEST(GlobMatch, ManyStarsStayLinearEnough) {
  const std::string pattern = std::string(30, '*').append("b").append(30, '*').append("c");
  const std::string text(20000, 'a');
  EXPECT_FALSE(trellis::globMatch(pattern, text));
  EXPECT_TRUE(trellis::globMatch(pattern, text + "bc"));
}

}  // namespace
