// A backend without a display: windows and their web views are records that test code drives.
// The bridge, policy, plugins and modules behind it are the real ones. For tests, benchmarks and
// probes; not a product backend.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/backend.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/opener.hpp"
#include "trellis/window_menus.hpp"

namespace trellis {

class HeadlessBackend final : public Backend {
 public:
  // The origin headless pages are served from, in the form of the custom-scheme backends.
  static constexpr std::string_view kLocalOrigin = kSchemeLocalOrigin;

  struct Emitted {
    std::string webview;
    nlohmann::json event;
    bool operator==(const Emitted&) const = default;
  };

  explicit HeadlessBackend(std::vector<std::string> localOrigins = {std::string(kLocalOrigin)});

  // Backend
  std::vector<std::string> localOrigins() const override { return localOrigins_; }
  // Creates the start-up windows and returns: the records stay for the test to drive.
  Expected<void> run(RunCallbacks callbacks) override;
  Expected<void> createWindow(const WindowSpec& spec) override;
  void emit(std::string_view webview, const nlohmann::json& event) override;
  std::vector<std::string> windowLabels() const override;
  Expected<WindowFacts> windowFacts(std::string_view window) const override;
  std::vector<WebviewFacts> webviews() const override;
  std::vector<MonitorFacts> monitors() const override { return monitors_; }
  Expected<PhysicalPosition> cursorPosition() const override;
  Expected<void> toggleMaximize(std::string_view window) override;
  Expected<void> toggleDevtools(std::string_view webview) override;
  SystemOpener& systemOpener() override { return opener_; }
  Expected<void> setWindowMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                               MenuActivated onActivate) override;
  Expected<void> setAppMenu(std::shared_ptr<MenuNode> menu, MenuActivated onActivate) override;
  Expected<void> popupMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                           std::optional<LogicalPosition> at, MenuActivated onActivate) override;
  void menuChanged(const MenuNode& node) override;
  Expected<void> showTray(const TraySpec& spec, TrayCallbacks callbacks) override;
  Expected<void> removeTray(std::string_view id) override;

  // Test side. A window opened here has one web view showing `pageUrl`, labelled like the window
  // unless `webview` names it otherwise.
  Expected<void> openWindow(std::string_view label, std::string_view pageUrl,
                            std::string_view webview = {});
  // A committed navigation to another document: the core forgets what the last one left.
  Expected<void> navigate(std::string_view webview, std::string_view pageUrl);
  void closeWindow(std::string_view label);
  // The view shows the shell's failure page (or no longer does): its messages say so.
  void showFailurePage(std::string_view webview, bool shown);

  // Posts `body` as the page of `webview` would; `reply` gets each reply envelope as the engine's
  // reply channel would (none when the bridge dropped the message, or no such view is open).
  void post(std::string_view webview, std::string_view body, ReplyFn reply);
  // The same, returning every reply envelope it got.
  std::vector<nlohmann::json> post(std::string_view webview, std::string_view body);
  // Posts {"key": <this run's key>, "cmd": cmd, "payload": payload}; the one reply, or nothing
  // when the call was dropped.
  std::optional<nlohmann::json> invoke(std::string_view webview, std::string_view cmd,
                                       const nlohmann::json& payload = nlohmann::json::object());

  const std::string& invocationKey() const { return callbacks_.invocationKey; }
  const std::vector<Emitted>& emitted() const { return emitted_; }
  void clearEmitted() { emitted_.clear(); }
  RecordingOpener& opener() { return opener_; }

  // The scripts a window's pages get at document start, in order (start-up windows only).
  std::vector<std::string_view> initScripts(std::string_view window) const;
  // Asks the window's local-origin handler, as the engine would for a request (start-up windows).
  Expected<LocalResponse> request(std::string_view window, std::string_view url) const;

  void setWindowFacts(std::string_view window, WindowFacts facts);
  void setWebviewFacts(std::string_view webview, PhysicalPosition position, PhysicalSize size);
  void setMonitors(std::vector<MonitorFacts> monitors) { monitors_ = std::move(monitors); }
  // No position: the pointer is nowhere to be found, as on a display without one.
  void setCursor(std::optional<PhysicalPosition> cursor) { cursor_ = cursor; }
  bool devtoolsOpen(std::string_view webview) const;

  // The menu a window shows: its own, else the application's; null for none.
  std::shared_ptr<MenuNode> windowMenu(std::string_view window) const;
  std::shared_ptr<MenuNode> appMenu() const { return menus_.app().menu; }
  // Activates the item with `id` in the menu `window` shows, as a click there would; false when
  // there is no such enabled item.
  bool activateMenuItem(std::string_view window, std::string_view id);
  // How many times a shown menu was reported changed.
  std::size_t menuChanges() const { return menuChanges_; }
  struct ShownTray {
    TraySpec spec;
    TrayCallbacks callbacks;
  };
  const std::map<std::string, ShownTray, std::less<>>& trays() const { return trays_; }
  // While set, showing or changing a tray icon fails with this text, as a platform refuses what
  // it cannot show.
  void refuseTrays(std::optional<std::string> reason) { trayRefusal_ = std::move(reason); }
  struct Popup {
    std::string window;
    std::shared_ptr<MenuNode> menu;
    std::optional<LogicalPosition> at;
  };
  const std::vector<Popup>& popups() const { return popups_; }

 private:
  struct Window {
    WindowFacts facts;
    WebviewFacts webview;
    std::string pageUrl;
    bool failurePage = false;
    std::vector<std::string_view> initScripts;
    LocalRequestHandler serveLocal;
    bool devtoolsOpen = false;
  };

  Window* find(std::string_view label);
  const Window* find(std::string_view label) const;
  Window* findWebview(std::string_view webview);
  const Window* findWebview(std::string_view webview) const;

  std::vector<std::string> localOrigins_;
  RunCallbacks callbacks_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<Emitted> emitted_;
  WindowMenus menus_;
  std::size_t menuChanges_ = 0;
  std::map<std::string, ShownTray, std::less<>> trays_;
  std::optional<std::string> trayRefusal_;
  std::vector<Popup> popups_;
  std::vector<MonitorFacts> monitors_;
  std::optional<PhysicalPosition> cursor_ = PhysicalPosition{};
  RecordingOpener opener_;
};

}  // namespace trellis
