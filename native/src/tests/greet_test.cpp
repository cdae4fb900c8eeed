/*
 * Checks the greet command without a bridge or a backend, by handing payloads straight to
 * greetCommand and readGreetName. A table of JSON texts covers accepted names, missing keys and
 * each wrongly typed value, with the number formatting seen through the error text. Two further
 * tests cover byte payloads and the lifetime rule that the name is a view, not a copy.
 */
#include <gtest/gtest.h>

#include "greet.hpp"

namespace {

using nlohmann::json;

const std::string kPrefix = "invalid args `name` for command `greet`: ";

// Spelled out here instead of calling vireon::greet, so that a change to the product's wording
// makes the tests fail.
std::string greeting(const std::string& name) {
  return "Hello, " + name + "! You've been greeted from C++!";
}

std::string invalidType(const std::string& description) {
  return kPrefix + "invalid type: " + description + ", expected a borrowed string";
}

// One JSON text per case, parsed as the bridge parses a page's payload.
TEST(Greet, PayloadsGiveTheGreetingOrTheExactError) {
  // An empty `error` marks a case that must succeed, so a case expecting failure always needs its
  // text.
  struct Case {
    const char* payload;
    std::string reply;  // when `error` is empty
    std::string error;
  };
  const std::string missing = kPrefix + "command greet missing required key name";
  // Values that are not objects get the same error as an object without the key.
  // 18446744073709551615 still fits 64 unsigned bits, while one more is parsed as a double: its
  // shortest digits are 18446744073709552, 17 of them, and the decimal point falls after 20, so
  // three zeros and ".0" follow. For 5e-324 the point lies 323 places before the single digit,
  // hence 323 zeros after "0.". The case with an embedded NUL passes length 3, since a string
  // built from the bare pointer would stop after "a".
  const Case cases[] = {
      {R"({"name": "Ana"})", greeting("Ana"), ""},
      {R"({"name": ""})", "Hello, ! You've been greeted from C++!", ""},
      {R"({"name": "Ana", "age": 3, "name2": null})", greeting("Ana"), ""},
      {R"({"name": "  spaced  "})", greeting("  spaced  "), ""},
      {R"({"name": "Zoë Ñandú 日本 🎉"})", greeting("Zoë Ñandú 日本 🎉"), ""},
      {R"({"name": "caf\u00e9 \ud83c\udf89"})", greeting("café 🎉"), ""},
      {R"({"name": "say \"hi\"\n\tand\\bye"})", greeting("say \"hi\"\n\tand\\bye"), ""},
      {R"({"name": "<b>&amp;</b>"})", greeting("<b>&amp;</b>"), ""},
      {R"({"name": "a\u0000b"})", greeting(std::string("a\0b", 3)), ""},
      {R"({})", "", missing},
      {R"({"Name": "Ana"})", "", missing},
      {R"({"name ": "Ana"})", "", missing},
      {R"("Ana")", "", missing},
      {R"(["Ana"])", "", missing},
      {R"(null)", "", missing},
      {R"(7)", "", missing},
      {R"({"name": null})", "", invalidType("null")},
      {R"({"name": true})", "", invalidType("boolean `true`")},
      {R"({"name": false})", "", invalidType("boolean `false`")},
      {R"({"name": 7})", "", invalidType("integer `7`")},
      {R"({"name": 0})", "", invalidType("integer `0`")},
      {R"({"name": -42})", "", invalidType("integer `-42`")},
      {R"({"name": -9223372036854775808})", "", invalidType("integer `-9223372036854775808`")},
      {R"({"name": 18446744073709551615})", "", invalidType("integer `18446744073709551615`")},
      {R"({"name": 18446744073709551616})", "",
       invalidType("floating point `18446744073709552000.0`")},
      {R"({"name": -9223372036854775809})", "",
       invalidType("floating point `-9223372036854776000.0`")},
      {R"({"name": 1.5})", "", invalidType("floating point `1.5`")},
      {R"({"name": 2.0})", "", invalidType("floating point `2.0`")},
      {R"({"name": 1e2})", "", invalidType("floating point `100.0`")},
      {R"({"name": 1E+2})", "", invalidType("floating point `100.0`")},
      {R"({"name": -0.5})", "", invalidType("floating point `-0.5`")},
      {R"({"name": -0.0})", "", invalidType("floating point `-0.0`")},
      {R"({"name": 0.1})", "", invalidType("floating point `0.1`")},
      {R"({"name": 1e-7})", "", invalidType("floating point `0.0000001`")},
      {R"({"name": 123.456e1})", "", invalidType("floating point `1234.56`")},
      {R"({"name": 1e21})", "", invalidType("floating point `1000000000000000000000.0`")},
      {R"({"name": 5e-324})", "", invalidType("floating point `0." + std::string(323, '0') + "5`")},
      {R"({"name": []})", "", invalidType("sequence")},
      {R"({"name": ["Ana"]})", "", invalidType("sequence")},
      {R"({"name": {}})", "", invalidType("map")},
      {R"({"name": {"name": "Ana"}})", "", invalidType("map")},
  };
  for (const Case& c : cases) {
    const trellis::Payload payload(json::parse(c.payload));
    auto reply = vireon::greetCommand(payload);
    if (c.error.empty()) {
      // ASSERT leaves the whole test at the first wrong outcome, because the next line may read
      // the value only when there is one. The cases after it are then not run.
      ASSERT_TRUE(reply) << c.payload << ": " << reply.error().message;
      EXPECT_EQ(*reply, json(c.reply)) << c.payload;
    } else {
      ASSERT_FALSE(reply) << c.payload;
      EXPECT_EQ(reply.error().message, c.error) << c.payload;
    }
  }
}

TEST(Greet, RawBytesAreRefusedWhateverTheyHold) {
  // The second value spells an empty JSON object. It must still give the bytes error and not the
  // missing-key one, which shows that bytes are not parsed as JSON.
  for (const trellis::Bytes& bytes : {trellis::Bytes{}, trellis::Bytes{'{', '}'}}) {
    auto reply = vireon::greetCommand(trellis::Payload(bytes));
    ASSERT_FALSE(reply);
    EXPECT_EQ(
        reply.error().message,
        kPrefix +
            "command greet expected a value for key name but the IPC call used a bytes payload");
  }
}

TEST(Greet, NameIsAViewIntoThePayload) {
  const trellis::Payload payload(json{{"name", "Ana"}});
  auto name = vireon::readGreetName(payload);
  ASSERT_TRUE(name);
  const std::string& stored = payload.json()->at("name").get_ref<const std::string&>();
  // Equal addresses prove that no copy was made, which equal text alone could not. The payload is
  // a named local because the view would dangle once a temporary one was gone.
  EXPECT_EQ(name->data(), stored.data());
  EXPECT_EQ(*name, "Ana");
}

}  // namespace
