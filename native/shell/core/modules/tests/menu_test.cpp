/*
 * Checks menus at two levels: parsing, naming and inserting as direct function calls on values and
 * MenuNode trees, then the same rules through JSON commands sent to the module. Commands name
 * menus and items by the resource id that an earlier command handed out. The menu, image, resource
 * and event modules run on one shared harness, so an id made by one can be used or closed by
 * another. Its backend records menu changes, window menus, popups and emitted events, which the
 * tests read after the commands. Refusals are compared as whole messages, so rewording one breaks
 * a test here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu_model.hpp"
#include "module_harness.hpp"
#include "modules.hpp"

namespace trellis::modules {
namespace {

using nlohmann::json;
using testing::err;
using testing::ok;

// Modifiers are read in any letter case and order and printed in a fixed order, so "shift+ctrl+S"
// gives "Ctrl+Shift+S". A trailing plus is the key itself: "Ctrl++" prints as "Ctrl+Plus", which
// the next row shows parses back to the same text.
TEST(Accelerator, ParsesAndPrintsCanonically) {
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"CmdOrCtrl+Shift+s", "Ctrl+Shift+S"},
      {"shift+ctrl+S", "Ctrl+Shift+S"},
      {"Alt+F4", "Alt+F4"},
      {"Super+f24", "Super+F24"},
      {"Ctrl++", "Ctrl+Plus"},
      {"Ctrl+Plus", "Ctrl+Plus"},
      {"Option+esc", "Alt+Escape"},
      {"Control+Return", "Ctrl+Enter"},
      {"Meta+ArrowUp", "Super+Up"},
      {"7", "7"},
      {"PageDown", "PageDown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseAccelerator(c.text);
    // An ASSERT leaves the test body on failure, so the dereference below never sees a failed
    // parse; the rows after a failing one are then not run.
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(acceleratorText(*parsed), c.canonical);
  }
}

// A name parsed to an item must print as the same name, because the page both sends these names
// and reads them back in the `item` field.
TEST(PredefinedItems, NamesRoundTripAndAnotherDesktopsItemsAreRefused) {
  for (const char* name :
       {"separator", "copy", "cut", "paste", "select_all", "undo", "redo", "minimize", "maximize",
        "fullscreen", "hide", "show_all", "close_window", "quit", "about"}) {
    SCOPED_TRACE(name);
    auto item = predefinedItemNamed(name);
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(predefinedItemName(*item), name);
  }
  EXPECT_EQ(predefinedItemText(PredefinedItem::ShowAll), "Show All");
  // These names are recognised but refused, with a message that differs from the "unknown
  // predefined item" an unheard-of name such as `launch` gets through the `new` command.
  for (const char* name : {"services", "hide_others", "bring_all_to_front"}) {
    SCOPED_TRACE(name);
    auto item = predefinedItemNamed(name);
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().message,
              "the predefined item `" + std::string(name) + "` is not available on this platform");
  }
}

// The last part is read as the key, so "Ctrl+Shift" fails on the key `Shift` rather than for lack
// of one. Function keys run from F1 to F24, hence the refusals of F0 and F25. Cmd and Ctrl count
// as one modifier here, which makes "Cmd+Ctrl+A" a repeat.
TEST(Accelerator, RefusesWhatNoKeyboardCanPress) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "no key"},
      {"Ctrl+", "no key"},
      {"Ctrl+Shift", "unknown key `Shift`"},
      {"Hyper+A", "unknown modifier `Hyper`"},
      {"Ctrl+Ctrl+A", "a modifier given twice"},
      {"Cmd+Ctrl+A", "a modifier given twice"},
      {"Ctrl+F25", "unknown key `F25`"},
      {"Ctrl+F0", "unknown key `F0`"},
      {"Ctrl+AB", "unknown key `AB`"},
      {"Ctrl++A", "empty part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseAccelerator(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message,
              "invalid accelerator `" + std::string(c.text) + "`: " + c.why);
  }
}

// The tree under test is root > outer > inner, with `item` and `other` left loose. Every refused
// insert runs against this same tree, so a case that changed it would upset the ones after it.
TEST(MenuModel, InsertKeepsMenusOutOfThemselves) {
  // The nodes get a kind but no id, which is why the expected messages name the item as an empty
  // pair of backquotes.
  const auto node = [](MenuKind kind) {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    return made;
  };
  auto root = node(MenuKind::Menu);
  auto outer = node(MenuKind::Submenu);
  auto inner = node(MenuKind::Submenu);
  auto item = node(MenuKind::Item);
  ASSERT_TRUE(insertItems(root, 0, std::vector{outer}));
  ASSERT_TRUE(insertItems(outer, 0, std::vector{inner}));
  auto other = node(MenuKind::Submenu);

  // Some rows break two rules and so pin the order of the checks: `outer` already sits in root,
  // yet putting it into `inner` must report the cycle, not that it is already in a menu. Position
  // 2 is refused because root holds one item; position 1 would still be allowed, as an append.
  const struct {
    const char* what;
    std::shared_ptr<MenuNode> into;
    std::vector<std::shared_ptr<MenuNode>> items;
    std::size_t position;
    const char* error;
  } refused[] = {
      {"a submenu into itself",
       outer,
       {outer},
       0,
       "a submenu cannot go inside itself or one of its own submenus"},
      {"a submenu into its own child",
       inner,
       {outer},
       0,
       "a submenu cannot go inside itself or one of its own submenus"},
      {"a Menu into a submenu",
       inner,
       {root},
       0,
       "a Menu cannot go inside another menu; use a Submenu"},
      {"anything into a plain item", item, {other}, 0, "a MenuItem holds no items"},
      {"past the end", root, {item}, 2, "position 2 is past the end of a menu of 1 items"},
      {"an item in another menu",
       other,
       {inner},
       0,
       "the item `` is already in a menu; remove it from there first"},
      {"an item again into its own menu",
       outer,
       {inner},
       1,
       "the item `` is already in a menu; remove it from there first"},
      {"one item twice",
       other,
       {item, item},
       0,
       "the item `` is listed twice; an item sits in one menu at a time"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    // A refused insert must leave the target as it was. For the item listed twice this means the
    // whole list is checked before its first entry goes in.
    const std::size_t before = c.into->items.size();
    auto inserted = insertItems(c.into, c.position, c.items);
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error().message, c.error);
    EXPECT_EQ(c.into->items.size(), before);
  }
  // `item` was offered to root and to `other` and refused by both, so it must not have been given
  // a parent on the way; a leftover link would make the later insert fail as already in a menu.
  EXPECT_TRUE(item->parent.expired());

  // Taken out of its menu, a submenu may go into another.
  EXPECT_EQ(removeItem(*outer, 0), inner);
  // `contains` looks below the direct items: root still holds `outer`, but no longer reaches
  // `inner` through it.
  EXPECT_FALSE(root->contains(*inner));
  ASSERT_TRUE(insertItems(other, 0, std::vector{inner, item}));
  // Position 1 equals root's current size, so this appends. `item` is now two levels below root,
  // by way of `other`, and not under its sibling `outer`.
  ASSERT_TRUE(insertItems(root, 1, std::vector{other}));
  EXPECT_TRUE(root->contains(*item));
  EXPECT_FALSE(outer->contains(*item));
}

// Drives the menu module by commands, as a page would. gtest builds a new fixture for each test,
// so harness and modules start afresh and no test depends on menus made by another.
class MenuModuleTest : public ::testing::Test {
 protected:
  MenuModuleTest() {
    // The scale factor is 2 rather than 1 so that physical and logical positions differ; the popup
    // test relies on it. Commands that name no window act on "main".
    WindowFacts main;
    main.label = "main";
    main.scaleFactor = 2.0;
    harness.openWindow(main);
  }

  json call(std::string_view command, json args) {
    return harness.call(*menu, command, Payload(std::move(args)));
  }
  // The reply's value; fails the test on an error.
  json value(std::string_view command, json args) {
    const json reply = call(command, std::move(args));
    // ASSERT cannot be used in a function that returns a value, so after an error the test goes on
    // with a null result.
    EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
    return reply.value("ok", json());
  }
  // Returns the new handle. If `new` was refused, the null value holds no number, and the
  // conversion throws, which ends the test.
  std::uint32_t make(json spec) {
    return value("new", std::move(spec))["rid"].get<std::uint32_t>();
  }
  // Makes a 2x1 image, which needs 2 x 1 x 4 = 8 bytes, and returns its id for use as an `icon`
  // argument.
  std::uint32_t image() {
    const json reply = harness.call(
        *images, "new", json{{"rgba", std::vector<int>(8, 200)}, {"width", 2}, {"height", 1}});
    return reply["ok"].get<std::uint32_t>();
  }

  // Declared before the modules, so it is destroyed after them.
  testing::ModuleHarness harness;
  std::unique_ptr<Plugin> menu = kMenuModule.make();
  std::unique_ptr<Plugin> images = kImageModule.make();
  std::unique_ptr<Plugin> resources = kResourcesModule.make();
  std::unique_ptr<Plugin> events = kEventModule.make();
};

TEST_F(MenuModuleTest, BuildsEveryKindAndReadsItBack) {
  const std::uint32_t icon = image();
  const std::uint32_t root = make({
      {"kind", "Menu"},
      {"id", "root"},
      {"items",
       {{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}},
        {{"kind", "Check"}, {"id", "wrap"}, {"text", "Wrap"}, {"checked", true}},
        {{"kind", "Icon"}, {"id", "pic"}, {"text", "Picture"}, {"icon", icon}},
        {{"kind", "Predefined"}, {"item", "separator"}, {"id", "sep"}},
        {{"kind", "Predefined"}, {"item", "copy"}, {"id", "copy"}},
        {{"kind", "Submenu"},
         {"id", "more"},
         {"text", "More"},
         {"enabled", false},
         {"items", {{{"kind", "MenuItem"}, {"id", "deep"}, {"text", "Deep"}}}}}}},
  });
  json items = value("items", {{"rid", root}});
  ASSERT_EQ(items.size(), 6u);
  // The ids are only checked for being numbers and then dropped, so that the rest can be compared
  // as one literal.
  for (json& item : items) {
    EXPECT_TRUE(item["rid"].is_number_unsigned());
    item.erase("rid");
  }
  // The fields depend on the kind. Where an accelerator is possible but not set it reads as null,
  // while a Submenu and the Predefined items leave the field out. A separator has neither text nor
  // enabled state, and `copy` gets its text from its name. An Icon item does not report its icon,
  // nor a Submenu its items, which need an `items` call of their own.
  EXPECT_EQ(items, json::parse(R"([
    {"id": "open", "kind": "MenuItem", "text": "Open", "enabled": true, "accelerator": "Ctrl+O"},
    {"id": "wrap", "kind": "Check", "text": "Wrap", "enabled": true, "checked": true,
     "accelerator": null},
    {"id": "pic", "kind": "Icon", "text": "Picture", "enabled": true, "accelerator": null},
    {"id": "sep", "kind": "Predefined", "item": "separator"},
    {"id": "copy", "kind": "Predefined", "text": "Copy", "enabled": true, "item": "copy"},
    {"id": "more", "kind": "Submenu", "text": "More", "enabled": false}
  ])"));

  const json wrap = value("get", {{"rid", root}, {"id", "wrap"}});
  EXPECT_EQ(value("text", {{"rid", wrap["rid"]}}), "Wrap");
  EXPECT_EQ(value("is_checked", {{"rid", wrap["rid"]}}), true);
  EXPECT_EQ(value("is_enabled", {{"rid", wrap["rid"]}}), true);
  EXPECT_EQ(value("get", {{"rid", root}, {"id", "deep"}}), nullptr);  // direct items only
  const json more = value("get", {{"rid", root}, {"id", "more"}});
  EXPECT_EQ(value("items", {{"rid", more["rid"]}})[0]["id"], "deep");
}

TEST_F(MenuModuleTest, ChangesReachTheItemAndTheBackend) {
  const std::uint32_t root = make({{"kind", "Menu"}});
  const std::uint32_t check = make({{"kind", "Check"}, {"text", "A"}});
  const std::uint32_t pic = make({{"kind", "Icon"}, {"text", "P"}});
  // Items listed by id are put in as they are, so the handles `check` and `pic` keep working on
  // the items now inside root.
  EXPECT_EQ(call("append", {{"rid", root}, {"items", {check, pic}}}), ok(nullptr));

  EXPECT_EQ(call("set_text", {{"rid", check}, {"text", "B"}}), ok(nullptr));
  EXPECT_EQ(call("set_enabled", {{"rid", check}, {"enabled", false}}), ok(nullptr));
  EXPECT_EQ(call("set_checked", {{"rid", check}, {"checked", true}}), ok(nullptr));
  EXPECT_EQ(call("set_accelerator", {{"rid", check}, {"accelerator", "alt+shift+k"}}), ok(nullptr));
  EXPECT_EQ(call("set_icon", {{"rid", pic}, {"icon", image()}}), ok(nullptr));
  // The `new` commands add nothing to this count. The changes are counted even though root has not
  // been set as the menu of any window.
  EXPECT_EQ(harness.backend().menuChanges(), 6u);  // the append and each change

  const json items = value("items", {{"rid", root}});
  EXPECT_EQ(items[0]["text"], "B");
  EXPECT_EQ(items[0]["enabled"], false);
  EXPECT_EQ(items[0]["checked"], true);
  EXPECT_EQ(items[0]["accelerator"], "Alt+Shift+K");
  // Null takes the accelerator away, whereas a missing argument is an error for setters such as
  // `set_enabled`.
  EXPECT_EQ(call("set_accelerator", {{"rid", check}, {"accelerator", nullptr}}), ok(nullptr));
  EXPECT_EQ(value("items", {{"rid", root}})[0]["accelerator"], nullptr);
  EXPECT_EQ(call("set_icon", {{"rid", pic}, {"icon", 9999}}),
            err("no image with resource id 9999"));
}

TEST_F(MenuModuleTest, PositionsOfInsertRemoveAndRemoveAt) {
  const std::uint32_t root = make({{"kind", "Menu"}});
  // An item given as an object is created by the command that inserts it. The steps below give
  // [c], then [a, c], then [a, b, c]; the insert at 9 is refused and changes nothing.
  const auto item = [&](const char* id) { return json{{"kind", "MenuItem"}, {"id", id}}; };
  EXPECT_EQ(call("append", {{"rid", root}, {"items", {item("c")}}}), ok(nullptr));
  EXPECT_EQ(call("prepend", {{"rid", root}, {"items", {item("a")}}}), ok(nullptr));
  EXPECT_EQ(call("insert", {{"rid", root}, {"items", {item("b")}}, {"position", 1}}), ok(nullptr));
  EXPECT_EQ(call("insert", {{"rid", root}, {"items", {item("x")}}, {"position", 9}}),
            err("position 9 is past the end of a menu of 3 items"));
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const json& i : value("items", {{"rid", root}})) out.push_back(i["id"]);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));

  EXPECT_EQ(value("remove_at", {{"rid", root}, {"position", 1}})["id"], "b");
  // Removing past the end succeeds with null, unlike inserting there, which is an error.
  EXPECT_EQ(call("remove_at", {{"rid", root}, {"position", 5}}), ok(nullptr));
  // The handle has to be fetched while `c` is still in the menu, since `get` searches the menu's
  // items. It outlives the removal, so the second `remove` fails because the item is not in the
  // menu, not because the id is unknown.
  const json c = value("get", {{"rid", root}, {"id", "c"}});
  EXPECT_EQ(call("remove", {{"rid", root}, {"item", c["rid"]}}), ok(nullptr));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(call("remove", {{"rid", root}, {"item", c["rid"]}}),
            err("item " + c["rid"].dump() + " is not in menu " + std::to_string(root)));
}

TEST_F(MenuModuleTest, KindRulesAndBadArgumentsAreClearErrors) {
  const std::uint32_t root = make({{"kind", "Menu"}});
  const std::uint32_t plain = make({{"kind", "MenuItem"}, {"text", "x"}});
  const std::uint32_t sub = make({{"kind", "Submenu"}, {"text", "s"}});
  const std::uint32_t separator = make({{"kind", "Predefined"}, {"item", "separator"}});
  // Each row breaks one rule, except that `set_icon` on the MenuItem also names an id that is no
  // image: the kind is checked first, so its message wins. Errors use the kind's name as the page
  // spells it, such as MenuItem.
  const struct {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"new",
       {{"kind", "Button"}},
       "unknown menu item kind `Button`: expected Menu, Submenu, MenuItem, Check, Icon or "
       "Predefined"},
      {"new", json::object(), "missing required argument `kind`"},
      {"new", {{"kind", "Menu"}, {"text", "t"}}, "a Menu has no text"},
      {"new", {{"kind", "MenuItem"}, {"checked", true}}, "a MenuItem has no checked state"},
      {"new", {{"kind", "MenuItem"}, {"items", json::array()}}, "a MenuItem has no items"},
      {"new", {{"kind", "Submenu"}, {"accelerator", "Ctrl+A"}}, "a Submenu has no accelerator"},
      {"new",
       {{"kind", "Predefined"}, {"item", "services"}},
       "the predefined item `services` is not available on this platform"},
      {"new", {{"kind", "Predefined"}, {"item", "launch"}}, "unknown predefined item `launch`"},
      {"new",
       {{"kind", "MenuItem"}, {"accelerator", "Ctrl+Nope"}},
       "invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {"new",
       {{"kind", "Menu"}, {"items", {{{"kind", "Menu"}}}}},
       "a Menu cannot go inside another menu; use a Submenu"},
      {"new",
       {{"kind", "Menu"}, {"items", {"seven"}}},
       "invalid argument `items`: expected an array of resource ids and item objects"},
      {"text", {{"rid", root}}, "a Menu has no text"},
      {"text", {{"rid", separator}}, "a Predefined has no text"},
      {"is_checked", {{"rid", plain}}, "a MenuItem has no checked state"},
      {"set_checked", {{"rid", plain}, {"checked", true}}, "a MenuItem has no checked state"},
      {"set_icon", {{"rid", plain}, {"icon", 1}}, "a MenuItem has no icon"},
      {"set_enabled", {{"rid", plain}}, "missing required argument `enabled`"},
      {"set_enabled",
       {{"rid", plain}, {"enabled", "yes"}},
       "invalid argument `enabled`: expected a boolean"},
      {"items", {{"rid", plain}}, "a MenuItem has no items"},
      {"append",
       {{"rid", sub}, {"items", {sub}}},
       "a submenu cannot go inside itself or one of its own submenus"},
      {"set_as_window_menu",
       {{"rid", sub}},
       "only a Menu can be a window's or the application's menu, not a Submenu"},
      {"set_as_window_menu",
       {{"rid", root}, {"window", "nowhere"}},
       "no window labelled \"nowhere\""},
      {"popup",
       {{"rid", root}, {"at", {{"x", 1}}}},
       "invalid argument `at`: expected an object with numbers `x` and `y` and an optional "
       "`type` \"Physical\" or \"Logical\""},
      {"text", {{"rid", 4242}}, "no menu or menu item with resource id 4242"},
      {"text", json::array(), "invalid arguments: expected a JSON object"},
      {"set_as_windows_menu_for_nsapp",
       {{"rid", root}},
       "`set_as_windows_menu_for_nsapp` is not available on this platform"},
      {"set_as_help_menu_for_nsapp",
       {{"rid", root}},
       "`set_as_help_menu_for_nsapp` is not available on this platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(call(c.command, c.args), err(c.error));
  }
  // `sub` was the target of the refused append of itself and must still be empty.
  EXPECT_TRUE(value("items", {{"rid", sub}}).empty());
}

// A handle and the item behind it live separately: closing the handle frees the id, while the menu
// keeps the item alive.
TEST_F(MenuModuleTest, ClosedHandleIsRefusedWhileTheItemStaysInItsMenu) {
  const std::uint32_t root = make({{"kind", "Menu"}, {"items", {{{"kind", "MenuItem"}}}}});
  const std::uint32_t item = value("items", {{"rid", root}})[0]["rid"];
  EXPECT_EQ(harness.call(*resources, "close", json{{"rid", item}}), ok(nullptr));
  EXPECT_EQ(call("text", {{"rid", item}}),
            err("no menu or menu item with resource id " + std::to_string(item)));
  // The page can reach the item again through its menu, by a new handle.
  const std::uint32_t again = value("items", {{"rid", root}})[0]["rid"];
  // A closed id is not handed out again here, so a page still holding the old one gets an error
  // rather than some other item.
  EXPECT_NE(again, item);
  EXPECT_EQ(call("text", {{"rid", again}}), ok(""));
}

// The first listed item is valid and the second is not, so handing out ids while still reading the
// list would use one up before the failure.
TEST_F(MenuModuleTest, FailedNewHandsOutNoHandles) {
  const std::uint32_t before = make({{"kind", "Menu"}});
  EXPECT_EQ(call("new", {{"kind", "Menu"},
                         {"items", {{{"kind", "MenuItem"}}, {{"kind", "Check"}, {"icon", 1}}}}}),
            err("a Check has no icon"));
  // Resource ids count up; a handle taken by the failed call would show as a gap.
  EXPECT_EQ(make({{"kind", "Menu"}}), before + 1);
}

TEST_F(MenuModuleTest, WindowMenuReplacesAndActivationsReachListeners) {
  const std::uint32_t first = make({{"kind", "Menu"}, {"id", "first"}});
  const std::uint32_t second =
      make({{"kind", "Menu"},
            {"id", "second"},
            {"items", {{{"kind", "Check"}, {"id", "mute"}, {"text", "Mute"}}}}});
  // With no `window` given, the calling window's menu is set. The reply is the menu that was
  // replaced, so it is null here and `first` on the next call, which names "main" outright.
  EXPECT_EQ(call("set_as_window_menu", {{"rid", first}}), ok(nullptr));
  EXPECT_EQ(value("set_as_window_menu", {{"rid", second}, {"window", "main"}})["id"], "first");
  ASSERT_TRUE(harness.backend().windowMenu("main"));
  EXPECT_EQ(harness.backend().windowMenu("main")->id, "second");

  // The listener has to be registered before the activations, as the test expects one emitted
  // event per activation for this handler.
  harness.call(*events, "listen", json{{"event", "trellis://menu"}, {"handler", 5}});
  // Taken just before the activations so that only their changes are counted. Each one flips the
  // check mark, which starts out unset: true after the first, false after the second.
  const std::size_t changesBefore = harness.backend().menuChanges();
  ASSERT_TRUE(harness.backend().activateMenuItem("main", "mute"));
  ASSERT_TRUE(harness.backend().activateMenuItem("main", "mute"));
  const auto& emitted = harness.backend().emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event["payload"], (json{{"id", "mute"}, {"checked", true}}));
  EXPECT_EQ(emitted[1].event["payload"], (json{{"id", "mute"}, {"checked", false}}));
  EXPECT_EQ(emitted[0].event["handler"], 5);
  // The check mark follows elsewhere.
  EXPECT_EQ(harness.backend().menuChanges() - changesBefore, 2u);

  // The application's menu is kept apart from the window's: the first call replaces nothing,
  // although "main" already has a menu.
  EXPECT_EQ(call("set_as_app_menu", {{"rid", first}}), ok(nullptr));
  EXPECT_EQ(value("set_as_app_menu", {{"rid", second}})["id"], "first");
  ASSERT_TRUE(harness.backend().appMenu());
  EXPECT_EQ(harness.backend().appMenu()->id, "second");
}

TEST_F(MenuModuleTest, PopupAtPhysicalOrLogicalPositionOrThePointer) {
  const std::uint32_t root = make({{"kind", "Menu"}});
  // Without a `type` the position is physical and is divided by the scale factor: 100 / 2 = 50 and
  // 40 / 2 = 20. The logical one below passes through unchanged, and leaving `at` out records no
  // position, which stands for the pointer.
  EXPECT_EQ(call("popup", {{"rid", root}, {"at", {{"x", 100}, {"y", 40}}}}), ok(nullptr));
  EXPECT_EQ(call("popup", {{"rid", root}, {"at", {{"x", 10}, {"y", 4}, {"type", "Logical"}}}}),
            ok(nullptr));
  EXPECT_EQ(call("popup", {{"rid", root}}), ok(nullptr));
  const auto& popups = harness.backend().popups();
  ASSERT_EQ(popups.size(), 3u);
  ASSERT_TRUE(popups[0].at && popups[1].at);
  EXPECT_EQ(*popups[0].at, (LogicalPosition{50, 20}));  // the window's scale factor is 2
  EXPECT_EQ(*popups[1].at, (LogicalPosition{10, 4}));
  EXPECT_FALSE(popups[2].at);
  EXPECT_EQ(popups[2].window, "main");
}

TEST_F(MenuModuleTest, AnItemSitsInOneMenuAtATime) {
  const std::uint32_t shared = make({{"kind", "Submenu"}, {"id", "shared"}, {"text", "s"}});
  const std::string refused = "the item `shared` is already in a menu; remove it from there first";
  // Listed twice in one call, the item would sit in the new menu twice: nothing is made.
  EXPECT_EQ(call("new", {{"kind", "Submenu"}, {"text", "s"}, {"items", {shared, shared}}}),
            err("the item `shared` is listed twice; an item sits in one menu at a time"));
  const std::uint32_t first = make({{"kind", "Submenu"}, {"text", "a"}, {"items", {shared}}});
  const std::uint32_t second = make({{"kind", "Menu"}});
  EXPECT_EQ(call("new", {{"kind", "Menu"}, {"items", {shared}}}), err(refused));
  EXPECT_EQ(call("append", {{"rid", second}, {"items", {shared}}}), err(refused));
  // Appending to the menu that already holds the item is refused too, rather than treated as a
  // move to the end.
  EXPECT_EQ(call("append", {{"rid", first}, {"items", {shared}}}), err(refused));
  EXPECT_EQ(value("items", {{"rid", first}}).size(), 1u);
  EXPECT_TRUE(value("items", {{"rid", second}}).empty());

  // Taken out, by either command, it may go elsewhere.
  EXPECT_EQ(call("remove", {{"rid", first}, {"item", shared}}), ok(nullptr));
  EXPECT_EQ(call("append", {{"rid", second}, {"items", {shared}}}), ok(nullptr));
  EXPECT_EQ(value("remove_at", {{"rid", second}, {"position", 0}})["id"], "shared");
  EXPECT_EQ(call("append", {{"rid", first}, {"items", {shared}}}), ok(nullptr));
  // A menu that is gone, closed and shown nowhere, holds it no longer.
  EXPECT_EQ(harness.call(*resources, "close", json{{"rid", first}}), ok(nullptr));
  // `shared` survives the closing of `first` through its own handle. Its link to the parent does
  // not keep that menu alive, so once `first` is gone the item counts as free.
  EXPECT_EQ(call("append", {{"rid", second}, {"items", {shared}}}), ok(nullptr));
}

TEST_F(MenuModuleTest, NestingStaysBoundedHoweverTheMenuIsBuilt) {
  const std::string tooDeep = "menu items nest too deep: at most 32 levels below the top menu";
  const auto submenu = [&] { return make({{"kind", "Submenu"}, {"text", "s"}}); };

  // Downwards: each new submenu goes into the deepest so far.
  const std::uint32_t top = submenu();
  std::uint32_t bottom = top;
  // After this loop `bottom` sits 32 levels below `top`, which is exactly the limit.
  for (int level = 1; level <= 32; ++level) {
    const std::uint32_t next = submenu();
    ASSERT_EQ(call("append", {{"rid", bottom}, {"items", {next}}}), ok(nullptr)) << level;
    bottom = next;
  }
  EXPECT_EQ(call("append", {{"rid", bottom}, {"items", {submenu()}}}), err(tooDeep));
  // A plain item counts as a level just as a submenu does.
  EXPECT_EQ(call("append", {{"rid", bottom}, {"items", {{{"kind", "MenuItem"}}}}}), err(tooDeep));
  EXPECT_TRUE(value("items", {{"rid", bottom}}).empty());
  // The Menu that would show the chain is one level more.
  EXPECT_EQ(call("new", {{"kind", "Menu"}, {"items", {top}}}), err(tooDeep));

  // Upwards: each new submenu holds the one before.
  const std::uint32_t deepest = submenu();
  std::uint32_t held = deepest;
  // After this loop `held` has 31 levels below it, the lowest being `deepest`.
  for (int level = 1; level <= 31; ++level) {
    held = make({{"kind", "Submenu"}, {"text", "s"}, {"items", {held}}});
  }
  // Here `held` would sit at level 2 and `deepest` at 2 + 31 = 33, one too many. The refusal must
  // also leave `held` without a parent, or the next `new` could not take it.
  EXPECT_EQ(
      call("new", {{"kind", "Submenu"}, {"items", {{{"kind", "Submenu"}, {"items", {held}}}}}}),
      err(tooDeep));
  const std::uint32_t menu = make({{"kind", "Menu"}, {"items", {held}}});
  // `deepest` is now at level 32 below `menu`. The target has nothing below it, so the check must
  // also count the levels above it to refuse this item at level 33.
  EXPECT_EQ(call("prepend", {{"rid", deepest}, {"items", {{{"kind", "MenuItem"}}}}}), err(tooDeep));
  EXPECT_EQ(value("items", {{"rid", menu}}).size(), 1u);

  // In one description.
  json nested = {{"kind", "MenuItem"}};
  // Wraps the item in 33 submenus, which puts it at level 33 below the outermost. Peeling one off,
  // as the last check does, leaves it at level 32, which is allowed.
  for (int level = 0; level < 33; ++level) nested = {{"kind", "Submenu"}, {"items", {nested}}};
  EXPECT_EQ(call("new", nested), err(tooDeep));
  EXPECT_TRUE(call("new", nested["items"][0]).contains("ok"));
}

TEST_F(MenuModuleTest, DefaultMenuHasTheUsualSubmenusAndAnAboutForThePackage) {
  const std::uint32_t root = value("create_default", json::object())["rid"];
  std::vector<std::string> titles;
  for (const json& sub : value("items", {{"rid", root}})) titles.push_back(sub["text"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  // Index 4 is Help, by the order of titles just checked.
  const json help = value("items", {{"rid", root}})[4];
  EXPECT_EQ(value("items", {{"rid", help["rid"]}})[0]["item"], "about");
}

}  // namespace
}  // namespace trellis::modules
