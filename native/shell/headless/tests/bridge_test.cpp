// The bridge's rules with a hand-made policy: key check, origin check, own-command rule,
// dispatch and its failure texts, reply envelopes, channel data.
#include <gtest/gtest.h>

#include "test_shell.hpp"
#include "trellis/bridge.hpp"

namespace trellis {
namespace {

using nlohmann::json;
using testing_support::TestShell;

// A local page, which the echo grants for "main" admit. Tests that need a refused origin navigate
// away from it.
constexpr std::string_view kLocal = "trellis://localhost/index.html";

// These build the whole expected reply. Comparing complete objects means that an unexpected extra
// field, such as an id nobody sent, also fails a test.
json ok(json value) { return json{{"ok", std::move(value)}}; }
json err(std::string text) { return json{{"err", std::move(text)}}; }
// The refusal and not-found texts differ on purpose in these tests: "not found" shows that a call
// passed the access check and then met no handler.
std::string refused(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}
std::string notFound(std::string_view key) { return "Command " + std::string(key) + " not found"; }

class Bridge : public testing::Test {
 protected:
  // The shell starts "main" on a remote page, so it is moved to a local one first. "other" shows
  // the same page but has no grant for echo|say, which separates the window rule from the origin
  // rule.
  void SetUp() override {
    ASSERT_TRUE(backend().navigate("main", kLocal));
    ASSERT_TRUE(backend().openWindow("other", kLocal));
  }
  HeadlessBackend& backend() { return *shell_.backend; }
  // Builds a message with this run's key. The id is left out unless given, because a reply carries
  // an id only when the message had one.
  std::string message(std::string_view cmd, json payload, std::optional<json> id = {}) {
    json m{{"key", backend().invocationKey()}, {"cmd", cmd}, {"payload", std::move(payload)}};
    if (id) m["id"] = *id;
    return m.dump();
  }

