// The one interface between the engine-neutral shell and a window/web-view engine. A backend
// owns the event loop, the windows and their web views; the core hands it what to create and
// receives from it what pages post. Everything here runs on the backend's main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/live/live_texts.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/menu.hpp"
#include "trellis/settings.hpp"
#include "trellis/shell.hpp"

namespace trellis {

class SystemOpener;

// Answers one request on the local origin; `url` is the full request URL as the engine gives it.
using LocalRequestHandler = std::function<LocalResponse(std::string_view url)>;

// What the core asks a backend to create for one window with its one web view (both labelled
// `settings.label`).
struct WindowSpec {
  const WindowSettings& settings;
  Image icon;
  // Run at document start in the top frame only, never in sub-frames, right after the bridge
  // set-up, in this order: documentStartScript (trellis/page_scripts.hpp) makes the one script.
  // Static text.
  std::span<const std::string_view> initScripts;
  LocalRequestHandler serveLocal;
  // The application identifier (AppSettings::appId): names the per-user browsing-data folders.
  std::string_view appId;
  // What the failure page shows (AppSettings::displayName, AppContext::liveTexts).
  std::string_view productName;
  const LiveTexts* liveTexts = &kEnglishLiveTexts;
  // The window icon drawn large, as PNG (AppContext::largeIconPng); static.
  std::span<const std::uint8_t> largeIconPng;
};

// One message a page posted to the bridge channel.
struct PageMessage {
  std::string_view window;
  std::string_view webview;
  // The calling page's URL as the engine reports it for the view, never as the page claims.
  std::string_view pageUrl;
  // The posted JSON text: {"key": ..., "cmd": ..., "payload": ...} or with "bytes" (base64),
  // and on engines without a reply channel an "id" that the reply envelope echoes.
  std::string_view body;
  // The view shows the shell's own failure page in place of another, which has no native power:
  // the message is dropped, whatever it holds.
  bool failurePage = false;
};

// Receives every page message. `reply` sends the envelope back to the calling page; it is
// called at most once, and never for a dropped message.
using MessageHandler = std::function<void(const PageMessage& message, ReplyFn reply)>;

struct RunCallbacks {
  // Goes into each web view's bridge set-up script, where page scripts cannot read it.
  std::string invocationKey;
  MessageHandler onMessage;
  // Called once when the loop is ready; an error ends the loop with that error.
  std::function<Expected<void>()> onReady;
  // The document a web view showed is gone: the view committed a navigation to another
  // document (not a same-document change), or the view itself went away.
  std::function<void(std::string_view webview)> onDocumentGone;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// A window's state as the engine reports it now; positions and sizes in physical pixels.
struct WindowFacts {
  std::string label;
  std::string title;
  PhysicalPosition innerPosition;
  PhysicalPosition outerPosition;
  PhysicalSize innerSize;
  PhysicalSize outerSize;
  double scaleFactor = 1.0;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool alwaysOnTop = false;
  Theme theme = Theme::Light;
};

struct MonitorFacts {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition workAreaPosition;
  PhysicalSize workAreaSize;
  double scaleFactor = 1.0;
  bool primary = false;
};

struct WebviewFacts {
  std::string label;
  std::string window;         // label of the window it sits in
  PhysicalPosition position;  // relative to the window's client area
  PhysicalSize size;
};

// A tray icon as the core wants it shown. The backend shows a new one for an id it does not
// have and brings an existing one up to date otherwise.
struct TraySpec {
  std::string id;
  std::optional<MenuIcon> icon;
  std::shared_ptr<MenuNode> menu;  // null: no menu
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  bool visible = true;
  // Drawn in the tint of the desktop's menu bar instead of its own colours.
  bool iconAsTemplate = false;
  // A left click opens the menu (else it reaches the page as a click).
  bool menuOnLeftClick = true;
  // Where icon files go on platforms whose tray reads icons from files; null: the backend's own
  // private folder.
  std::optional<std::filesystem::path> tempDir;
};

struct TrayCallbacks {
  MenuActivated onMenuItem;
  // A click or scroll on the icon itself: {"type": "Click", "button": ...} or
  // {"type": "Scroll", "delta": ..., "direction": ...}.
  std::function<void(const nlohmann::json& event)> onIconEvent;
};

// What a backend without menus or a tray answers, naming what the page asked for.
Error notOnThisPlatform(std::string_view what);

class Backend {
 public:
  virtual ~Backend() = default;

  // Every origin this backend serves from inside the process, scheme + host (+ port when not
  // the scheme's default), e.g. "trellis://localhost". Pages on these origins are Local.
  virtual std::vector<std::string> localOrigins() const = 0;

  // Runs the event loop until the last window closes (success) or a fatal failure ends it.
  virtual Expected<void> run(RunCallbacks callbacks) = 0;
  virtual Expected<void> createWindow(const WindowSpec& spec) = 0;

  // Delivers one event object to the page of `webview`: runs eventDeliveryScript(event)
  // (trellis/page_scripts.hpp) in its top document.
  virtual void emit(std::string_view webview, const nlohmann::json& event) = 0;

  // Read-only queries; an unknown label is an error.
  virtual std::vector<std::string> windowLabels() const = 0;
  virtual Expected<WindowFacts> windowFacts(std::string_view window) const = 0;
  virtual std::vector<WebviewFacts> webviews() const = 0;
  virtual std::vector<MonitorFacts> monitors() const = 0;
  virtual Expected<PhysicalPosition> cursorPosition() const = 0;

  virtual Expected<void> toggleMaximize(std::string_view window) = 0;
  virtual Expected<void> toggleDevtools(std::string_view webview) = 0;

  // How this platform opens URLs and files and reveals items (the opener plugin calls it).
  virtual SystemOpener& systemOpener() = 0;

  // Menus. The backend renders the model where it is shown and calls `onActivate` for each item
  // the user activates there. A null menu takes the window's (or every window's) menu away.
  virtual Expected<void> setWindowMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                                       MenuActivated onActivate);
  // The menu of every window that has none of its own, including windows created later.
  virtual Expected<void> setAppMenu(std::shared_ptr<MenuNode> menu, MenuActivated onActivate);
  // Shows `menu` over the window's web view at `at` (logical pixels of its client area), or at
  // the pointer without `at`. Returns once it is shown, not when it closes.
  virtual Expected<void> popupMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                                   std::optional<LogicalPosition> at, MenuActivated onActivate);
  // `node` changed: whatever shows it is brought up to date.
  virtual void menuChanged(const MenuNode& node);

  // Tray icons, by id.
  virtual Expected<void> showTray(const TraySpec& spec, TrayCallbacks callbacks);
  virtual Expected<void> removeTray(std::string_view id);
};

}  // namespace trellis
