/*
 * Checks how the text a page posts becomes a BridgeMessage, and the helpers for that work: the
 * JSON scanner, the raw member finder, Base64 and the invocation key. Parsing has two ways to
 * fail. Without a usable key the whole result is an error; with one, the result holds a message
 * whose fault says what is wrong, next to the key and id needed to answer the call. The limits on
 * size, depth and number of values are tested on that second path, and at the largest depth and
 * count that still pass.
 */
#include <gtest/gtest.h>

#include "trellis/base64.hpp"
#include "trellis/bridge.hpp"
#include "trellis/json_text.hpp"
#include "trellis/message_limits.hpp"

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
  // Leaving the payload out gives {}, not null, so a command can look up members without a special
  // case.
  Expected<BridgeMessage> m = parseBridgeMessage(R"({"key":"k","cmd":"c"})");
  ASSERT_TRUE(m);
  ASSERT_NE(m->payload.json(), nullptr);
  EXPECT_EQ(*m->payload.json(), nlohmann::json::object());
}

TEST(ParseBridgeMessage, BytesPayloadAndId) {
  // AAH/ stands for the 6-bit values 0, 0, 7 and 63, which join into the bytes 00 01 FF.
  Expected<BridgeMessage> m = parseBridgeMessage(R"({"key":"k","cmd":"c","bytes":"AAH/","id":7})");
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->payload.isBytes());
  EXPECT_EQ(*m->payload.bytes(), (Bytes{0x00, 0x01, 0xFF}));
  EXPECT_EQ(m->id, nlohmann::json(7));
}

TEST(ParseBridgeMessage, RejectsEnvelopesWithoutAKey) {
  // A key that is present but not a string counts as no key, so a number or an array fails like a
  // missing one.
  for (const std::string_view body : {
           "",
           "not json",
           "[]",
           R"({"cmd":"c"})",
           R"({"key":1,"cmd":"c"})",
           R"({"key":["k"],"cmd":"c"})",
       }) {
    EXPECT_FALSE(parseBridgeMessage(body)) << body;
  }
}

// nested(3) is [[[]]]: valid JSON whose depth is exactly the argument.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// manyZeros(2) is ",0,0". The leading comma continues an array the caller has already opened with
// [0.
std::string manyZeros(std::size_t count) {
  std::string zeros;
  for (std::size_t i = 0; i < count; ++i) zeros += ",0";
  return zeros;
}

// manyMembers(2) is ,"m0":0,"m1":0 and continues an open object. The names differ, so no member
// replaces another.
std::string manyMembers(std::size_t count) {
  std::string members;
  for (std::size_t i = 0; i < count; ++i) members += ",\"m" + std::to_string(i) + "\":0";
  return members;
}

