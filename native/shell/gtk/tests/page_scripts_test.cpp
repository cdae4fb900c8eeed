#include "page_scripts.hpp"

#include <gtest/gtest.h>

namespace trellis::gtk {
namespace {

TEST(BridgeScript, CarriesTheKeyAndLabelsAsStringLiterals) {
  const std::string script = bridgeScript("00ff00ff00ff00ff00ff00ff00ff00ff", "main", "main");
  EXPECT_NE(script.find("const key = \"00ff00ff00ff00ff00ff00ff00ff00ff\";"), std::string::npos);
  EXPECT_NE(script.find("{ window: \"main\", webview: \"main\" }"), std::string::npos);
  EXPECT_EQ(script.find("@INVOCATION_KEY@"), std::string::npos);
  EXPECT_EQ(script.find("@WINDOW_LABEL@"), std::string::npos);
  EXPECT_EQ(script.find("@WEBVIEW_LABEL@"), std::string::npos);
}

// A label is the program's own text, but nothing in it may end the literal and become code.
TEST(BridgeScript, LabelsCannotBreakOutOfTheirLiteral) {
  const std::string script = bridgeScript("k", "a\"b'c\n</script>\\", "w");
  EXPECT_NE(script.find(R"(window: "a\"b'c\n</script>\\")"), std::string::npos);
}

}  // namespace
}  // namespace trellis::gtk
