// Tray icons on the desktop's status-notifier tray, through the application-indicator library.
// The tray reads icons from files, so each icon is written as a PNG into a private folder (or
// the folder the page named) and removed when it is replaced or the icon goes away.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gobject_ptr.hpp"
#include "menu_render.hpp"
#include "trellis/backend.hpp"

namespace trellis::gtk {

class TrayIcons {
 public:
  // `onPredefined` performs predefined items of tray menus (they belong to no window).
  explicit TrayIcons(std::function<void(const MenuNode&)> onPredefined);
  ~TrayIcons();
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  Expected<void> show(const TraySpec& spec, TrayCallbacks callbacks);
  Expected<void> remove(std::string_view id);
  // The ids of the icons whose menu holds `node`.
  std::vector<std::string> holding(const MenuNode& node) const;
  // Draws the icon's menu again from the model as it is now; nothing for an unknown id.
  void redrawMenu(std::string_view id);

 private:
  struct Icon;
  Expected<std::filesystem::path> writeIcon(const MenuIcon& icon,
                                            const std::optional<std::filesystem::path>& folder);
  void drawMenu(Icon& icon);

  std::function<void(const MenuNode&)> onPredefined_;
  // The session bus, connected before the first indicator asks for it (see the constructor).
  GObjectPtr<GDBusConnection> bus_;
  std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_;
  std::optional<std::filesystem::path> privateFolder_;  // made on first use
  std::uint64_t nextFile_ = 1;
};

}  // namespace trellis::gtk