  TestShell shell_;
};

// post returns the replies as a list, so a vector with one element checks both the answer and that
// it was sent once.
TEST_F(Bridge, DispatchesAndAnswersEachCallOnce) {
  EXPECT_EQ(backend().post("main", message("plugin:echo|say", {{"a", 1}})),
            std::vector<json>{ok({{"a", 1}})});
}

// The failure page runs the page scripts like any document, key included, yet reaches nothing:
// not even a refusal or a fault goes back to it.
TEST_F(Bridge, TheFailurePageIsAnsweredNothing) {
  backend().showFailurePage("main", true);
  // The bodies cover a call that would succeed, the same with an id, a call to a plugin that is
  // not installed, and a message with a key but no command. On an ordinary page each of them would
  // get a reply.
  for (const std::string& body :
       {message("plugin:echo|say", 1), message("plugin:echo|say", 1, json(7)),
        message("plugin:absent|say", 1),
        std::string("{\"key\":\"") + backend().invocationKey() + "\"}"}) {
    EXPECT_TRUE(backend().post("main", body).empty()) << body;
  }
  // Another view is answered as ever.
  EXPECT_EQ(backend().post("other", message("plugin:echo|say", 1)),
            std::vector<json>{err(refused("plugin:echo|say"))});
  // Clearing the failure page restores answers without another navigation.
  backend().showFailurePage("main", false);
  EXPECT_EQ(backend().post("main", message("plugin:echo|say", 1)), std::vector<json>{ok(1)});
}

TEST_F(Bridge, GrantsFollowWindowAndOrigin) {
  // The origin is right here and the window is wrong; the next check has the right window on a
  // wrong origin. Both must match for the call to pass.
  EXPECT_EQ(backend().invoke("other", "plugin:echo|say"), err(refused("plugin:echo|say")));
  ASSERT_TRUE(backend().navigate("main", "https://remote.example/"));
  EXPECT_EQ(backend().invoke("main", "plugin:echo|say"), err(refused("plugin:echo|say")));

  // A Remote grant admits matching remote pages in any window, and never a local page.
  ASSERT_TRUE(backend().navigate("other", "https://ok.example/page"));
  // EchoPlugin has no "remote" command, so "not found" is the sign of success here: the grant let
  // the call through to dispatch.
  EXPECT_EQ(backend().invoke("other", "plugin:echo|remote"), err(notFound("plugin:echo|remote")));
  ASSERT_TRUE(backend().navigate("other", "https://ok.example.evil/page"));
  EXPECT_EQ(backend().invoke("other", "plugin:echo|remote"), err(refused("plugin:echo|remote")));
  ASSERT_TRUE(backend().navigate("other", kLocal));
  EXPECT_EQ(backend().invoke("other", "plugin:echo|remote"), err(refused("plugin:echo|remote")));
}

TEST_F(Bridge, PassingCallsNobodyHandlesAreNotFound) {
  // Both keys are granted by testPolicy. The first reaches EchoPlugin, whose handle returns false;
  // the second names a plugin that was not registered. The page gets the same text for both.
  for (const std::string_view key : {"plugin:echo|unknown", "plugin:absent|say"}) {
    EXPECT_EQ(backend().invoke("main", key), err(notFound(key))) << key;
  }
}

TEST_F(Bridge, CommandFailuresGoBackToThePage) {
  // The exception thrown inside handle does not leave the bridge; its what() text, "boom", is put
  // into the reply.
  EXPECT_EQ(backend().invoke("main", "plugin:echo|throw"),
            err("Command plugin:echo|throw failed: boom"));
  // This command returns true without using its responder, so the bridge has to supply the answer
  // or the page would wait forever.
  EXPECT_EQ(backend().invoke("main", "plugin:echo|silent"),
            err("command finished without an answer"));
  // The shell is still answering afterwards.
  EXPECT_EQ(backend().invoke("main", "plugin:echo|say", 1), ok(1));
}

// A command may cause another call while it runs; the bridge holds nothing across dispatch.
TEST_F(Bridge, CommandsMayCallTheBridgeWhileTheyRun) {
  // The inner call answers {"ok":"inner"}, and the outer command resolves with that entire
  // envelope, hence the doubled ok.
  EXPECT_EQ(backend().invoke("main", "plugin:echo|reenter"), ok(ok("inner")));
}

TEST_F(Bridge, OwnCommandsPassForLocalPagesInAnyWindow) {
  // "hello" has no entry in the policy. With appCommandsListed false, a program command needs just
  // a local page, whatever the window.
  EXPECT_EQ(backend().invoke("main", "hello"), ok("hi"));
  EXPECT_EQ(backend().invoke("other", "hello"), ok("hi"));
  EXPECT_EQ(backend().invoke("other", "nothing"), err(notFound("nothing")));
  ASSERT_TRUE(backend().navigate("other", "https://ok.example/page"));
  EXPECT_EQ(backend().invoke("other", "hello"), err(refused("hello")));
  // On a remote page an unknown command is refused exactly like a known one, so the reply does not
  // tell the page which commands exist.
  EXPECT_EQ(backend().invoke("other", "nothing"), err(refused("nothing")));
}

TEST(BridgeWithListedAppCommands, OwnCommandsNeedGrantsToo) {
  // Passing true sets appCommandsListed, after which program commands go by the grants. "hello"
  // has none and is refused even on a local page; "listed" is granted to "main", so "other" is
  // refused.
  TestShell shell(testing_support::testContext(testing_support::testPolicy(true)));
  HeadlessBackend& backend = *shell.backend;
  ASSERT_TRUE(backend.navigate("main", kLocal));
  ASSERT_TRUE(backend.openWindow("other", kLocal));
  EXPECT_EQ(backend.invoke("main", "hello"), err(refused("hello")));
  EXPECT_EQ(backend.invoke("main", "listed"), ok("hi"));
  EXPECT_EQ(backend.invoke("other", "listed"), err(refused("listed")));
}

TEST_F(Bridge, ReplyEchoesTheMessageId) {
  // The id comes back with its own JSON type, number or string, and refusals carry it as well as
  // successes.
  EXPECT_EQ(backend().post("main", message("plugin:echo|say", 2, json(41))),
            (std::vector<json>{{{"ok", 2}, {"id", 41}}}));
  EXPECT_EQ(backend().post("other", message("plugin:echo|say", 2, json("x"))),
            (std::vector<json>{{{"err", refused("plugin:echo|say")}, {"id", "x"}}}));
}

TEST_F(Bridge, BytesPayloadReachesTheCommandAsBytes) {
  // Four Base64 characters without padding hold three bytes. EchoPlugin answers a bytes payload
  // with its size, so 3 shows that the text was decoded before the command saw it.
  const json m{{"key", backend().invocationKey()}, {"cmd", "plugin:echo|say"}, {"bytes", "AAEC"}};
  EXPECT_EQ(backend().post("main", m.dump()), std::vector<json>{ok(3)});
}

TEST_F(Bridge, DropsWithoutReplyWhatItCannotTrust) {
  const std::string key = backend().invocationKey();
  // These have no key, a shortened key, a made-up key, or no object to hold one. The body with bad
  // Base64 and the deeply nested one have answers of their own when the key is right; here they
  // must get no reply.
  for (const std::string& body :
       {std::string("not json"), std::string("[1]"),
        json{{"cmd", "plugin:echo|say"}, {"payload", 1}}.dump(),
        json{{"key", key.substr(1)}, {"cmd", "plugin:echo|say"}}.dump(),
        json{{"key", "valid"}, {"cmd", "hello"}}.dump(),
        json{{"key", key.substr(1)}, {"cmd", "plugin:echo|say"}, {"bytes", "%%%"}}.dump(),
        "[" + std::string(20000, '[') + std::string(20000, ']') + "]"}) {
    EXPECT_TRUE(backend().post("main", body).empty()) << body.substr(0, 80);
  }
}

// A page's promise must settle whatever the page got wrong, so every message with this run's key
// is answered: the malformed ones with what is wrong, and none of them runs.
TEST_F(Bridge, AnswersEveryMessageWithThisRunsKey) {
  // Dumping the key as JSON adds its quotes, so it can be spliced into the raw message text below.
  // The bodies are written as text because a lone surrogate has to arrive in its unparsed form.
  const std::string key = json(backend().invocationKey()).dump();
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  const std::string tooDeep = "the message nests deeper than 128 levels of arrays and objects";
  // The id is returned even when the payload is too deep to accept, so the page can match the
  // error to its call. In case 2 the lone surrogate becomes U+FFFD, whose UTF-8 form is the three
  // bytes shown, and the call is answered with ok. The last case uses stash because running it
  // would leave data behind.
  const struct {
    std::string body;
    json reply;
  } cases[] = {
      {R"({"key":)" + key + R"(,"id":1,"cmd":"plugin:echo|say","payload":{"x":)" + deep + "}}",
       {{"err", tooDeep}, {"id", 1}}},
      {R"({"key":)" + key + R"(,"id":2,"cmd":"plugin:echo|say","payload":{"name":"\ud800"}})",
       {{"ok", {{"name", "\xEF\xBF\xBD"}}}, {"id", 2}}},
      {R"({"key":)" + key + R"(,"id":3,"cmd":"plugin:echo|say","bytes":"%%%"})",
       {{"err", "\"bytes\" is not valid Base64"}, {"id", 3}}},
      {R"({"key":)" + key + R"(,"id":4,"cmd":"plugin:echo|say","bytes":"AA==","payload":{}})",
       {{"err", "a bridge message carries \"payload\" or \"bytes\", not both"}, {"id", 4}}},
      {R"({"key":)" + key + R"(,"id":5})",
       {{"err", "a bridge message needs a \"cmd\""}, {"id", 5}}},
      {R"({"key":)" + key + R"(,"cmd":"plugin:echo|stash","payload":)" + deep + "}",
       {{"err", tooDeep}}},
  };
  for (const auto& [body, reply] : cases) {
    EXPECT_EQ(backend().post("main", body), std::vector<json>{reply}) << body.substr(0, 100);
  }
  // Nothing was stashed by the refused call.
  EXPECT_EQ(backend().invoke("main", std::string(kFetchChannelDataCommand), {{"id", 1}}),
            err("no data for channel 1"));
}

// A call is judged by the address the engine reports for the view. When the document that sent it
// is another one, of another origin, the call comes too late for its own page and must not run
// with the rights of the page that replaced it.
TEST_F(Bridge, CallFromADocumentThatIsNoLongerShownDoesNotRun) {
  const auto from = [&](std::string_view document) {
    return json{{"key", backend().invocationKey()},
                {"cmd", "plugin:echo|say"},
                {"payload", 1},
                {"document", document}}
        .dump();
  };
  const std::string gone = "Command plugin:echo|say was sent by a page that is no longer shown";
  // Origins are compared, not full addresses. Another port counts as another origin, while a
  // different path, a fragment or capitals in the scheme and host do not. With about:blank on both
  // sides the call is not treated as outdated, but it then fails the access check.
  const struct {
    std::string_view shown;
    std::string_view document;
    json reply;
  } cases[] = {
      {kLocal, "https://remote.example/start", err(gone)},
      {kLocal, "trellis://localhost:1/index.html", err(gone)},
      {kLocal, "about:blank", err(gone)},
      {kLocal, "trellis://localhost/other.html#part", ok(1)},
      {kLocal, "TRELLIS://LOCALHOST/index.html", ok(1)},
      {"about:blank", "about:blank", err(refused("plugin:echo|say"))},
      {"about:blank", kLocal, err(gone)},
  };
  for (const auto& [shown, document, reply] : cases) {
    SCOPED_TRACE(std::string(shown) + " / " + std::string(document));
    // Navigation sets the address the backend reports; the document field in the body is what the
    // page claims. The two are set separately so that they can disagree.
    ASSERT_TRUE(backend().navigate("main", shown));
    EXPECT_EQ(backend().post("main", from(document)), std::vector<json>{reply});
  }
}

TEST_F(Bridge, ChannelDataGoesWithTheDocumentItWasMadeFor) {
  const std::string fetch(kFetchChannelDataCommand);
  // stash answers with a channel id, which is all that the later fetch needs to name the data.
  const json kept = backend().invoke("main", "plugin:echo|stash", 1)->at("ok");
  const json dropped = backend().invoke("main", "plugin:echo|stash", 2)->at("ok");
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", kept}}), ok(1));
  // The address is the same as before, yet the data is dropped: loading a page again makes a new
  // document.
  ASSERT_TRUE(backend().navigate("main", kLocal));
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", dropped}}),
            err("no data for channel " + dropped.dump()));

