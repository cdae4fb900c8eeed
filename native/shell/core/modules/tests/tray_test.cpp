/*
 * Drives the tray module through its commands on the headless backend, with the menu, image,
 * resource and event modules sharing the same services. Images and menus are first created by
 * their own modules, and the ids those return are passed to the tray commands. Each change is then
 * checked on the tray the backend holds, not just in the reply. Events travel the other way: a
 * test fires the callbacks stored with a tray and reads what was emitted to the listeners.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "module_harness.hpp"
#include "modules.hpp"

namespace trellis::modules {
namespace {

using nlohmann::json;
using testing::err;
using testing::ok;

// GoogleTest builds a new fixture for each test, so tray ids such as `t` can be reused between
// tests without clashing.
class TrayModuleTest : public ::testing::Test {
 protected:
  // Returns the whole reply envelope, for checks on errors and on commands that answer null.
  json call(std::string_view command, json args) {
    return harness.call(*tray, command, Payload(std::move(args)));
  }
  // Unwraps a reply that must succeed. An error is recorded as a failure with its text, and null
  // is returned so the test can go on; a null result without a failure is therefore a real answer,
  // as `get_by_id` gives for an unknown id.
  json value(std::string_view command, json args) {
    const json reply = call(command, std::move(args));
    EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
    return reply.value("ok", json());
  }
  // Looks up what the backend shows now, or nullptr when it has no such tray. The pointer refers
  // to the backend's own entry, so it must not be used after that tray is removed; the tests call
  // this again after each command.
  const TraySpec* shown(const std::string& id) {
    const auto found = harness.backend().trays().find(id);
    return found == harness.backend().trays().end() ? nullptr : &found->second.spec;
  }

  // Declared before the modules and so destroyed after them, which keeps the services alive as
  // long as the modules that were called with them.
  testing::ModuleHarness harness;
  std::unique_ptr<Plugin> tray = kTrayModule.make();
  std::unique_ptr<Plugin> menu = kMenuModule.make();
  std::unique_ptr<Plugin> images = kImageModule.make();
  std::unique_ptr<Plugin> resources = kResourcesModule.make();
  std::unique_ptr<Plugin> events = kEventModule.make();
};

// An absolute folder on any platform: the root of the working directory's drive.
std::filesystem::path absolute(std::string_view relative) {
  return std::filesystem::current_path().root_path() / relative;
}

TEST_F(TrayModuleTest, NewShowsTheIconWithItsOptions) {
  // Two by two pixels of four bytes each need 16 bytes, the length checked on the icon later. The
  // reply for an image is used directly as the `icon` argument, while a menu's id has to be taken
  // from the `rid` field of its reply.
  const json image = harness.call(
      *images, "new", json{{"rgba", std::vector<int>(16, 9)}, {"width", 2}, {"height", 2}})["ok"];
  const json root = harness.call(*menu, "new", json{{"kind", "Menu"}})["ok"]["rid"];
  const json made = value("new", {{"id", "status"},
                                  {"icon", image},
                                  {"menu", root},
                                  {"title", "Sample"},
                                  {"tempDirPath", absolute("tmp/icons/../tray").string()}});
  EXPECT_EQ(made["id"], "status");
  const TraySpec* spec = shown("status");
  // A missing tray must end the test here, since the lines below read through the pointer.
  ASSERT_NE(spec, nullptr);
  ASSERT_TRUE(spec->icon);
  EXPECT_EQ(spec->icon->width, 2u);
  EXPECT_EQ(spec->icon->rgba.size(), 16u);
  ASSERT_TRUE(spec->menu);
  EXPECT_EQ(spec->menu->kind, MenuKind::Menu);
  EXPECT_EQ(spec->title, "Sample");
  // `visible` wasn't passed, so this checks the default.
  EXPECT_TRUE(spec->visible);
  // The folder was given as `tmp/icons/../tray`; the stored path has the `..` folded away.
  EXPECT_EQ(spec->tempDir, absolute("tmp/tray").lexically_normal());

  EXPECT_EQ(call("new", {{"id", "status"}}), err("a tray icon with id `status` exists"));
  // Without an id, one is made up.
  EXPECT_TRUE(value("new", json::object())["id"].is_string());
}

// Setters find the tray by its resource id, not by the `id` string given at creation. Their reply
// is null on success, so each one is followed by a look at the backend to see that the value
// arrived.
TEST_F(TrayModuleTest, SettersChangeWhatIsShown) {
  const json rid = value("new", {{"id", "t"}})["rid"];
  EXPECT_EQ(call("set_title", {{"rid", rid}, {"title", "Busy"}}), ok(nullptr));
  EXPECT_EQ(shown("t")->title, "Busy");
  // Null clears the title instead of setting an empty one; `set_menu` below detaches the menu in
  // the same way.
  EXPECT_EQ(call("set_title", {{"rid", rid}, {"title", nullptr}}), ok(nullptr));
  EXPECT_FALSE(shown("t")->title);
  EXPECT_EQ(call("set_visible", {{"rid", rid}, {"visible", false}}), ok(nullptr));
  EXPECT_FALSE(shown("t")->visible);
  EXPECT_EQ(call("set_temp_dir_path", {{"rid", rid}, {"path", absolute("var/tmp/x").string()}}),
            ok(nullptr));
  EXPECT_EQ(shown("t")->tempDir, absolute("var/tmp/x").lexically_normal());
  const json root = harness.call(*menu, "new", json{{"kind", "Menu"}})["ok"]["rid"];
  EXPECT_EQ(call("set_menu", {{"rid", rid}, {"menu", root}}), ok(nullptr));
  EXPECT_TRUE(shown("t")->menu);
  EXPECT_EQ(call("set_menu", {{"rid", rid}, {"menu", nullptr}}), ok(nullptr));
  EXPECT_FALSE(shown("t")->menu);
  // What only some trays can show goes to the backend to show or refuse.
  EXPECT_EQ(call("set_tooltip", {{"rid", rid}, {"tooltip", "Ready"}}), ok(nullptr));
  EXPECT_EQ(shown("t")->tooltip, "Ready");
  EXPECT_EQ(call("set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}), ok(nullptr));
  EXPECT_TRUE(shown("t")->iconAsTemplate);
  EXPECT_EQ(call("set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", false}}), ok(nullptr));
  EXPECT_FALSE(shown("t")->menuOnLeftClick);
}

TEST_F(TrayModuleTest, RefusalsChangeNothing) {
  const json rid = value("new", {{"id", "t"}, {"title", "Kept"}})["rid"];
  // A live resource of the wrong kind: the id resolves, but a single item can't serve as a tray's
  // menu.
  const json item = harness.call(*menu, "new", json{{"kind", "MenuItem"}})["ok"]["rid"];
  // Covers wrong values, missing arguments and ids that don't resolve. The error texts are
  // compared in full, so changing the wording of a message means changing its row.
  const struct {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"set_temp_dir_path",
       {{"rid", rid}, {"path", "relative/dir"}},
       "invalid argument `path`: expected an absolute folder path without NUL characters"},
      {"set_menu",
       {{"rid", rid}, {"menu", item}},
       "a tray icon's menu must be a Menu or a Submenu"},
      {"set_icon", {{"rid", rid}, {"icon", 777}}, "no image with resource id 777"},
      {"set_visible", {{"rid", rid}}, "missing required argument `visible`"},
      {"set_title", {{"rid", 555}, {"title", "x"}}, "no tray icon with resource id 555"},
      {"set_icon_as_template",
       {{"rid", rid}, {"asTemplate", "yes"}},
       "invalid argument `asTemplate`: expected a boolean"},
      {"new", {{"id", ""}}, "invalid argument `id`: expected a non-empty string"},
      {"new", {{"menuOnLeftClick", 1}}, "invalid argument `menuOnLeftClick`: expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(call(c.command, c.args), err(c.error));
  }
  EXPECT_EQ(shown("t")->title, "Kept");
  // The two `new` rows in the table were refused, so `t` must still be the only tray.
  EXPECT_EQ(harness.backend().trays().size(), 1u);

  // The backend's refusal leaves the tray as it was shown, and makes no new one.
  harness.backend().refuseTrays("a tray icon tooltip is not available on this platform");
  EXPECT_EQ(call("set_tooltip", {{"rid", rid}, {"tooltip", "hi"}}),
            err("a tray icon tooltip is not available on this platform"));
  harness.backend().refuseTrays(std::nullopt);
  // An accepted change after the refused one shows whether the refused tooltip was kept somewhere
  // and slipped through with it; the tooltip must still be unset.
  EXPECT_EQ(call("set_title", {{"rid", rid}, {"title", "Later"}}), ok(nullptr));
  EXPECT_FALSE(shown("t")->tooltip);
  harness.backend().refuseTrays("refused");
  EXPECT_EQ(call("new", {{"id", "u"}}), err("refused"));
  harness.backend().refuseTrays(std::nullopt);
  // The refused `new` must not leave its id taken, so `u` is unknown here and can be created on
  // the next line.
  EXPECT_EQ(value("get_by_id", {{"id", "u"}}), nullptr);
  EXPECT_EQ(value("new", {{"id", "u"}})["id"], "u");
}

TEST_F(TrayModuleTest, RemoveByIdAndClosingTheLastHandleTakeTheIconAway) {
  const json first = value("new", {{"id", "a"}})["rid"];
  // Looking up a tray hands out a further resource id for the same icon, which is why it differs
  // from `first`. The icon stays as long as one of the two is open.
  const json second = value("get_by_id", {{"id", "a"}});
  ASSERT_TRUE(second.is_number_unsigned());
  EXPECT_NE(second, first);
  EXPECT_EQ(value("get_by_id", {{"id", "nobody"}}), nullptr);

  // Two handles: closing one leaves the icon.
  EXPECT_EQ(harness.call(*resources, "close", json{{"rid", first}}), ok(nullptr));
  EXPECT_NE(shown("a"), nullptr);
  EXPECT_EQ(harness.call(*resources, "close", json{{"rid", second}}), ok(nullptr));
  EXPECT_EQ(shown("a"), nullptr);
  EXPECT_EQ(value("get_by_id", {{"id", "a"}}), nullptr);

  const json kept = value("new", {{"id", "b"}})["rid"];
  // Removal by id takes the icon away at once, though the handle `kept` is still open. Using that
  // handle then reports the removed tray by name, not an unknown resource id.
  EXPECT_EQ(call("remove_by_id", {{"id", "b"}}), ok(nullptr));
  EXPECT_EQ(shown("b"), nullptr);
  EXPECT_EQ(call("set_title", {{"rid", kept}, {"title", "x"}}),
            err("the tray icon `b` was removed"));
  EXPECT_EQ(call("remove_by_id", {{"id", "b"}}), err("no tray icon with id `b`"));
  // Its id is free again.
  EXPECT_EQ(value("new", {{"id", "b"}})["id"], "b");
}

TEST_F(TrayModuleTest, IconAndMenuEventsReachListeners) {
  // The handler numbers tell the two listeners apart in the emitted events.
  harness.call(*events, "listen", json{{"event", "trellis://tray"}, {"handler", 1}});
  harness.call(*events, "listen", json{{"event", "trellis://menu"}, {"handler", 2}});
  const json root = harness.call(
      *menu, "new",
      json{{"kind", "Menu"},
           {"items", {{{"kind", "MenuItem"}, {"id", "show"}, {"text", "Show"}}}}})["ok"]["rid"];
  value("new", {{"id", "t"}, {"menu", root}});
  // These are the functions the module gave the backend with the tray; calling them stands for a
  // click on the icon and a choice in its menu.
  const TrayCallbacks& callbacks = harness.backend().trays().at("t").callbacks;
  callbacks.onIconEvent({{"type", "Click"}, {"button", "Middle"}});
  callbacks.onMenuItem(*shown("t")->menu->items[0]);
  const auto& emitted = harness.backend().emitted();
  // One event per callback, with neither reaching the other listener. The check must stop the test
  // on failure because the elements are indexed next.
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event["handler"], 1);
  // The module adds the tray's `id` to the payload it got from the backend. A menu event carries
  // only the id of the chosen item, not that of the tray.
  EXPECT_EQ(emitted[0].event["payload"],
            (json{{"type", "Click"}, {"button", "Middle"}, {"id", "t"}}));
  EXPECT_EQ(emitted[1].event["handler"], 2);
  EXPECT_EQ(emitted[1].event["payload"], (json{{"id", "show"}}));
}

}  // namespace
}  // namespace trellis::modules
