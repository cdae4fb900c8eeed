// The Windows backend: a Win32 message loop, one WindowHost per window, and what the modules ask of
// the platform (window and monitor facts, the system opener).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu_render.hpp"
#include "runtime_loader.hpp"
#include "tray_icons.hpp"
#include "trellis/backend.hpp"
#include "trellis/open_windows.hpp"
#include "trellis/opener.hpp"
#include "trellis/window_menus.hpp"
#include "window_host.hpp"

namespace trellis::win32 {

class Win32Backend final : public Backend {
 public:
  Win32Backend(RuntimeSearch search, std::unique_ptr<SystemOpener> opener);
  ~Win32Backend() override;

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
  struct Popup {
    std::string window;
    std::unique_ptr<RenderedMenu> menu;
    POINT at;
  };

  // Menus (menus.cpp).
  std::shared_ptr<const MenuActions> actionsFor(std::string window, MenuActivated onItem);
  void drawWindowMenu(WindowHost& host);
  std::optional<LRESULT> menuMessage(WindowHost& host, UINT message, WPARAM w, LPARAM l);
  bool acceleratorKey(WindowHost& host, UINT key, bool repeat);
  // A key message for a window whose menu bar binds it becomes that item's command.
  bool translateAccelerator(const MSG& message);
  void showPopup(WindowHost& host, unsigned serial);
  void perform(const MenuNode& item, std::string_view window);
  void toggleFullscreen(WindowHost& host);
  void activateGuarded(RenderedMenu& menu, UINT command);

  void newWindowRequested(WindowHost& host, std::string_view url);
  // The first failure decides which dialog the end of the run shows.
  void noteFailure(StartupFailure shown);
  void fail(Fatal fatal);

  // Declared before the hosts: its libraries keep the runtime's code loaded while any of its
  // objects live.
  RuntimeSearch search_;
  std::unique_ptr<SystemOpener> opener_;
  RunCallbacks callbacks_;
  std::optional<std::wstring> runtimeVersion_;
  std::optional<StartupFailure> shown_;
  bool running_ = false;
  // Windows closed from inside their own window procedure are swept once the loop has them back;
  // the last one to close, or a fatal error, quits the loop.
  OpenWindows<WindowHost> hosts_;

  WindowMenus menus_;
  // What each window's menu bar shows, by label.
  std::map<std::string, std::unique_ptr<RenderedMenu>, std::less<>> menuBars_;
  // Menus replaced while the user had a menu open: they go once no menu is open.
  std::vector<std::unique_ptr<RenderedMenu>> retiredMenus_;
  unsigned menuLoops_ = 0;
  // Popups asked for and not yet shown, by serial; the one open now is owned by its caller.
  std::map<unsigned, Popup> popups_;
  unsigned nextPopup_ = 1;
  RenderedMenu* openPopup_ = nullptr;
  UINT showPopupMessage_ = RegisterWindowMessageW(L"TrellisShowPopup");
  std::unique_ptr<TrayIcons> trays_;
  // The frame of each window the Fullscreen item made fill its monitor, to go back to.
  struct SavedFrame {
    LONG_PTR style;
    WINDOWPLACEMENT placement;
  };
  std::map<std::string, SavedFrame, std::less<>> fullscreen_;
};

}  // namespace trellis::win32