  const json closed = backend().invoke("main", "plugin:echo|stash", 3)->at("ok");
  // Reopening under the same label must not inherit data either, so entries cannot outlive the
  // window just because the label matches.
  backend().closeWindow("main");
  ASSERT_TRUE(backend().openWindow("main", kLocal));
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", closed}}),
            err("no data for channel " + closed.dump()));
}

TEST_F(Bridge, ChannelDataGoesOnceToTheWebviewItWasMadeFor) {
  const json id = backend().invoke("main", "plugin:echo|stash", {{"big", "data"}})->at("ok");
  const std::string fetch(kFetchChannelDataCommand);
  // The failed attempt from "other" must not use up the entry, since "main" still receives it
  // afterwards. The second fetch from "main" finds nothing, because a successful fetch removes the
  // data.
  EXPECT_EQ(backend().invoke("other", fetch, {{"id", id}}),
            err("no data for channel " + id.dump()));
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", id}}), ok({{"big", "data"}}));
  EXPECT_EQ(backend().invoke("main", fetch, {{"id", id}}), err("no data for channel " + id.dump()));
  // Each payload breaks the id rule differently: missing, negative, a string, a fraction,
  // 4294967296 (one more than 32 unsigned bits can hold), and not an object. They get the usage
  // text and not "no data", so a bad id is not cut down to some valid one.
  for (const json& payload : {json::object(), json{{"id", -1}}, json{{"id", "1"}},
                              json{{"id", 1.5}}, json{{"id", 4294967296}}, json(1)}) {
    EXPECT_EQ(backend().invoke("main", fetch, payload),
              err("fetch_channel_data expects {\"id\": <channel id>}"))
        << payload;
  }
}

}  // namespace
}  // namespace trellis
