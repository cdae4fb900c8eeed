// The Linux backend: GTK 3 windows with one WebKitGTK web view each, on GLib's main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/backend.hpp"
#include "trellis/gtk/backend.hpp"
#include "trellis/open_windows.hpp"
#include "trellis/opener.hpp"
#include "trellis/window_menus.hpp"

namespace trellis::gtk {

class WindowHost;
class WebContexts;
class TrayIcons;
class DesktopNotifier;
class Downloads;

class GtkBackend final : public Backend {
 public:
  ~GtkBackend() override;

  // Backend
  std::vector<std::string> localOrigins() const override;
  Expected<void> run(RunCallbacks callbacks) override;
  Expected<void> createWindow(const WindowSpec& spec) override;
  void emit(std::string_view webview, const nlohmann::json& event) override;
  std::vector<std::string> windowLabels() const override;
  Expected<WindowFacts> windowFacts(std::string_view window) const override;
  std::vector<WebviewFacts> webviews() const override;
  std::vector<MonitorFacts> monitors() const override;
  Expected<PhysicalPosition> cursorPosition() const override;
  Expected<void> toggleMaximize(std::string_view window) override;
  Expected<void> toggleDevtools(std::string_view webview) override;
  SystemOpener& systemOpener() override { return *opener_; }
  Expected<void> setWindowMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                               MenuActivated onActivate) override;
  Expected<void> setAppMenu(std::shared_ptr<MenuNode> menu, MenuActivated onActivate) override;
  Expected<void> popupMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                           std::optional<LogicalPosition> at, MenuActivated onActivate) override;
  void menuChanged(const MenuNode& node) override;
  Expected<void> showTray(const TraySpec& spec, TrayCallbacks callbacks) override;
  Expected<void> removeTray(std::string_view id) override;

 private:
  friend Expected<std::unique_ptr<Backend>> makeBackend(std::unique_ptr<SystemOpener> opener);
  explicit GtkBackend(std::unique_ptr<SystemOpener> opener);

  void windowDestroyed(WindowHost& host);
  void quit();

  // Draws the menu the window shows, or none.
  void drawWindowMenu(WindowHost& host);
  std::shared_ptr<const MenuActions> actionsFor(std::string window, MenuActivated onItem);
  // The platform's own action of a predefined item, for the window it was chosen in (empty for
  // a tray menu, which belongs to no window).
  void perform(const MenuNode& item, std::string_view window);
  void redrawChangedMenus();

  std::unique_ptr<SystemOpener> opener_;
  std::unique_ptr<WebContexts> contexts_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<Downloads> downloads_;
  // Closed windows are swept once their signals have returned; the last one to close, or a fatal
  // error, quits the loop.
  OpenWindows<WindowHost> hosts_;
  RunCallbacks callbacks_;
  GMainLoop* loop_ = nullptr;  // while run() runs
  guint ready_ = 0;            // pending start-up callback
  guint sweep_ = 0;            // pending release of closed windows
  WindowMenus menus_;
  struct PopupRelease {
    void operator()(GtkMenu* menu) const;
  };
  std::unique_ptr<GtkMenu, PopupRelease> popup_;
  std::unique_ptr<TrayIcons> trays_;
  // Menus are drawn again once the loop is back in control: a change may come from an item's
  // own activation, while GTK still uses its widget.
  guint redraw_ = 0;
  std::set<std::string, std::less<>> staleWindowMenus_;
  std::set<std::string, std::less<>> staleTrayMenus_;
};

}  // namespace trellis::gtk
