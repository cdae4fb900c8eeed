/*
 * Keeps each window and its one web view as a record in windows_, filed under the window's label,
 * and answers backend calls by reading or changing those records. run() stores the core's
 * callbacks, and until then posts are dropped and no document is reported gone. A posted message
 * goes from the record through onMessage to the core, and the answer comes back through the
 * ReplyFn; navigate and closeWindow report through onDocumentGone. Events, popups and tray icons
 * are only stored, for a test to read back.
 */
#include "trellis/headless.hpp"

#include <cmath>
#include <functional>

#include "trellis/open_windows.hpp"
#include "trellis/start_url.hpp"

namespace trellis {
namespace {

// Rounds to the nearest pixel, halves away from zero: 333 at a scale of 1.5 is 499.5 and becomes
// 500.
std::uint32_t physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(logical * scale));
}

Error unknown(std::string_view what, std::string_view label) {
  return Error{"no " + std::string(what) + " labelled \"" + std::string(label) + "\""};
}

// One 1920x1080 monitor at 100 %, like a bare virtual display.
MonitorFacts defaultMonitor() {
  MonitorFacts monitor;
  monitor.name = "headless-0";
  monitor.size = {1920, 1080};
  monitor.workAreaSize = {1920, 1080};
  monitor.primary = true;
  return monitor;
}

}  // namespace

HeadlessBackend::HeadlessBackend(std::vector<std::string> localOrigins)
    : localOrigins_(std::move(localOrigins)), monitors_{defaultMonitor()} {}

Expected<void> HeadlessBackend::run(RunCallbacks callbacks) {
  // Stored before onReady runs, so that whatever onReady calls on this backend already finds the
  // callbacks and the invocation key in place.
  callbacks_ = std::move(callbacks);
  return callbacks_.onReady ? callbacks_.onReady() : Expected<void>{};
}

Expected<void> HeadlessBackend::createWindow(const WindowSpec& spec) {
  const WindowSettings& settings = spec.settings;
  // Labels are the keys of windows_, so a second window with the same one is refused before
  // anything is built.
  if (find(settings.label)) return Error{"a window labelled \"" + settings.label + "\" exists"};
  Window window;
  // The first monitor in the list decides, whether or not it is the primary one; with no monitors
  // the scale is 1 and centring is skipped.
  const double scale = monitors_.empty() ? 1.0 : monitors_.front().scaleFactor;
  window.facts.label = settings.label;
  window.facts.title = settings.title;
  window.facts.scaleFactor = scale;
  window.facts.innerSize = {physical(settings.width, scale), physical(settings.height, scale)};
  window.facts.outerSize = window.facts.innerSize;
  // Centres on the monitor's full size, not its work area. An 800x600 window at scale 1 on
  // 1920x1080 lands at (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. The casts to signed
  // matter for a window larger than the monitor: a width of 2000 gives -40, where unsigned
  // arithmetic would wrap around.
  if (settings.center && !monitors_.empty()) {
    const MonitorFacts& monitor = monitors_.front();
    window.facts.innerPosition = {
        monitor.position.x + (static_cast<std::int32_t>(monitor.size.width) -
                              static_cast<std::int32_t>(window.facts.innerSize.width)) /
                                 2,
        monitor.position.y + (static_cast<std::int32_t>(monitor.size.height) -
                              static_cast<std::int32_t>(window.facts.innerSize.height)) /
                                 2};
    window.facts.outerPosition = window.facts.innerPosition;
  }
  window.facts.focused = settings.focus;
  window.facts.maximized = settings.maximized;
  window.facts.fullscreen = settings.fullscreen;
  window.facts.decorated = settings.decorations;
  window.facts.resizable = settings.resizable;
  window.facts.maximizable = settings.maximizable;
  window.facts.minimizable = settings.minimizable;
  window.facts.closable = settings.closable;
  window.facts.visible = settings.visible;
  window.facts.alwaysOnTop = settings.alwaysOnTop;
  // The view takes the window's label as its own and fills the whole inner area.
  window.webview = {settings.label, settings.label, {0, 0}, window.facts.innerSize};
  window.pageUrl = startUrl(settings.url, kLocalOrigin);
  // The record holds views, not copies, so the script text has to outlive the window.
  window.initScripts.assign(spec.initScripts.begin(), spec.initScripts.end());
  window.serveLocal = spec.serveLocal;
  windows_.emplace(settings.label, std::move(window));
  return {};
}

// Recorded whether or not a web view with that label is open, in the order of the calls.
void HeadlessBackend::emit(std::string_view webview, const nlohmann::json& event) {
  emitted_.push_back({std::string(webview), event});
}

// The labels come out sorted, as the map holds them, not in the order the windows were opened.
std::vector<std::string> HeadlessBackend::windowLabels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Expected<WindowFacts> HeadlessBackend::windowFacts(std::string_view label) const {
  const Window* window = find(label);
  if (!window) return unknownWindow(label);
  return window->facts;
}

