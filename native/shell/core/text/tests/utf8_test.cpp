#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "trellis/utf8.hpp"

namespace {

// One row: the bytes, what the decoder reads at their start, and the lossy text of all of them.
struct DecodeCase {
  std::string bytes;
  std::optional<char32_t> codePoint;
  std::size_t length;
  std::string lossy;
};

TEST(Utf8, DecodesOnlyWellFormedSequences) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<DecodeCase> cases = {
      {"a", U'a', 1, "a"},
      {"\x7F", 0x7F, 1, "\x7F"},
      {"\xC2\x80", 0x80, 2, "\xC2\x80"},
      {"\xC3\xA9x", 0xE9, 2, "\xC3\xA9x"},
      {"\xE0\xA0\x80", 0x800, 3, "\xE0\xA0\x80"},
      {"\xED\x9F\xBF", 0xD7FF, 3, "\xED\x9F\xBF"},
      {"\xEF\xBF\xBD", 0xFFFD, 3, "\xEF\xBF\xBD"},
      {"\xF0\x90\x80\x80", 0x10000, 4, "\xF0\x90\x80\x80"},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
      // overlong forms
      {"\xC0\xAF", std::nullopt, 1, fffd + fffd},
      {"\xC1\xA1", std::nullopt, 1, fffd + fffd},
      {"\xE0\x80\xAF", std::nullopt, 1, fffd + fffd + fffd},
      {"\xF0\x8F\xBF\xBF", std::nullopt, 1, fffd + fffd + fffd + fffd},
      // surrogates
      {"\xED\xA0\x80", std::nullopt, 1, fffd + fffd + fffd},
      // beyond U+10FFFF, and lead bytes that start nothing
      {"\xF4\x90\x80\x80", std::nullopt, 1, fffd + fffd + fffd + fffd},
      {"\xF5\x80\x80\x80", std::nullopt, 1, fffd + fffd + fffd + fffd},
      {"\xF7\xBF\xBF\xBF", std::nullopt, 1, fffd + fffd + fffd + fffd},
      {"\xFF", std::nullopt, 1, fffd},
      // a lone trailing byte
      {"\x80", std::nullopt, 1, fffd},
      // cut-off sequences: the maximal subpart is one replacement
      {"\xE2\x82", std::nullopt, 2, fffd},
      {"\xE2\x82x", std::nullopt, 2, fffd + "x"},
      {"\xF0\x9F\x98", std::nullopt, 3, fffd},
      {"\xF0\x9F\x98\xC3\xA9", std::nullopt, 3, fffd + "\xC3\xA9"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const trellis::Utf8Unit unit = trellis::decodeUtf8At(c.bytes, 0);
    EXPECT_EQ(unit.codePoint, c.codePoint);
    EXPECT_EQ(unit.length, c.length);
    EXPECT_EQ(trellis::toUtf8Lossy(c.bytes), c.lossy);
    EXPECT_EQ(trellis::isValidUtf8(c.bytes), c.lossy == c.bytes);
  }
}

}  // namespace
