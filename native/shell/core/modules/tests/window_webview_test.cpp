/*
 * Gives the headless backend known facts about windows, web views and monitors, and compares the
 * JSON the window and web view modules answer with them. A command acts on the window or web view
 * named by its `label` argument, or on the caller's own when there is none, and both ways are
 * tried. Commands that change something answer null, so their effect is read back through a query
 * or from the backend.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module_harness.hpp"
#include "modules.hpp"

namespace trellis::modules {
namespace {

using testing::err;
using testing::ok;

// The two windows have opposite values for every yes-or-no fact that is queried, so an answer
// taken from the wrong window can't pass.
class WindowModuleTest : public ::testing::Test {
 protected:
  WindowModuleTest() {
    WindowFacts main;
    main.label = "main";
    main.title = "Sample";
    main.innerPosition = {330, 170};
    main.outerPosition = {320, 140};
    main.innerSize = {1920, 1200};
    main.outerSize = {1940, 1240};
    main.scaleFactor = 1.5;
    main.focused = true;
    main.theme = Theme::Dark;
    // The inner position, inner size, scale factor, theme and focus of this window are left unset,
    // so its expected answers also pin the defaults: zeros, 1.0, light and not focused.
    WindowFacts side;
    side.label = "side";
    side.title = "Side";
    side.outerPosition = {2000, 100};
    side.outerSize = {400, 300};
    side.maximized = true;
    side.minimized = true;
    side.fullscreen = true;
    side.decorated = false;
    side.resizable = false;
    side.maximizable = false;
    side.minimizable = false;
    side.closable = false;
    side.visible = false;
    side.enabled = false;
    side.alwaysOnTop = true;
    harness.openWindow(main);
    harness.openWindow(side);

    // Its position is left at the default origin. The work area starts 32 pixels down and is 32
    // shorter than the screen, 1080 - 32 = 1048, so the two rectangles can't be confused.
    MonitorFacts left;
    left.name = "eDP-1";
    left.size = {1920, 1080};
    left.workAreaPosition = {0, 32};
    left.workAreaSize = {1920, 1048};
    left.scaleFactor = 1.5;
    left.primary = false;
    // Has no name, which must come out as null, and keeps the default scale of 1.0. It begins at x
    // 1920, exactly where the left one ends.
    MonitorFacts right;
    right.position = {1920, 0};
    right.size = {2560, 1440};
    right.workAreaPosition = {1920, 0};
    right.workAreaSize = {2560, 1440};
    // The primary monitor is deliberately second in the list, so answering with the first one
    // would fail.
    right.primary = true;
    backend().setMonitors({left, right});
  }

  HeadlessBackend& backend() { return harness.backend(); }
  // The caller's name is passed as both window and web view label, which fits because the fixture
  // opens each window with a web view of the same label.
  nlohmann::json window(std::string_view command, nlohmann::json args = nlohmann::json::object(),
                        std::string_view caller = "main") {
    return harness.call(*windows, command, std::move(args), caller, caller);
  }

  const nlohmann::json leftJson = {
      {"name", "eDP-1"},
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"workArea",
       {{"position", {{"x", 0}, {"y", 32}}}, {"size", {{"width", 1920}, {"height", 1048}}}}},
      {"scaleFactor", 1.5}};
  const nlohmann::json rightJson = {
      {"name", nullptr},
      {"position", {{"x", 1920}, {"y", 0}}},
      {"size", {{"width", 2560}, {"height", 1440}}},
      {"workArea",
       {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
      {"scaleFactor", 1.0}};

  testing::ModuleHarness harness;
  std::unique_ptr<Plugin> windows = kWindowModule.make();
};

TEST_F(WindowModuleTest, FactsOfTheCallersWindowAndOfALabelledOne) {
  struct Case {
    std::string_view command;
    nlohmann::json main;
    nlohmann::json side;
  };
  // Each row holds the answers for `main` and for `side`. The last two commands answer null for
  // both windows, but still go through the label checks in the loop.
  for (const Case& c : std::vector<Case>{
           {"scale_factor", 1.5, 1.0},
           {"inner_position", {{"x", 330}, {"y", 170}}, {{"x", 0}, {"y", 0}}},
           {"outer_position", {{"x", 320}, {"y", 140}}, {{"x", 2000}, {"y", 100}}},
           {"inner_size", {{"width", 1920}, {"height", 1200}}, {{"width", 0}, {"height", 0}}},
           {"outer_size", {{"width", 1940}, {"height", 1240}}, {{"width", 400}, {"height", 300}}},
           {"is_fullscreen", false, true},
           {"is_minimized", false, true},
           {"is_maximized", false, true},
           {"is_focused", true, false},
           {"is_decorated", true, false},
           {"is_resizable", true, false},
           {"is_maximizable", true, false},
           {"is_minimizable", true, false},
           {"is_closable", true, false},
           {"is_visible", true, false},
           {"is_enabled", true, false},
           {"is_always_on_top", false, true},
           {"title", "Sample", "Side"},
           {"theme", "dark", "light"},
           {"activity_name", nullptr, nullptr},
           {"scene_identifier", nullptr, nullptr},
       }) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(window(c.command), ok(c.main));
    // `main` asks about `side` by label; the next line lets `side` ask about itself without one.
    // Both must give the same answer.
    EXPECT_EQ(window(c.command, {{"label", "side"}}), ok(c.side));
    EXPECT_EQ(window(c.command, nlohmann::json::object(), "side"), ok(c.side));
    EXPECT_EQ(window(c.command, {{"label", "gone"}}), err("no window labelled \"gone\""));
    // A label of the wrong type is an error of its own; it doesn't fall back to the caller's
    // window.
    EXPECT_EQ(window(c.command, {{"label", 1}}),
              err("invalid argument `label`: expected a string"));
  }
}

// The outer rectangle of `main` runs from x 320 to 320 + 1940 = 2260, so it reaches 340 pixels
// past the edge at 1920, while 1600 pixels of its width are on the left monitor, which is the
// expected answer. `side` runs from 2000 to 2400, wholly on the right one.
TEST_F(WindowModuleTest, Monitors) {
  EXPECT_EQ(window("available_monitors"), ok({leftJson, rightJson}));
  EXPECT_EQ(window("primary_monitor"), ok(rightJson));
  // main lies on the left monitor; side straddles nothing but the right one.
  EXPECT_EQ(window("current_monitor"), ok(leftJson));
  EXPECT_EQ(window("current_monitor", {{"label", "side"}}), ok(rightJson));

  struct Point {
    nlohmann::json args;
    nlohmann::json reply;
  };
  // A monitor includes its left and top edge but not its right one: 1919.5 is still on the left
  // monitor and 1920 is on the right. Rounding the fraction up would pick the wrong one. At y 1200
  // the point is below the left monitor, which is 1080 high, so the answer is null even though the
  // right one reaches further down.
  for (const Point& p : std::vector<Point>{
           {{{"x", 0}, {"y", 0}}, ok(leftJson)},
           {{{"x", 1919.5}, {"y", 1079}}, ok(leftJson)},
           {{{"x", 1920}, {"y", 0}}, ok(rightJson)},
           {{{"x", 100}, {"y", 1200}}, ok(nullptr)},
           {{{"x", -1}, {"y", 5}}, ok(nullptr)},
           {{{"x", 5}}, err("missing required argument `y`")},
           {{{"x", "5"}, {"y", 5}}, err("invalid argument `x`: expected a number")},
       }) {
    SCOPED_TRACE(p.args.dump());
    EXPECT_EQ(window("monitor_from_point", p.args), p.reply);
  }

  // Without monitors the list is empty, while the single lookups answer null; neither is an error.
  backend().setMonitors({});
  EXPECT_EQ(window("available_monitors"), ok(nlohmann::json::array()));
  EXPECT_EQ(window("primary_monitor"), ok(nullptr));
  EXPECT_EQ(window("current_monitor"), ok(nullptr));
}

TEST_F(WindowModuleTest, LabelsCursorAndMaximizeToggle) {
  EXPECT_EQ(window("get_all_windows"), ok({"main", "side"}));

  // With no pointer the command fails instead of reporting a made-up position. Negative
  // coordinates, as set next, are valid.
  backend().setCursor(std::nullopt);
  EXPECT_EQ(window("cursor_position"), err("no pointer"));
  backend().setCursor(PhysicalPosition{-5, 12});
  EXPECT_EQ(window("cursor_position"), ok({{"x", -5}, {"y", 12}}));

  // Toggling twice must return to the start, which shows that the command reads the present state
  // each time.
  EXPECT_EQ(window("internal_toggle_maximize"), ok(nullptr));
  EXPECT_EQ(window("is_maximized"), ok(true));
  EXPECT_EQ(window("internal_toggle_maximize"), ok(nullptr));
  EXPECT_EQ(window("is_maximized"), ok(false));
  // side is maximized but neither resizable nor maximizable: it stays as it is.
  EXPECT_EQ(window("internal_toggle_maximize", {{"label", "side"}}), ok(nullptr));
  // The toggle answers null whether or not it did anything, so only this query shows that the
  // window was left alone.
  EXPECT_EQ(window("is_maximized", {{"label", "side"}}), ok(true));
}

// The second web view is called `panel` inside the window `side`, so mixing up the two kinds of
// label shows in the results.
TEST(WebviewModule, FactsByLabelOrCaller) {
  testing::ModuleHarness harness;
  WindowFacts main;
  main.label = "main";
  WindowFacts side;
  side.label = "side";
  harness.openWindow(main);
  harness.openWindow(side, "panel");
  harness.backend().setWebviewFacts("main", {0, 0}, {1920, 1200});
  harness.backend().setWebviewFacts("panel", {10, 20}, {300, 400});
  auto webviews = kWebviewModule.make();
  // The calling window is held at `main` and only the calling web view varies. A correct answer
  // for `panel` therefore has to come from the web view's label, not from the window's.
  const auto call = [&](std::string_view command, nlohmann::json args, std::string_view caller) {
    return harness.call(*webviews, command, std::move(args), "main", caller);
  };
  EXPECT_EQ(call("get_all_webviews", nlohmann::json::object(), "main"),
            ok({{{"label", "main"}, {"windowLabel", "main"}},
                {{"label", "panel"}, {"windowLabel", "side"}}}));
  EXPECT_EQ(call("webview_position", nlohmann::json::object(), "panel"),
            ok({{"x", 10}, {"y", 20}}));
  // An explicit label wins over the caller: `panel` asks and gets the size of `main`.
  EXPECT_EQ(call("webview_size", {{"label", "main"}}, "panel"),
            ok({{"width", 1920}, {"height", 1200}}));
  EXPECT_EQ(call("webview_size", {{"label", "nope"}}, "main"),
            err("no web view labelled \"nope\""));
  EXPECT_EQ(call("internal_toggle_devtools", nlohmann::json::object(), "panel"), ok(nullptr));
  EXPECT_TRUE(harness.backend().devtoolsOpen("panel"));
  EXPECT_FALSE(harness.backend().devtoolsOpen("main"));
  // A caller that names no open web view is refused, and the check below shows the tools of
  // `panel` stay open. The next toggle, sent from `main` with a label, closes them.
  EXPECT_EQ(call("internal_toggle_devtools", nlohmann::json::object(), "ghost"),
            err("no web view labelled \"ghost\""));
  EXPECT_TRUE(harness.backend().devtoolsOpen("panel"));
  EXPECT_EQ(call("internal_toggle_devtools", {{"label", "panel"}}, "main"), ok(nullptr));
  EXPECT_FALSE(harness.backend().devtoolsOpen("panel"));
}

}  // namespace
}  // namespace trellis::modules
