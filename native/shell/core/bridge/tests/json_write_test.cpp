#include <gtest/gtest.h>

#include <string>

#include "trellis/json_write.hpp"

namespace trellis {
namespace {

using nlohmann::json;

// The text is nlohmann's own compact form, whatever the value; only its storage differs, and for
// large text without escapes it is exactly the text's size.
TEST(JsonText, WritesWhatTheLibraryWritesInStorageSizedBeforehand) {
  const struct {
    const char* name;
    json value;
    std::string text;
  } cases[] = {
      {"null", nullptr, "null"},
      {"an envelope", {{"ok", "Hello, Ada!"}}, R"({"ok":"Hello, Ada!"})"},
      {"escapes", "quote \" backslash \\ newline \n nul " + std::string(1, '\0'),
       R"("quote \" backslash \\ newline \n nul \u0000")"},
      {"invalid UTF-8 as U+FFFD",
       std::string("a\xff"
                   "b"),
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"non-ASCII kept as it is", "Повторить", "\"Повторить\""},
      {"nesting and numbers",
       {{"err", json::array({1, -2.5, true, json::object()})}},
       R"({"err":[1,-2.5,true,{}]})"},
      {"a large reply",
       {{"ok", std::string(3 << 20, 'A')}},
       R"({"ok":")" + std::string(3 << 20, 'A') + "\"}"},
      // Large only in sum: strings at different depths.
      {"a large reply in pieces",
       json::array({std::string(40000, 'a'), {{"b", std::string(40000, 'b')}}}),
       "[\"" + std::string(40000, 'a') + "\",{\"b\":\"" + std::string(40000, 'b') + "\"}]"},
  };
  for (const auto& [name, value, text] : cases) {
    SCOPED_TRACE(name);
    const std::string written = jsonText(value);
    EXPECT_EQ(written, text);
    EXPECT_EQ(written, value.dump(-1, ' ', false, json::error_handler_t::replace));
    if (written.size() > 64 * 1024) {
      EXPECT_EQ(written.capacity(), written.size());
    }
  }
}

}  // namespace
}  // namespace trellis