std::vector<WebviewFacts> HeadlessBackend::webviews() const {
  std::vector<WebviewFacts> all;
  for (const auto& [label, window] : windows_) all.push_back(window.webview);
  return all;
}

Expected<PhysicalPosition> HeadlessBackend::cursorPosition() const {
  if (!cursor_) return Error{"no pointer"};
  return *cursor_;
}

Expected<void> HeadlessBackend::toggleMaximize(std::string_view label) {
  Window* window = find(label);
  if (!window) return unknownWindow(label);
  // Only the flag flips; the recorded size and position stay until setWindowFacts replaces them.
  window->facts.maximized = !window->facts.maximized;
  return {};
}

Expected<void> HeadlessBackend::toggleDevtools(std::string_view webview) {
  Window* window = findWebview(webview);
  if (!window) return unknown("web view", webview);
  window->devtoolsOpen = !window->devtoolsOpen;
  return {};
}

// Unlike createWindow, this fills in just the labels and the page URL: the window has no init
// scripts and no local-origin handler, so request() on it returns an error.
Expected<void> HeadlessBackend::openWindow(std::string_view label, std::string_view pageUrl,
                                           std::string_view webview) {
  if (webview.empty()) webview = label;
  if (find(label)) return Error{"a window labelled \"" + std::string(label) + "\" exists"};
  // View labels have to be unique across windows too, because findWebview stops at the first
  // match.
  if (findWebview(webview)) {
    return Error{"a web view labelled \"" + std::string(webview) + "\" exists"};
  }
  Window window;
  window.facts.label = std::string(label);
  window.webview = {std::string(webview), std::string(label), {0, 0}, {}};
  window.pageUrl = std::string(pageUrl);
  windows_.emplace(std::string(label), std::move(window));
  return {};
}

Expected<void> HeadlessBackend::navigate(std::string_view webview, std::string_view pageUrl) {
  Window* window = findWebview(webview);
  if (!window) return unknown("web view", webview);
  // The URL changes before the callback, so a message posted from inside onDocumentGone already
  // carries the new one.
  window->pageUrl = std::string(pageUrl);
  // Committed at once: the document that was shown is gone.
  if (callbacks_.onDocumentGone) callbacks_.onDocumentGone(webview);
  return {};
}

void HeadlessBackend::closeWindow(std::string_view label) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // Copied out because erasing the record destroys the label, which the callback still needs. The
  // callback comes last, when lookups no longer find the window.
  const std::string webview = found->second.webview.label;
  menus_.closed(label);
  windows_.erase(found);
  if (callbacks_.onDocumentGone) callbacks_.onDocumentGone(webview);
}

void HeadlessBackend::showFailurePage(std::string_view webview, bool shown) {
  if (Window* window = findWebview(webview)) window->failurePage = shown;
}

void HeadlessBackend::post(std::string_view webview, std::string_view body, ReplyFn reply) {
  const Window* window = findWebview(webview);
  // When there is no such view or no handler, `reply` is never called, which callers see as a
  // dropped message.
  if (!window || !callbacks_.onMessage) return;
  // The engine reports the view's URL; the label of its window is the view's own here.
  const PageMessage message{window->facts.label, window->webview.label, window->pageUrl, body,
                            window->failurePage};
  callbacks_.onMessage(message, std::move(reply));
}

// Collects what is answered during the call: the lambda writes into this local vector, so the
// handler has to reply before it returns. For later replies, use the overload that takes a
// ReplyFn.
std::vector<nlohmann::json> HeadlessBackend::post(std::string_view webview, std::string_view body) {
  std::vector<nlohmann::json> replies;
  post(webview, body, [&replies](const nlohmann::json& envelope) { replies.push_back(envelope); });
  return replies;
}

std::optional<nlohmann::json> HeadlessBackend::invoke(std::string_view webview,
                                                      std::string_view cmd,
                                                      const nlohmann::json& payload) {
  // The key is the one run() received, so a call made through here carries the current run's key
  // without the test passing it.
  const nlohmann::json message{
      {"key", callbacks_.invocationKey}, {"cmd", cmd}, {"payload", payload}};
  std::vector<nlohmann::json> replies = post(webview, message.dump());
  if (replies.empty()) return std::nullopt;
  return replies.front();
}

// An empty result means either an unknown window or one without scripts; the two are not told
// apart.
std::vector<std::string_view> HeadlessBackend::initScripts(std::string_view label) const {
  const Window* window = find(label);
  return window ? window->initScripts : std::vector<std::string_view>{};
}

