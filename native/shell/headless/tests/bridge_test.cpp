// The bridge's rules with a hand-made policy: key check, origin check, own-command rule,
// dispatch and its failure texts, reply envelopes, channel data.
#include <gtest/gtest.h>

#include "test_shell.hpp"
#include "trellis/bridge.hpp"

namespace trellis {
namespace {

using nlohmann::json;
using testing_support::TestShell;

constexpr std::string_view kLocal = "trellis://localhost/index.html";

json ok(json value) { return json{{"ok", std::move(value)}}; }
json err(std::string text) { return json{{"err", std::move(text)}}; }
std::string refused(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}
std::string notFound(std::string_view key) { return "Command " + std::string(key) + " not found"; }

class Bridge : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend().navigate("main", kLocal));
    ASSERT_TRUE(backend().openWindow("other", kLocal));
  }
  HeadlessBackend& backend() { return *shell_.backend; }
  std::string message(std::string_view cmd, json payload, std::optional<json> id = {}) {
    json m{{"key", backend().invocationKey()}, {"cmd", cmd}, {"payload", std::move(payload)}};
    if (id) m["id"] = *id;
    return m.dump();
  }

  TestShell shell_;
};

TEST_F(Bridge, DispatchesAndAnswersEachCallOnce) {
  EXPECT_EQ(backend().post("main", message("plugin:echo|say", {{"a", 1}})),
            std::vector<json>{ok({{"a", 1}})});
}

TEST_F(Bridge, GrantsFollowWindowAndOrigin) {
  EXPECT_EQ(backend().invoke("other", "plugin:echo|say"), err(refused("plugin:echo|say")));
  ASSERT_TRUE(backend().navigate("main", "https://remote.example/"));
  EXPECT_EQ(backend().invoke("main", "plugin:echo|say"), err(refused("plugin:echo|say")));

  // A Remote grant admits matching remote pages in any window, and never a local page.
  ASSERT_TRUE(backend().navigate("other", "https://ok.example/page"));
  EXPECT_EQ(backend().invoke("other", "plugin:echo|remote"), err(notFound("plugin:echo|remote")));
  ASSERT_TRUE(backend().navigate("other", "https://ok.example.evil/page"));
  EXPECT_EQ(backend().invoke("other", "plugin:echo|remote"), err(refused("plugin:echo|remote")));
  ASSERT_TRUE(backend().navigate("other", kLocal));
  EXPECT_EQ(backend().invoke("other", "plugin:echo|remote"), err(refused("plugin:echo|remote")));
}

TEST_F(Bridge, PassingCallsNobodyHandlesAreNotFound) {
  for (const std::string_view key : {"plugin:echo|unknown", "plugin:absent|say"}) {
    EXPECT_EQ(backend().invoke("main", key), err(notFound(key))) << key;
  }
}

TEST_F(Bridge, CommandFailuresGoBackToThePage) {
  EXPECT_EQ(backend().invoke("main", "plugin:echo|throw"),
            err("Command plugin:echo|throw failed: boom"));
  EXPECT_EQ(backend().invoke("main", "plugin:echo|silent"),
            err("command finished without an answer"));
  // The shell is still answering afterwards.
  EXPECT_EQ(backend().invoke("main", "plugin:echo|say", 1), ok(1));
}

// A command may cause another call while it runs; the bridge holds nothing across dispatch.
TEST_F(Bridge, CommandsMayCallTheBridgeWhileTheyRun) {
  EXPECT_EQ(backend().invoke("main", "plugin:echo|reenter"), ok(ok("inner")));
}

TEST_F(Bridge, OwnCommandsPassForLocalPagesInAnyWindow) {
  EXPECT_EQ(backend().invoke("main", "hello"), ok("hi"));
  EXPECT_EQ(backend().invoke("other", "hello"), ok("hi"));
  EXPECT_EQ(backend().invoke("other", "nothing"), err(notFound("nothing")));
  ASSERT_TRUE(backend().navigate("other", "https://ok.example/page"));
  EXPECT_EQ(backend().invoke("other", "hello"), err(refused("hello")));
  EXPECT_EQ(backend().invoke("other", "nothing"), err(refused("nothing")));
}

TEST(BridgeWithListedAppCommands, OwnCommandsNeedGrantsToo) {
  TestShell shell(testing_support::testContext(testing_support::testPolicy(true)));
  HeadlessBackend& backend = *shell.backend;
  ASSERT_TRUE(backend.navigate("main", kLocal));
  ASSERT_TRUE(backend.openWindow("other", kLocal));
  EXPECT_EQ(backend.invoke("main", "hello"), err(refused("hello")));
  EXPECT_EQ(backend.invoke("main", "listed"), ok("hi"));
  EXPECT_EQ(backend.invoke("other", "listed"), err(refused("listed")));
}

TEST_F(Bridge, ReplyEchoesTheMessageId) {
  EXPECT_EQ(backend().post("main", message("plugin:echo|say", 2, json(41))),
            (std::vector<json>{{{"ok", 2}, {"id", 41}}}));
  EXPECT_EQ(backend().post("other", message("plugin:echo|say", 2, json("x"))),
            (std::vector<json>{{{"err", refused("plugin:echo|say")}, {"id", "x"}}}));
}

TEST_F(Bridge, BytesPayloadReachesTheCommandAsBytes) {
  const json m{{"key", backend().invocationKey()}, {"cmd", "plugin:echo|say"}, {"bytes", "AAEC"}};
  EXPECT_EQ(backend().post("main", m.dump()), std::vector<json>{ok(3)});
}

TEST_F(Bridge, DropsWithoutReplyWhatItCannotTrust) {
  const std::string key = backend().invocationKey();
  for (const std::string& body :
       {std::string("not json"), std::string("[1]"),
        json{{"cmd", "plugin:echo|say"}, {"payload", 1}}.dump(),
        json{{"key", key.substr(1)}, {"cmd", "plugin:echo|say"}}.dump(),
        json{{"key", "valid"}, {"cmd", "hello"}}.dump(),
        json{{"key", key}, {"cmd", "plugin:echo|say"}, {"bytes", "%%%"}}.dump()}) {
    EXPECT_TRUE(backend().post("main", body).empty()) << body;
  }
}

TEST_F(Bridge, ChannelDataGoesOnceToTheWebviewItWasMadeFor) {
  const json id = backend().invoke("main", "plugin:echo|stash", {{"big", "data"}})->at("ok");
  const std::string fetch(kFetchChannelDataCommand);
  EXPECT_EQ(backend().invoke("other", fetch, {{"id", id}}),
            err("no data for channel " + id.dump()));
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", id}}), ok({{"big", "data"}}));
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", id}}), err("no data for channel " + id.dump()));
  for (const json& payload : {json::object(), json{{"id", -1}}, json{{"id", "1"}},
                              json{{"id", 1.5}}, json{{"id", 4294967296}}, json(1)}) {
    EXPECT_EQ(backend().invoke("main", fetch, payload),
              err("fetch_channel_data expects {\"id\": <channel id>}"))
        << payload;
  }
}

}  // namespace
}  // namespace trellis
