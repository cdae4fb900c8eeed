// Which menu each window's menu bar shows: the window's own, else the application's, else none.
// Every backend follows this one rule and only draws what it answers; which windows must be
// drawn again after a change follows from it too.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/menu.hpp"

namespace trellis {

// A menu where it is shown, with where its activations go.
struct ShownMenu {
  std::shared_ptr<MenuNode> menu;  // null: none
  MenuActivated onActivate;
};

class WindowMenus {
 public:
  // What `window` shows now; `menu` is null when it shows none.
  const ShownMenu& shown(std::string_view window) const;
  bool showsMenu(std::string_view window) const { return shown(window).menu != nullptr; }
  // The application's menu, shown by every window without one of its own.
  const ShownMenu& app() const { return app_; }

  // Gives `window` a menu of its own, or with a null `menu` takes it away so that the window
  // shows the application's again. Either way the window must be drawn again.
  void setOwn(std::string_view window, std::shared_ptr<MenuNode> menu, MenuActivated onActivate);

  // Sets the application's menu (null: none). Returns the windows among `open` that show it,
  // in the order given: they must be drawn again.
  [[nodiscard]] std::vector<std::string> setApp(std::shared_ptr<MenuNode> menu,
                                                MenuActivated onActivate,
                                                std::span<const std::string> open);

  // `window` is gone: its own menu is forgotten, so that a later window with the same label
  // starts with the application's like any new one.
  void closed(std::string_view window);

 private:
  std::map<std::string, ShownMenu, std::less<>> own_;
  ShownMenu app_;
};

}  // namespace trellis
