/*
 * Checks the list of built-in modules, then the app and event modules, by sending commands through
 * ModuleHarness and comparing the JSON replies. A reply is either an ok or an err object; a bare
 * null means the module does not answer that command at all, which is different from ok(nullptr).
 * Event tests register listeners through the module itself and then read what the headless backend
 * was told to emit, so a delivery is observed at the backend and not in a real page.
 */
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "module_harness.hpp"
#include "modules.hpp"
#include "trellis/builtin_modules.hpp"

namespace trellis::modules {
namespace {

using testing::err;
using testing::ok;

TEST(BuiltinModules, InstallsEveryModuleThePolicyNames) {
  std::vector<std::string> names;
  for (const BuiltinModule& module : builtinModules()) names.emplace_back(module.make()->name());
  // Vectors compare in order, so this pins the sequence of the list as well as its content. The
  // names come from freshly made plugins, not from the list's own name field.
  EXPECT_EQ(names, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources",
                                             "tray", "webview", "window"}));
}

// The names a module gives the program are the ones it answers to, under the name it is
// installed by, and none of the commands it leaves unanswered is one it answers after all.
TEST(BuiltinModules, CommandNamesAreTheOnesEachModuleAnswers) {
  testing::ModuleHarness harness;
  WindowFacts main;
  main.label = "main";
  harness.openWindow(main);
  for (const BuiltinModule& module : builtinModules()) {
    SCOPED_TRACE(module.name);
    std::unique_ptr<Plugin> plugin = module.make();
    EXPECT_EQ(plugin->name(), module.name);
    EXPECT_FALSE(module.commands.empty());
    // Shared by both loops below, so a command that stands in both `commands` and `unanswered`
    // fails as listed twice, just like a repeat within one list.
    std::set<std::string_view> seen;
    for (std::string_view command : module.commands) {
      EXPECT_TRUE(seen.insert(command).second) << "listed twice: " << command;
      // The call passes no arguments, so a command may well reply with an error; that still counts
      // as answered, because only null means the name is unknown.
      EXPECT_NE(harness.call(*plugin, command), nullptr) << "not answered: " << command;
    }
    for (std::string_view command : module.unanswered) {
      EXPECT_TRUE(seen.insert(command).second) << "listed twice: " << command;
      EXPECT_EQ(harness.call(*plugin, command), nullptr) << "answered: " << command;
    }
  }
}

TEST(AppModule, AnswersFromTheContext) {
  AppContext context;
  context.settings.appId = "test.sample.app";
  context.packageDetails.name = "Sample";
  // Pre-release and build identifiers are lists: each is joined with dots, the first set off by
  // "-" and the second by "+", which gives "2.10.3-beta.1+build.7".
  context.packageDetails.version = {2, 10, 3, {"beta", "1"}, {"build", "7"}};
  testing::ModuleHarness harness(std::move(context));
  auto app = kAppModule.make();
  EXPECT_EQ(harness.call(*app, "version"), ok("2.10.3-beta.1+build.7"));
  EXPECT_EQ(harness.call(*app, "name"), ok("Sample"));
  EXPECT_EQ(harness.call(*app, "identifier"), ok("test.sample.app"));
  EXPECT_EQ(harness.call(*app, "trellis_version"), ok(std::string(kTrellisVersion)));
  // Null wrapped in ok is a real answer, unlike the bare null that `app_hide` gets below.
  EXPECT_EQ(harness.call(*app, "bundle_type"), ok(nullptr));
  EXPECT_EQ(harness.call(*app, "supports_multiple_windows"), ok(true));
  // Opened by no policy of ours, and not implemented: left to the bridge's "not found".
  EXPECT_EQ(harness.call(*app, "app_hide"), nullptr);
}

