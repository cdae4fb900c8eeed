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

// Text that is not well-formed UTF-8 never passes for the character it imitates: each maximal
// invalid run is one character that "?" takes and no bracket member or range does.
TEST(GlobMatch, MalformedUtf8IsNoCharacterOfAList) {
  const GlobCase cases[] = {
      // overlong "a" (C1 A1): two invalid bytes, not "a"
      {"[a-z]", "\xC1\xA1", false},
      {"[a-z]*", "\xC1\xA1", false},
      {"?", "\xC1\xA1", false},
      {"??", "\xC1\xA1", true},
      {"[\xC1\xA1]", "a", false},  // nor does it stand for "a" inside a pattern's list
      {"[!a-z][!a-z]", "\xC1\xA1", true},
      {"x*y", "x\xC1\xA1y", true},
      // an overlong three-byte "/" (E0 80 AF)
      {"[!/]", "\xE0\x80\xAF", false},
      {"???", "\xE0\x80\xAF", true},
      // a surrogate (ED A0 80) inside a range around the surrogate block
      {"[\xED\x9F\xBF-\xEE\x80\x80]", "\xED\xA0\x80", false},
      {"?", "\xED\xA0\x80", false},
      {"???", "\xED\xA0\x80", true},
      // lead bytes F5..F7 start nothing
      {"?", "\xF5\x80\x80\x80", false},
      {"?", "\xF7\xBF\xBF\xBF", false},
      {"????", "\xF7\xBF\xBF\xBF", true},
      // beyond U+10FFFF (F4 90 80 80)
      {"?", "\xF4\x90\x80\x80", false},
      // a cut-off sequence is one invalid character, as one U+FFFD in the web view
      {"?", "\xE2\x82", true},
      {"[!a]", "\xE2\x82", true},
      {"[\xE2\x82\xAC]", "\xE2\x82", false},
      // the well-formed neighbours still decode
      {"[\xED\x9F\xBF-\xEE\x80\x80]", "\xED\x9F\xBF", true},
      {"?", "\xF4\x8F\xBF\xBF", true},
      {"?", "\xF0\x9F\x98\x80", true},
      // a literal byte still matches the same byte
      {"\xC1\xA1", "\xC1\xA1", true},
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
