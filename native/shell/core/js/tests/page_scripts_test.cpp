// The text of the scripts the builder makes; what they do in a page is tested under Node
// (document_start.test.mjs), on this very text.
#include "trellis/page_scripts.hpp"

#include <gtest/gtest.h>

#include <array>

namespace trellis {
namespace {

constexpr std::string_view kEngine = "() => null // the engine's channel";

std::size_t count(const std::string& text, std::string_view piece) {
  std::size_t found = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
  return found;
}

TEST(DocumentStartScript, CarriesTheKeyAndLabelsAsStringLiterals) {
  const std::string script =
      documentStartScript(kEngine, "00ff00ff00ff00ff00ff00ff00ff00ff", "main", "view-1", {});
  EXPECT_NE(script.find(R"(, "00ff00ff00ff00ff00ff00ff00ff00ff", "main", "view-1");)"),
            std::string::npos)
      << script;
}

// A label is the program's own text, but nothing in it may end the literal and become code.
TEST(DocumentStartScript, LabelsCannotBreakOutOfTheirLiteral) {
  const std::string script = documentStartScript(kEngine, "k", "a\"b'c\n</script>\\", "w", {});
  EXPECT_NE(script.find(R"("a\"b'c\n</script>\\")"), std::string::npos) << script;
}

TEST(DocumentStartScript, HoldsTheEngineOnceAndEveryPageScriptOnceInOrder) {
  const std::array<std::string_view, 3> pages{"first();", "second()", "third() // last"};
  const std::string script = documentStartScript(kEngine, "k", "w", "w", pages);
  EXPECT_EQ(script.rfind("if (window === window.top) {", 0), 0u);
  EXPECT_EQ(count(script, kEngine), 1u);
  std::size_t previous = script.find(kEngine);
  for (const std::string_view page : pages) {
    SCOPED_TRACE(page);
    EXPECT_EQ(count(script, page), 1u);
    const std::size_t at = script.find(page);
    EXPECT_GT(at, previous);
    previous = at;
  }
}

TEST(EventDeliveryScript, CarriesTheEventAsJson) {
  const std::string script =
      eventDeliveryScript({{"event", "ping"}, {"handler", 9}, {"payload", "</script>"}});
  EXPECT_NE(script.find(R"({"event":"ping","handler":9,"payload":"</script>"});)"),
            std::string::npos)
      << script;
}

}  // namespace
}  // namespace trellis