TEST(AppModule, ListenersBelongToTheirWebview) {
  testing::ModuleHarness harness;
  auto app = kAppModule.make();
  const nlohmann::json id = harness.call(
      *app, "register_listener", nlohmann::json{{"event", "resumed"}, {"handler", 3}})["ok"];
  // Stops the test if registration failed, since the removals below would otherwise be tried with
  // a null id.
  ASSERT_TRUE(id.is_number_unsigned());
  const nlohmann::json remove = {{"event", "resumed"}, {"id", id}};
  const std::string missing =
      "no app listener " + id.dump() + " for event `resumed` in this web view";
  // Event, id and window all match here and only the web view differs. The refusal must leave the
  // listener in place, which the owner's successful removal on the next call proves.
  EXPECT_EQ(harness.call(*app, "remove_listener", remove, "main", "other"), err(missing));
  EXPECT_EQ(harness.call(*app, "remove_listener", remove), ok(nullptr));
  // The id is spent after one removal, and a repeat reads the same as an id from another web view.
  EXPECT_EQ(harness.call(*app, "remove_listener", remove), err(missing));
  EXPECT_EQ(harness.call(*app, "register_listener",
                         nlohmann::json{{"event", "bad name"}, {"handler", 1}}),
            err("invalid event name `bad name`: use only ASCII letters, digits, `-`, `/`, `:` "
                "and `_`"));
}

// GoogleTest builds a new fixture for each test, so listeners and recorded deliveries never carry
// over from one test to the next. The harness is declared before the module and therefore outlives
// it on destruction.
class EventModuleTest : public ::testing::Test {
 protected:
  // Registers a listener from `webview` in `window`; returns its id.
  nlohmann::json listen(std::string_view event, int handler, std::string_view window,
                        std::string_view webview) {
    const nlohmann::json reply = harness.call(
        *events, "listen", nlohmann::json{{"event", event}, {"handler", handler}}, window, webview);
    EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    return reply["ok"];
  }
  // Who got what: (web view, handler) per delivery, in order.
  std::vector<std::pair<std::string, int>> deliveries() {
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& [webview, event] : harness.backend().emitted()) {
      seen.emplace_back(webview, event["handler"].get<int>());
    }
    // Reading empties the record, so the next call reports only what was emitted since. The table
    // in EmitToSelectsByTarget depends on this to judge each target by itself.
    harness.backend().clearEmitted();
    return seen;
  }

  testing::ModuleHarness harness;
  std::unique_ptr<Plugin> events = kEventModule.make();
};

TEST_F(EventModuleTest, EmitReachesEveryListenerOfTheEvent) {
  // This id is kept to compare with the delivered event further down; the listener for "other" is
  // there to show that it receives nothing.
  const nlohmann::json first = listen("saved", 1, "main", "main");
  listen("saved", 2, "side", "side");
  listen("other", 3, "main", "main");

  EXPECT_EQ(
      harness.call(*events, "emit", nlohmann::json{{"event", "saved"}, {"payload", {{"n", 1}}}}),
      ok(nullptr));
  EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, int>>{{"main", 1}, {"side", 2}}));

  harness.call(*events, "emit", nlohmann::json{{"event", "saved"}});
  // deliveries() has already cleared the first emit, so front() is from the second one, which has
  // no payload and must deliver null. The assertion keeps front() from being called on an empty
  // list.
  ASSERT_FALSE(harness.backend().emitted().empty());
  const auto& [webview, event] = harness.backend().emitted().front();
  EXPECT_EQ(event, (nlohmann::json{
                       {"event", "saved"}, {"id", first}, {"handler", 1}, {"payload", nullptr}}));
}

TEST_F(EventModuleTest, DeliveredEventCarriesThePayload) {
  const nlohmann::json id = listen("progress", 7, "main", "main");
  // In this initializer {1, "two"} becomes a JSON array, because its entries are not key and value
  // pairs; it must arrive unchanged.
  harness.call(*events, "emit", nlohmann::json{{"event", "progress"}, {"payload", {1, "two"}}});
  ASSERT_EQ(harness.backend().emitted().size(), 1u);
  EXPECT_EQ(
      harness.backend().emitted()[0],
      (HeadlessBackend::Emitted{
          "main", {{"event", "progress"}, {"id", id}, {"handler", 7}, {"payload", {1, "two"}}}}));
}