// Whatever else is wrong, a message that carries a key keeps it and its id, so that its call can
// be answered once the key checks out.
TEST(ParseBridgeMessage, KeepsKeyAndIdOfAMalformedCall) {
  const std::string tooDeep = nested(kMaxPayloadDepth + 1);
  // Far past the limit, and in one case placed before the key and id, which must still be found
  // behind it.
  const std::string deepest = nested(20000);
  // The Base64 text alone is as long as a whole message may be, so the envelope around it takes
  // the total over the limit.
  const std::string oversized =
      R"({"key":"k","id":3,"cmd":"c","bytes":")" + std::string(kMaxMessageBytes, 'A') + "\"}";
  const struct {
    std::string body;
    std::string fault;
  } cases[] = {
      {R"({"key":"k","id":3})", "a bridge message needs a \"cmd\""},
      {R"({"key":"k","id":3,"cmd":null})", "a bridge message needs a \"cmd\""},
      {R"({"key":"k","id":3,"cmd":"c","bytes":5})", "\"bytes\" is a Base64 string"},
      {R"({"key":"k","id":3,"cmd":"c","bytes":"AA="})", "\"bytes\" is not valid Base64"},
      {R"({"key":"k","id":3,"cmd":"c","bytes":"AA==","payload":{}})",
       "a bridge message carries \"payload\" or \"bytes\", not both"},
      {R"({"key":"k","id":3,"cmd":"c","document":7})", "\"document\" is the calling page's URL"},
      {R"({"key":"k","id":3,"cmd":"c","payload":{"ignored":)" + tooDeep + "}}",
       "the message nests deeper than 128 levels of arrays and objects"},
      {R"({"key":"k","id":3,"cmd":"c","payload":{"ignored":)" + deepest + "}}",
       "the message nests deeper than 128 levels of arrays and objects"},
      {R"({"payload":)" + deepest + R"(,"key":"k","id":3,"cmd":"c"})",
       "the message nests deeper than 128 levels of arrays and objects"},
      // Two bytes of text each, each a value to build: refused before any is.
      {R"({"key":"k","id":3,"cmd":"c","payload":[0)" + manyZeros(maxMessageValues(0)) + "]}",
       "the message holds more than 65536 values"},
      // A flat envelope is no way around it.
      {R"({"key":"k","id":3,"cmd":"c")" + manyMembers(maxMessageValues(0)) + "}",
       "the message holds more than 65536 values"},
      {oversized, "the message is " + std::to_string(oversized.size()) +
                      " bytes; a call carries at most " + std::to_string(kMaxMessageBytes)},
  };
  for (const auto& [body, fault] : cases) {
    // Cut to 80 characters so that a failure does not print an entire oversized body.
    SCOPED_TRACE(body.substr(0, 80));
    Expected<BridgeMessage> m = parseBridgeMessage(body);
    // The result counts as a success although the call is malformed; only the fault tells it from
    // a good one.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->key, "k");
    EXPECT_EQ(m->id, nlohmann::json(3));
    EXPECT_EQ(m->fault, fault);
  }
}

// Up to the limit on values a call is taken whole.
TEST(ParseBridgeMessage, AsManyValuesAsTheLimitAllowsPass) {
  // Four values go to the envelope, the key, the command and the payload array. With a limit of
  // 65536, 65531 added zeros and the first one make 65532 elements, and 65532 + 4 is exactly the
  // limit.
  const std::string body =
      R"({"key":"k","cmd":"c","payload":[0)" + manyZeros(maxMessageValues(0) - 5) + "]}";
  Expected<BridgeMessage> m = parseBridgeMessage(body);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->fault, std::nullopt);
  ASSERT_NE(m->payload.json(), nullptr);
  EXPECT_EQ(m->payload.json()->size(), maxMessageValues(0) - 4);
}

TEST(ParseBridgeMessage, PayloadAtTheDepthLimitPasses) {
  // The envelope's own brace comes on top of these levels and is not charged to the payload.
  const std::string body = R"({"key":"k","cmd":"c","payload":)" + nested(kMaxPayloadDepth) + "}";
  Expected<BridgeMessage> m = parseBridgeMessage(body);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->fault, std::nullopt);
  ASSERT_NE(m->payload.json(), nullptr);
  EXPECT_TRUE(m->payload.json()->is_array());
}

// What the engine writes for the JavaScript string '\uD800x': half a surrogate pair, which the
// parser refuses. It becomes U+FFFD; whole pairs stay as they are.
TEST(ParseBridgeMessage, LoneSurrogatesBecomeReplacementCharacters) {
  // A low half followed by a high half is no pair, so each becomes its own U+FFFD. Member names
  // are mended like values. In the last case the backslash is itself escaped, so ud800 is plain
  // text and stays.
  const struct {
    std::string_view body;
    nlohmann::json payload;
  } cases[] = {
      {R"({"key":"k","cmd":"c","payload":{"name":"\ud800"}})", {{"name", "\xEF\xBF\xBD"}}},
      {R"({"key":"k","cmd":"c","payload":{"name":"\uD800x"}})", {{"name", "\xEF\xBF\xBDx"}}},
      {R"({"key":"k","cmd":"c","payload":{"name":"a\udc00\ud83d"}})",
       {{"name", "a\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {R"({"key":"k","cmd":"c","payload":{"\udbff":"\ud83d\ude00"}})",
       {{"\xEF\xBF\xBD", "\xF0\x9F\x98\x80"}}},
      {R"({"key":"k","cmd":"c","payload":["\\ud800"]})", nlohmann::json::array({"\\ud800"})},
  };
  for (const auto& [body, payload] : cases) {
    SCOPED_TRACE(body);
    Expected<BridgeMessage> m = parseBridgeMessage(body);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->fault, std::nullopt);
    ASSERT_NE(m->payload.json(), nullptr);
    EXPECT_EQ(*m->payload.json(), payload);
  }
  // The mending covers the command name too, not just the payload.
  Expected<BridgeMessage> cmd = parseBridgeMessage(R"({"key":"k","cmd":"\ud800"})");
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->cmd, "\xEF\xBF\xBD");
}

