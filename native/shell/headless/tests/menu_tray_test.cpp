// Menus and tray icons through the whole shell: the built-in modules behind the real bridge, on
// the records-only backend.
#include <gtest/gtest.h>

#include "test_shell.hpp"

namespace trellis {
namespace {

using nlohmann::json;
using testing_support::grant;

// Replaces the echo policy with grants for the built-in modules. Commands missing from this list
// are refused, so a test that uses another menu, event or tray command has to add its key here.
AppContext menuContext() {
  AccessPolicy::Parts parts;
  for (const char* key :
       {"plugin:menu|new", "plugin:menu|items", "plugin:menu|set_as_window_menu",
        "plugin:menu|set_as_app_menu", "plugin:menu|set_text", "plugin:menu|popup",
        "plugin:menu|append", "plugin:event|listen", "plugin:event|emit", "plugin:resources|close",
        "plugin:tray|new", "plugin:tray|remove_by_id"}) {
    // The default origin admits local pages only, which the test with a remote page relies on.
    parts.allowed[key] = {grant({"main"})};
  }
  return testing_support::testContext(AccessPolicy(std::move(parts)));
}

class MenusThroughTheShell : public ::testing::Test {
 protected:
  // Set-up problems are thrown because gtest's ASSERT macros return from the function and cannot
  // be used in a constructor. The backend pointer is saved before ownership passes to the app, so
  // it is valid only while app lives.
  MenusThroughTheShell() {
    auto owned = std::make_unique<HeadlessBackend>();
    backend = owned.get();
    // defaults() is what brings in the menu, event, resource and tray modules; a plain Builder is
    // used where the tests add their own plugins.
    Expected<App> built = Builder::defaults().build(menuContext(), std::move(owned));
    if (!built) throw std::runtime_error(built.error().message);
    app.emplace(std::move(built.value()));
    if (app->exec() != 0) throw std::runtime_error("start-up windows failed");
    EXPECT_TRUE(backend->navigate("main", "trellis://localhost/index.html"));
  }
  // A call that gets no reply turns into the string "dropped", so a comparison fails with a
  // readable value instead of reading an empty result.
  json invoke(std::string_view cmd, const json& payload) {
    return backend->invoke("main", cmd, payload).value_or(json("dropped"));
  }

