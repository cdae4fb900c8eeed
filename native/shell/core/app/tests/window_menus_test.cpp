#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "trellis/window_menus.hpp"

namespace trellis {
namespace {

// One thing a page or the user does. `redrawn` is what the step must report for drawing again:
// the windows a new application menu reaches, or the window that opens when it shows a menu at
// once; setting a window's own menu always redraws just that window, and a close draws nothing.
struct Step {
  enum Kind { Open, Own, App, Close } kind;
  std::string window = {};  // Open, Own, Close
  std::string menu = {};    // Own, App: the menu's name; empty: none
  std::vector<std::string> redrawn = {};
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  // What each window shows after the steps: a menu's name, or empty for none.
  std::map<std::string, std::string> shows;
};

// Runs the steps with main and second open, each menu named by its text and activating a
// handler that reports that name, so a menu shown with another's handler is caught too.
void check(const Case& test) {
  SCOPED_TRACE(test.name);
  WindowMenus menus;
  std::vector<std::string> open{"main", "second"};
  std::string activated;
  const auto menu = [](const std::string& name) {
    if (name.empty()) return std::shared_ptr<MenuNode>();
    auto node = std::make_shared<MenuNode>();
    node->kind = MenuKind::Menu;
    node->text = name;
    return node;
  };
  const auto handler = [&activated](const std::string& name) -> MenuActivated {
    return [&activated, name](MenuNode&) { activated = name; };
  };
  for (std::size_t index = 0; index < test.steps.size(); ++index) {
    const Step& step = test.steps[index];
    SCOPED_TRACE("step " + std::to_string(index));
    std::vector<std::string> redrawn;
    switch (step.kind) {
      case Step::Open:
        open.push_back(step.window);
        if (menus.showsMenu(step.window)) redrawn.push_back(step.window);
        break;
      case Step::Own:
        menus.setOwn(step.window, menu(step.menu), handler(step.menu));
        break;
      case Step::App:
        redrawn = menus.setApp(menu(step.menu), handler(step.menu), open);
        break;
      case Step::Close:
        open.erase(std::find(open.begin(), open.end(), step.window));
        menus.closed(step.window);
        break;
    }
    EXPECT_EQ(redrawn, step.redrawn);
  }
  for (const auto& [window, expected] : test.shows) {
    const ShownMenu& shown = menus.shown(window);
    EXPECT_EQ(menus.showsMenu(window), !expected.empty()) << window;
    if (!shown.menu) continue;
    EXPECT_EQ(shown.menu->text, expected) << window;
    activated.clear();
    shown.onActivate(*shown.menu);
    EXPECT_EQ(activated, expected) << window << ": activations go to another menu's handler";
  }
}

TEST(WindowMenus, AWindowShowsItsOwnMenuElseTheApplicationsElseNone) {
  const std::vector<Case> cases{
      {"nothing set", {}, {{"main", ""}, {"second", ""}}},
      {"the application's menu reaches every open window",
       {{Step::App, "", "A", {"main", "second"}}},
       {{"main", "A"}, {"second", "A"}}},
      {"an own menu set first keeps its window out of the application's",
       {{Step::Own, "main", "B"}, {Step::App, "", "A", {"second"}}},
       {{"main", "B"}, {"second", "A"}}},
      {"an own menu set later covers the application's",
       {{Step::App, "", "A", {"main", "second"}}, {Step::Own, "second", "B"}},
       {{"main", "A"}, {"second", "B"}}},
      {"taking the own menu away shows the application's again",
       {{Step::App, "", "A", {"main", "second"}},
        {Step::Own, "main", "B"},
        {Step::Own, "main", ""}},
       {{"main", "A"}, {"second", "A"}}},
      {"taking an own menu away without an application menu shows none",
       {{Step::Own, "main", "B"}, {Step::Own, "main", ""}},
       {{"main", ""}, {"second", ""}}},
      {"a new own menu replaces the old",
       {{Step::Own, "main", "B"}, {Step::Own, "main", "C"}},
       {{"main", "C"}, {"second", ""}}},
      {"a new application menu replaces the old everywhere it shows",
       {{Step::App, "", "A", {"main", "second"}},
        {Step::Own, "second", "B"},
        {Step::App, "", "C", {"main"}}},
       {{"main", "C"}, {"second", "B"}}},
      {"taking the application's menu away leaves the own menus",
       {{Step::Own, "main", "B"},
        {Step::App, "", "A", {"second"}},
        {Step::App, "", "", {"second"}}},
       {{"main", "B"}, {"second", ""}}},
      {"a window that opens shows the application's menu at once",
       {{Step::App, "", "A", {"main", "second"}}, {Step::Open, "third", "", {"third"}}},
       {{"third", "A"}}},
      {"a window that opens without an application menu draws nothing",
       {{Step::Own, "main", "B"}, {Step::Open, "third"}},
       {{"main", "B"}, {"third", ""}}},
      {"a closed window's own menu is forgotten: the same label opens with the application's",
       {{Step::Own, "second", "B"},
        {Step::Close, "second"},
        {Step::App, "", "A", {"main"}},
        {Step::Open, "second", "", {"second"}}},
       {{"main", "A"}, {"second", "A"}}},
      {"a window opened after its label closed gets the application's menu when it comes",
       {{Step::Own, "second", "B"},
        {Step::Close, "second"},
        {Step::Open, "second"},
        {Step::App, "", "A", {"main", "second"}}},
       {{"main", "A"}, {"second", "A"}}},
      {"closing one window leaves the others' own menus",
       {{Step::Own, "main", "B"}, {Step::Own, "second", "C"}, {Step::Close, "second"}},
       {{"main", "B"}, {"second", ""}}},
      {"labels are exact", {{Step::Own, "main", "B"}}, {{"Main", ""}, {"main ", ""}, {"mai", ""}}},
  };
  for (const Case& test : cases) check(test);
}

}  // namespace
}  // namespace trellis