TEST(ParseBridgeMessage, DocumentAddressIsKeptWhenGiven) {
  Expected<BridgeMessage> m =
      parseBridgeMessage(R"({"key":"k","cmd":"c","document":"https://a.example/"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->document, "https://a.example/");
}

TEST(JsonText, ScanMeasuresDepthOutsideStrings) {
  // Depth is the deepest point reached: in the third case object, array, object and array make 4,
  // and the later {} only gets back to 2. Brackets inside strings do not count, even after an
  // escaped quote. Broken text is measured too: surplus closing brackets leave the depth at 0, and
  // an escape cut off at the end is not a lone surrogate.
  const struct {
    std::string_view text;
    std::size_t depth;
    bool loneSurrogates;
  } cases[] = {
      {"1", 0, false},
      {"[]", 1, false},
      {R"({"a":[{"b":[]}],"c":{}})", 4, false},
      {R"(["[[[[", "\"[[["])", 1, false},
      {R"(["\ud83d\ude00"])", 1, false},
      {R"(["\ud83d"])", 1, true},
      {R"(["\ude00\ud83d"])", 1, true},
      {R"(["\ud83d\u0041"])", 1, true},
      {"]]]", 0, false},
      {"[[[", 3, false},
      {R"(["\ud8)", 1, false},
  };
  for (const auto& [text, depth, loneSurrogates] : cases) {
    SCOPED_TRACE(text);
    const JsonTextScan scan = scanJsonText(text);
    EXPECT_EQ(scan.depth, depth);
    EXPECT_EQ(scan.loneSurrogates, loneSurrogates);
  }
}

TEST(JsonText, RawMemberFindsTheValueAsWritten) {
  // The word payload also occurs inside the value of a, where it must not be taken for the outer
  // member. The string s holds an escaped quote, a comma and a brace, none of which ends it.
  const std::string_view object =
      R"( { "a" : [1, {"payload": 2}] , "s":"x\",}" ,"payload" : {"deep": [[[]]]}, "n": -1.5e3 } )";
  EXPECT_EQ(rawMember(object, "payload"), R"({"deep": [[[]]]})");
  EXPECT_EQ(rawMember(object, "a"), R"([1, {"payload": 2}])");
  EXPECT_EQ(rawMember(object, "s"), R"("x\",}")");
  EXPECT_EQ(rawMember(object, "n"), "-1.5e3");
  EXPECT_EQ(rawMember(object, "missing"), std::nullopt);
  EXPECT_EQ(rawMember("[1]", "a"), std::nullopt);
  // Without its colon the member cannot be read, which gives nothing rather than a guess.
  EXPECT_EQ(rawMember(R"({"a" 1})", "a"), std::nullopt);
}

TEST(Base64, DecodesCanonicalText) {
  // Empty text is valid and gives zero bytes, which differs from the nullopt of a rejected text.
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
  // Divided by three these lengths leave 2, 0 and 1, so the runs end in one, no and two padding
  // signs.
  for (std::size_t length : {254, 255, 256}) {
    const Bytes bytes(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes) << length;
  }
}

TEST(Base64, RejectsEverythingElse) {
  // TR== and TWF= have the right length but set bits that the padding discards; the canonical
  // forms are TQ== and TWE=. The URL-safe minus, spaces and line ends are refused as well.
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
  // Only lower-case digits pass, so 32 characters carry 16 bytes.
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace trellis