TEST_F(EventModuleTest, EmitToSelectsByTarget) {
  // Window "main" holds two web views, "main" and "inner". The shared label is what lets the table
  // tell a window target from a web view target.
  listen("e", 1, "main", "main");
  listen("e", 2, "main", "inner");
  listen("e", 3, "side", "side");
  struct Case {
    nlohmann::json target;
    std::vector<std::pair<std::string, int>> reached;
  };
  // A plain string matches a window or a web view label, so "main" reaches handlers 1 and 2. Kind
  // "Webview" with the same label reaches handler 1 alone, and "Window" reaches both web views
  // inside that window.
  for (const Case& c : std::vector<Case>{
           {{{"kind", "Any"}}, {{"main", 1}, {"inner", 2}, {"side", 3}}},
           {"main", {{"main", 1}, {"inner", 2}}},
           {{{"kind", "AnyLabel"}, {"label", "inner"}}, {{"inner", 2}}},
           {{{"kind", "Window"}, {"label", "main"}}, {{"main", 1}, {"inner", 2}}},
           {{{"kind", "Webview"}, {"label", "main"}}, {{"main", 1}}},
           {{{"kind", "Webview"}, {"label", "nobody"}}, {}},
       }) {
    SCOPED_TRACE(c.target.dump());
    // Reaching nobody is no error: the target "nobody" also replies ok with null.
    EXPECT_EQ(
        harness.call(*events, "emit_to", nlohmann::json{{"target", c.target}, {"event", "e"}}),
        ok(nullptr));
    EXPECT_EQ(deliveries(), c.reached);
  }
}

TEST_F(EventModuleTest, UnlistenStopsDeliveryForItsOwnWebviewOnly) {
  const nlohmann::json id = listen("e", 1, "main", "main");
  const nlohmann::json args = {{"event", "e"}, {"id", id}};
  const std::string missing = "no listener " + id.dump() + " for event `e` in this web view";
  // A wrong web view and then a wrong event name are refused although the id exists. Neither
  // attempt may drop the listener, or the proper `unlisten` after them would fail.
  EXPECT_EQ(harness.call(*events, "unlisten", args, "side", "side"), err(missing));
  EXPECT_EQ(harness.call(*events, "unlisten", nlohmann::json{{"event", "other"}, {"id", id}}),
            err("no listener " + id.dump() + " for event `other` in this web view"));
  EXPECT_EQ(harness.call(*events, "unlisten", args), ok(nullptr));
  EXPECT_EQ(harness.call(*events, "unlisten", args), err(missing));
  harness.call(*events, "emit", nlohmann::json{{"event", "e"}});
  EXPECT_TRUE(deliveries().empty());
}

TEST_F(EventModuleTest, RefusesBadArguments) {
  const std::string badTarget =
      "invalid argument `target`: expected a label, or an object with `kind` \"Any\", "
      "\"AnyLabel\", \"Window\" or \"Webview\" and a `label` string";
  struct Case {
    std::string_view command;
    nlohmann::json args;
    std::string error;
  };
  // Each row breaks one rule. For targets, a "Window" without a label, the unlisted kind "App" and
  // a bare number all get the same message, which spells out the accepted forms.
  for (const Case& c : std::vector<Case>{
           {"listen", {{"event", "e"}}, "missing required argument `handler`"},
           {"listen",
            {{"event", ""}, {"handler", 1}},
            "invalid event name ``: use only ASCII letters, digits, `-`, `/`, `:` and `_`"},
           {"listen",
            {{"event", "a.b"}, {"handler", 1}},
            "invalid event name `a.b`: use only ASCII letters, digits, `-`, `/`, `:` and `_`"},
           {"listen",
            {{"event", 5}, {"handler", 1}},
            "invalid argument `event`: expected a string"},
           {"emit", {{"payload", 1}}, "missing required argument `event`"},
           {"emit_to", {{"event", "e"}}, "missing required argument `target`"},
           {"emit_to", {{"event", "e"}, {"target", {{"kind", "Window"}}}}, badTarget},
           {"emit_to", {{"event", "e"}, {"target", {{"kind", "App"}, {"label", "x"}}}}, badTarget},
           {"emit_to", {{"event", "e"}, {"target", 3}}, badTarget},
           {"unlisten",
            {{"event", "e"}, {"id", "1"}},
            "invalid argument `id`: expected a non-negative integer"},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(harness.call(*events, c.command, c.args), err(c.error));
  }
  // Raw bytes are refused as a payload before any argument is looked up, so the message names no
  // argument.
  EXPECT_EQ(harness.call(*events, "emit", Payload(Bytes{1})),
            err("invalid arguments: expected a JSON object, got raw bytes"));
  EXPECT_TRUE(harness.backend().emitted().empty());
}

}  // namespace
}  // namespace trellis::modules