Expected<LocalResponse> HeadlessBackend::request(std::string_view label,
                                                 std::string_view url) const {
  const Window* window = find(label);
  if (!window) return unknownWindow(label);
  if (!window->serveLocal) return Error{"window \"" + std::string(label) + "\" serves nothing"};
  return window->serveLocal(url);
}

void HeadlessBackend::setWindowFacts(std::string_view label, WindowFacts facts) {
  // Replaces all the facts, label included, while the record stays filed under the old key. post()
  // reports facts.label as the sender's window, so the new facts should carry the same label.
  if (Window* window = find(label)) window->facts = std::move(facts);
}

void HeadlessBackend::setWebviewFacts(std::string_view webview, PhysicalPosition position,
                                      PhysicalSize size) {
  if (Window* window = findWebview(webview)) {
    window->webview.position = position;
    window->webview.size = size;
  }
}

bool HeadlessBackend::devtoolsOpen(std::string_view webview) const {
  const Window* window = findWebview(webview);
  return window && window->devtoolsOpen;
}

// The map's transparent comparison looks up a string_view without building a string. The pointer
// stays good while other windows come and go, until this one is erased.
HeadlessBackend::Window* HeadlessBackend::find(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

const HeadlessBackend::Window* HeadlessBackend::find(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

// A linear search, since the map is keyed by window label and openWindow may give the view a
// different one.
HeadlessBackend::Window* HeadlessBackend::findWebview(std::string_view webview) {
  for (auto& [label, window] : windows_) {
    if (window.webview.label == webview) return &window;
  }
  return nullptr;
}

const HeadlessBackend::Window* HeadlessBackend::findWebview(std::string_view webview) const {
  for (const auto& [label, window] : windows_) {
    if (window.webview.label == webview) return &window;
  }
  return nullptr;
}

Expected<void> HeadlessBackend::setWindowMenu(std::string_view label,
                                              std::shared_ptr<MenuNode> menu,
                                              MenuActivated onActivate) {
  if (!find(label)) return unknownWindow(label);
  menus_.setOwn(label, std::move(menu), std::move(onActivate));
  return {};
}

Expected<void> HeadlessBackend::setAppMenu(std::shared_ptr<MenuNode> menu,
                                           MenuActivated onActivate) {
  // Nothing is drawn here, so no window needs drawing again.
  (void)menus_.setApp(std::move(menu), std::move(onActivate), {});
  return {};
}

// Recorded, never open: there is no pointer to choose from it.
Expected<void> HeadlessBackend::popupMenu(std::string_view label, std::shared_ptr<MenuNode> menu,
                                          std::optional<LogicalPosition> at, MenuActivated) {
  if (!find(label)) return unknownWindow(label);
  popups_.push_back({std::string(label), std::move(menu), at});
  return {};
}

void HeadlessBackend::menuChanged(const MenuNode&) { ++menuChanges_; }

Expected<void> HeadlessBackend::showTray(const TraySpec& spec, TrayCallbacks callbacks) {
  // Checked first, so a refused change leaves an icon already shown under this id as it was.
  // Otherwise the same id replaces both the spec and the callbacks.
  if (trayRefusal_) return Error{*trayRefusal_};
  trays_[spec.id] = {spec, std::move(callbacks)};
  return {};
}

Expected<void> HeadlessBackend::removeTray(std::string_view id) {
  const auto found = trays_.find(id);
  if (found == trays_.end()) return unknown("tray icon", id);
  trays_.erase(found);
  return {};
}

std::shared_ptr<MenuNode> HeadlessBackend::windowMenu(std::string_view label) const {
  // The window is checked first, so an unknown label gives null even when an application menu is
  // set.
  return find(label) ? menus_.shown(label).menu : nullptr;
}

bool HeadlessBackend::activateMenuItem(std::string_view label, std::string_view id) {
  if (!find(label)) return false;
  const auto& [menu, onActivate] = menus_.shown(label);
  if (!menu || !onActivate) return false;
  // Depth first, as the item would be found by opening submenus; disabled items and submenus
  // cannot be clicked, and predefined items do their own work.
  const std::function<MenuNode*(MenuNode&)> search = [&](MenuNode& node) -> MenuNode* {
    // A disabled submenu hides everything below it, even enabled items. A submenu's own id never
    // matches, because one that holds items is only searched. If two items share an id, the first
    // that can be clicked wins.
    for (const std::shared_ptr<MenuNode>& item : node.items) {
      if (!item->enabled) continue;
      if (item->holdsItems()) {
        if (MenuNode* found = search(*item)) return found;
      } else if (item->id == id && item->kind != MenuKind::Predefined) {
        return item.get();
      }
    }
    return nullptr;
  };
  MenuNode* item = search(*menu);
  // False covers each way a click can come to nothing: no window, no menu or handler, or no
  // matching item. The handler runs only once an item is found.
  if (!item) return false;
  onActivate(*item);
  return true;
}

}  // namespace trellis
