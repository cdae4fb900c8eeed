#include <gtest/gtest.h>

#include "base64.hpp"
#include "trellis/bridge.hpp"

namespace trellis {
namespace {

TEST(ParseBridgeMessage, JsonPayload) {
  Expected<BridgeMessage> m =
      parseBridgeMessage(R"({"key":"k","cmd":"greet","payload":{"name":"Ana"}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->key, "k");
  EXPECT_EQ(m->cmd, "greet");
  ASSERT_NE(m->payload.json(), nullptr);
  EXPECT_EQ(*m->payload.json(), (nlohmann::json{{"name", "Ana"}}));
  EXPECT_FALSE(m->id.has_value());
}

TEST(ParseBridgeMessage, MissingPayloadIsAnEmptyObject) {
  Expected<BridgeMessage> m = parseBridgeMessage(R"({"key":"k","cmd":"c"})");
  ASSERT_TRUE(m);
  ASSERT_NE(m->payload.json(), nullptr);
  EXPECT_EQ(*m->payload.json(), nlohmann::json::object());
}

TEST(ParseBridgeMessage, BytesPayloadAndId) {
  Expected<BridgeMessage> m = parseBridgeMessage(R"({"key":"k","cmd":"c","bytes":"AAH/","id":7})");
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->payload.isBytes());
  EXPECT_EQ(*m->payload.bytes(), (Bytes{0x00, 0x01, 0xFF}));
  EXPECT_EQ(m->id, nlohmann::json(7));
}

TEST(ParseBridgeMessage, RejectsMalformedMessages) {
  for (const std::string_view body : {
           "",
           "not json",
           "[]",
           R"({"cmd":"c"})",
           R"({"key":1,"cmd":"c"})",
           R"({"key":"k"})",
           R"({"key":"k","cmd":null})",
           R"({"key":"k","cmd":"c","bytes":5})",
           R"({"key":"k","cmd":"c","bytes":"AA="})",
           R"({"key":"k","cmd":"c","bytes":"AA","payload":{}})",
       }) {
    EXPECT_FALSE(parseBridgeMessage(body)) << body;
  }
}

TEST(Base64, DecodesCanonicalText) {
  EXPECT_EQ(decodeBase64(""), Bytes{});
  EXPECT_EQ(decodeBase64("TQ=="), (Bytes{'M'}));
  EXPECT_EQ(decodeBase64("TWE="), (Bytes{'M', 'a'}));
  EXPECT_EQ(decodeBase64("TWFu"), (Bytes{'M', 'a', 'n'}));
  EXPECT_EQ(decodeBase64("+/+/"), (Bytes{0xFB, 0xFF, 0xBF}));
}

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
  EXPECT_EQ(encodeBase64(Bytes{}), "");
  EXPECT_EQ(encodeBase64(Bytes{'M'}), "TQ==");
  EXPECT_EQ(encodeBase64(Bytes{'M', 'a'}), "TWE=");
  EXPECT_EQ(encodeBase64(Bytes{'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(encodeBase64(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
  Bytes every(256);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(i);
  for (std::size_t length : {254, 255, 256}) {
    const Bytes bytes(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes) << length;
  }
}

TEST(Base64, RejectsEverythingElse) {
  for (const std::string_view text :
       {"T", "TQ=", "TQ", "T===", "====", "TQ==TQ==", "TR==", "TWF=", "TW-u", "TW u", "TWFu\n"}) {
    EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
  }
}

TEST(InvocationKey, IsThirtyTwoHexDigitsAndFreshEachRun) {
  Expected<std::string> a = newInvocationKey();
  Expected<std::string> b = newInvocationKey();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace trellis
