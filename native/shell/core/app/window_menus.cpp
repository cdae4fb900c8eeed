/*
 * Decides which menu each window shows: its own if it has one, else the application's. The order
 * in which menus are set doesn't matter, as the choice is made on lookup.
 */
#include "trellis/window_menus.hpp"

#include <utility>

namespace trellis {

const ShownMenu& WindowMenus::shown(std::string_view window) const {
  const auto own = own_.find(window);
  // app_ may hold a null menu, so callers must check the menu in what they get.
  return own != own_.end() ? own->second : app_;
}

void WindowMenus::setOwn(std::string_view window, std::shared_ptr<MenuNode> menu,
                         MenuActivated onActivate) {
  if (menu) {
    own_[std::string(window)] = {std::move(menu), std::move(onActivate)};
  } else if (const auto own = own_.find(window); own != own_.end()) {
    own_.erase(own);
  }
}

std::vector<std::string> WindowMenus::setApp(std::shared_ptr<MenuNode> menu,
                                             MenuActivated onActivate,
                                             std::span<const std::string> open) {
  app_ = {std::move(menu), std::move(onActivate)};
  std::vector<std::string> redraw;
  for (const std::string& window : open) {
    // Windows with their own menu look the same afterwards. The others are listed even when the
    // new menu is null, so that the old one disappears.
    if (!own_.contains(window)) redraw.push_back(window);
  }
  return redraw;
}

void WindowMenus::closed(std::string_view window) { setOwn(window, nullptr, {}); }

}  // namespace trellis
