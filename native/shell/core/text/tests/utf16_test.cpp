/*
 * Checks widen and narrow against each other on ASCII, Cyrillic and a surrogate pair, and widen on
 * a bad byte.
 */
#include "trellis/utf16.hpp"

#include <gtest/gtest.h>

namespace trellis {
namespace {

TEST(Utf16, Utf8AndUtf16RoundTrip) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"test.sample.app", L"test.sample.app"},
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", L"\x043F\x0440\x0438\x0432\x0435\x0442"},
      {"\xF0\x9F\x93\x81 folder", L"\xD83D\xDCC1 folder"},  // outside the BMP: a surrogate pair
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(widen(utf8), utf16) << utf8;
    EXPECT_EQ(narrow(utf16), utf8) << utf8;
  }
}

TEST(Utf16, InvalidUtf8BecomesReplacementCharacter) {
  // The literals are split because a \x escape takes every hex digit that follows, and 'b' is one.
  EXPECT_EQ(widen("a\xFF"
                  "b"),
            L"a\xFFFD"
            L"b");
}

}  // namespace
}  // namespace trellis
