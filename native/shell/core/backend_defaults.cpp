// What a backend answers for menus and trays until it has them: an error that says so, never a
// success that shows nothing.
#include <string>

#include "trellis/backend.hpp"

namespace trellis {

Error notOnThisPlatform(std::string_view what) {
  return Error{std::string(what) + " is not available on this platform"};
}

Expected<void> Backend::setWindowMenu(std::string_view, std::shared_ptr<MenuNode>, MenuActivated) {
  return notOnThisPlatform("a window menu");
}

Expected<void> Backend::setAppMenu(std::shared_ptr<MenuNode>, MenuActivated) {
  return notOnThisPlatform("an application menu");
}

Expected<void> Backend::popupMenu(std::string_view, std::shared_ptr<MenuNode>,
                                  std::optional<LogicalPosition>, MenuActivated) {
  return notOnThisPlatform("a popup menu");
}

// Nothing was ever shown, so nothing is out of date.
void Backend::menuChanged(const MenuNode&) {}

Expected<void> Backend::showTray(const TraySpec&, TrayCallbacks) {
  return notOnThisPlatform("a tray icon");
}

Expected<void> Backend::removeTray(std::string_view) { return notOnThisPlatform("a tray icon"); }

}  // namespace trellis
