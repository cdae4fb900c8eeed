/*
 * Checks that system error codes become one line of text without a closing full stop, and that
 * unknown codes become their number.
 */
#include "trellis/win32/text.hpp"

#include <gtest/gtest.h>

namespace trellis::win32 {
namespace {

TEST(Text, SystemErrorTextIsOneCleanLine) {
  const std::string text = systemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_NE(text.rfind("error ", 0), 0u) << "the system has a text for this code: " << text;
}

TEST(Text, UnknownSystemErrorNamesTheCode) {
  // 0x2000BEEF has bit 29 set, which Windows reserves for applications.
  EXPECT_EQ(systemErrorText(0x2000BEEF), "error 536919791");
}

}  // namespace
}  // namespace trellis::win32