  std::optional<App> app;
  HeadlessBackend* backend = nullptr;
};

TEST_F(MenusThroughTheShell, WindowMenuItemActivationReachesThePageAsAnEvent) {
  // The check item sits one level down in a submenu, so the activation below also shows that items
  // are found by id at depth. No checked state is given.
  const json made =
      invoke("plugin:menu|new",
             {{"kind", "Menu"},
              {"items",
               {{{"kind", "Submenu"},
                 {"text", "View"},
                 {"items", {{{"kind", "Check"}, {"id", "dark"}, {"text", "Dark"}}}}}}}});
  ASSERT_TRUE(made.contains("ok")) << made.dump();
  const json rid = made["ok"]["rid"];
  EXPECT_EQ(invoke("plugin:menu|set_as_window_menu", {{"rid", rid}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(backend->windowMenu("main"));
  // The returned 1 is the listener's id, and 11 is the page's own handler number. Both come back
  // in the event, so they are given different values to keep them apart.
  EXPECT_EQ(invoke("plugin:event|listen", {{"event", "trellis://menu"}, {"handler", 11}})
                .value("ok", json()),
            1);

  // One activation turns the unset check item on, so the payload reports checked as true. Exactly
  // one event goes out, to the web view with the listener.
  ASSERT_TRUE(backend->activateMenuItem("main", "dark"));
  ASSERT_EQ(backend->emitted().size(), 1u);
  EXPECT_EQ(backend->emitted()[0].webview, "main");
  EXPECT_EQ(backend->emitted()[0].event, (json{{"event", "trellis://menu"},
                                               {"id", 1},
                                               {"handler", 11},
                                               {"payload", {{"id", "dark"}, {"checked", true}}}}));

  // The page lets go of its handle; the window keeps its menu, the id is dead.
  EXPECT_EQ(invoke("plugin:resources|close", {{"rid", rid}}), (json{{"ok", nullptr}}));
  // The window holds the menu independently of the page's resource id. Closing the id ends access
  // through it, but must not take away a menu that is on display.
  EXPECT_TRUE(backend->windowMenu("main"));
  EXPECT_EQ(invoke("plugin:menu|items", {{"rid", rid}}),
            (json{{"err", "no menu or menu item with resource id " + rid.dump()}}));
}

TEST_F(MenusThroughTheShell, AppMenuShowsInWindowsWithoutTheirOwnAndPopsUpOverThem) {
  // "main" is given no menu of its own, so asking for its window menu yields the app menu,
  // recognised by the id "app".
  const json rid = invoke("plugin:menu|new", {{"kind", "Menu"}, {"id", "app"}})["ok"]["rid"];
  EXPECT_EQ(invoke("plugin:menu|set_as_app_menu", {{"rid", rid}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(backend->windowMenu("main"));
  EXPECT_EQ(backend->windowMenu("main")->id, "app");

  // No window is named, so the popup opens over the calling window, "main". The second call names
  // a window that does not exist; it gets an error and must leave no record, which is why one
  // popup is expected below.
  EXPECT_EQ(invoke("plugin:menu|popup", {{"rid", rid}, {"at", {{"x", 8}, {"y", 6}}}}),
            (json{{"ok", nullptr}}));
  EXPECT_EQ(invoke("plugin:menu|popup", {{"rid", rid}, {"window", "gone"}}),
            (json{{"err", "no window labelled \"gone\""}}));
  ASSERT_EQ(backend->popups().size(), 1u);
  EXPECT_EQ(backend->popups()[0].window, "main");
  EXPECT_EQ(backend->popups()[0].menu->id, "app");
  ASSERT_TRUE(backend->popups()[0].at);
  EXPECT_EQ(*backend->popups()[0].at, (LogicalPosition{8, 6}));
}

TEST_F(MenusThroughTheShell, TrayComesAndGoes) {
  // The icon is filed under the id the page chose, so it can be removed by that id without keeping
  // the resource id from the reply.
  EXPECT_EQ(invoke("plugin:tray|new", {{"id", "status"}, {"title", "Sample"}})["ok"]["id"],
            "status");
  ASSERT_EQ(backend->trays().count("status"), 1u);
  EXPECT_EQ(backend->trays().at("status").spec.title, "Sample");
  EXPECT_EQ(invoke("plugin:tray|remove_by_id", {{"id", "status"}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(backend->trays().count("status"), 0u);
}

// What a hostile page posts: the same submenu twice in one menu (level upon level, doubling the
// paths through the menu), a chain of submenus one call at a time, and icons made and closed.
TEST_F(MenusThroughTheShell, HostilePageGetsErrorsAndLeavesNothingBehind) {
  // The submenus all share the id "s", so what tells them apart in these calls is the resource id
  // returned for each.
  const auto submenu = [&](json items) {
    return invoke("plugin:menu|new", {{"kind", "Submenu"}, {"id", "s"}, {"items", items}});
  };
  const json shared = submenu(json::array())["ok"]["rid"];
  // A refused build must leave the shared submenu usable: the chain below starts from it.
  EXPECT_EQ(submenu({shared, shared}),
            (json{{"err", "the item `s` is listed twice; an item sits in one menu at a time"}}));

  json bottom = shared;
  json refused;
  // Each round appends a new empty submenu to the current bottom and moves down to it. Rounds 1 to
  // 32 fill the 32 permitted levels below the first submenu, and round 33 is refused. The bound of
  // 40 ends the loop if no refusal comes, in which case refused stays null and the comparison
  // fails.
  for (int level = 1; level <= 40 && refused.is_null(); ++level) {
    const json next = submenu(json::array())["ok"]["rid"];
    const json reply = invoke("plugin:menu|append", {{"rid", bottom}, {"items", {next}}});
    if (reply.contains("err")) refused = {{"level", level}, {"err", reply["err"]}};
    bottom = next;
  }
  EXPECT_EQ(refused, (json{{"level", 33},
                           {"err",
                            "menu items nest too deep: at most 32 levels below the top "
                            "menu"}}));

  // These icons are made without an id and closed through their resource id. That must remove the
  // icon itself as well as the handle, or three would still be listed at the end.
  for (int i = 0; i < 3; ++i) {
    const json rid = invoke("plugin:tray|new", json::object())["ok"]["rid"];
    EXPECT_EQ(invoke("plugin:resources|close", {{"rid", rid}}), (json{{"ok", nullptr}}));
  }
  EXPECT_TRUE(backend->trays().empty());
}

TEST_F(MenusThroughTheShell, RemotePageIsRefusedMenusAndTrays) {
  // The window label still matches the grants, so the origin alone causes the refusal. The empty
  // tray list confirms that tray|new did not run before being refused.
  ASSERT_TRUE(backend->navigate("main", "https://remote.example/start"));
  for (const char* key : {"plugin:menu|new", "plugin:tray|new"}) {
    EXPECT_EQ(invoke(key, {{"kind", "Menu"}}),
              (json{{"err", "Command " + std::string(key) + " not allowed by ACL"}}));
  }
  EXPECT_TRUE(backend->trays().empty());
}

// Payloads nested past the bridge's limit, in a field no command reads: refused with an answer
// before any command copies or walks them, and the shell goes on answering.
TEST_F(MenusThroughTheShell, DeeplyNestedPayloadsAreRefusedWithAnAnswer) {
  // This listener makes a wrongly executed emit visible: without it, the check that nothing was
  // emitted would pass even if the command had run.
  ASSERT_EQ(invoke("plugin:event|listen", {{"event", "deep"}, {"handler", 1}}), (json{{"ok", 1}}));
  const std::string key = json(backend->invocationKey()).dump();
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  const json refused{{"err", "the message nests deeper than 128 levels of arrays and objects"}};
  for (const std::string& body : {
           R"({"key":)" + key + R"(,"cmd":"plugin:menu|new","payload":{"kind":"Menu","x":)" + deep +
               "}}",
           R"({"key":)" + key +
               R"(,"cmd":"plugin:event|emit","payload":{"event":"deep","payload":)" + deep + "}}",
       }) {
    // The key is valid, so these messages are answered and not dropped. They carry no id, so the
    // reply is the error alone.
    EXPECT_EQ(backend->post("main", body), std::vector<json>{refused});
  }
  EXPECT_TRUE(backend->emitted().empty());
  EXPECT_EQ(invoke("plugin:event|emit", {{"event", "deep"}, {"payload", 1}}),
            (json{{"ok", nullptr}}));
  // The one recorded event belongs to the shallow emit, which shows that the listener was still
  // active while the nested messages were refused.
  EXPECT_EQ(backend->emitted().size(), 1u);
}

// A listener belongs to the document that registered it. Once the web view shows another document
// (here the remote dashboard, which could read whatever reached its page), the menu's events
// reach nobody until that document listens itself.
TEST_F(MenusThroughTheShell, ListenersGoWithTheDocumentThatRegisteredThem) {
  const json rid =
      invoke("plugin:menu|new",
             {{"kind", "Menu"},
              {"items", {{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}}}}})["ok"]["rid"];
  // An app menu is used because it stays when the document changes, so the item can still be
  // activated after each navigation and only the listener is in question.
  ASSERT_EQ(invoke("plugin:menu|set_as_app_menu", {{"rid", rid}}), (json{{"ok", nullptr}}));
  ASSERT_EQ(invoke("plugin:event|listen", {{"event", "trellis://menu"}, {"handler", 5}}),
            (json{{"ok", 1}}));
  // A second listener on another event takes id 2, so ids are counted across event names.
  ASSERT_EQ(invoke("plugin:event|listen", {{"event", "other"}, {"handler", 6}}), (json{{"ok", 2}}));

  // The first address has the same origin as the registering page and the second does not.
  // Listeners are dropped in both cases, so a shared origin is not enough to keep them.
  for (const char* next : {"trellis://localhost/second.html", "https://dashboard.example/"}) {
    SCOPED_TRACE(next);
    ASSERT_TRUE(backend->navigate("main", next));
    ASSERT_TRUE(backend->activateMenuItem("main", "open"));
    EXPECT_TRUE(backend->emitted().empty());
    ASSERT_TRUE(backend->navigate("main", "trellis://localhost/index.html"));
    ASSERT_TRUE(invoke("plugin:event|listen", {{"event", "trellis://menu"}, {"handler", 7}})
                    .contains("ok"));
    ASSERT_TRUE(backend->activateMenuItem("main", "open"));
    ASSERT_EQ(backend->emitted().size(), 1u);
    // Handler 7 belongs to the new registration. With one event in total, the old listener with
    // handler 5 has not come back on returning to its address.
    EXPECT_EQ(backend->emitted()[0].event["handler"], 7);
    // The next round begins by expecting no events, so this round's record has to be cleared.
    backend->clearEmitted();
  }
  // Nor does a listener outlive its window.
  backend->closeWindow("main");
  // The new window has the same label and shows the same app menu, so activation succeeds, yet the
  // listener registered before the close receives nothing.
  ASSERT_TRUE(backend->openWindow("main", "trellis://localhost/index.html"));
  ASSERT_TRUE(backend->activateMenuItem("main", "open"));
  EXPECT_TRUE(backend->emitted().empty());
}

}  // namespace
}  // namespace trellis
