// The Windows backend's menus and tray icons: window menu bars (drawn as the core's WindowMenus
// says) with their accelerators, popups over a window, notification-area icons, and the
// platform actions of predefined items.
#include <cmath>
#include <exception>
#include <string>

#include "backend.hpp"
#include "dpi.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// Menu commands arrive with 0 in the high word, accelerators with 1; controls would name
// themselves in lParam, and the window has none.
bool isMenuCommand(WPARAM w, LPARAM l) { return l == 0 && HIWORD(w) <= 1; }

// The small-icon edge at `dpi`; the system gives its metrics at its own.
int menuIconSize(UINT dpi) {
  // With a 16-pixel metric at a system DPI of 96, a window at 144 gets 16 * 144 / 96 = 24. MulDiv
  // rounds to nearest.
  return MulDiv(GetSystemMetrics(SM_CXSMICON), static_cast<int>(dpi),
                static_cast<int>(systemDpi()));
}

int menuIconSize(HWND window) { return menuIconSize(dpiOfWindow(window)); }

// Without a name in the item, the owner window's title stands in. Each optional line that is
// present forms a paragraph of its own.
void showAbout(const MenuNode& item, HWND owner) {
  const AboutMetadata& about = item.about;
  std::string name = about.name.value_or("");
  if (name.empty() && owner) {
    // The extra character is for the terminator, which GetWindowTextW counts in the buffer size.
    // The resize below then cuts the string to what was really copied.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(owner)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(owner, title.data(), static_cast<int>(title.size()))));
    name = narrow(title);
  }
  std::string text = name;
  if (about.version) text += " " + *about.version;
  for (const auto* line : {&about.comments, &about.copyright, &about.website}) {
    if (*line) text += "\n\n" + **line;
  }
  MessageBoxW(owner, widen(text).c_str(), widen("About " + name).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// The window is captured by label rather than by pointer. `perform` looks it up again at each use,
// so an item activated after the window closed finds no host instead of a dangling one.
std::shared_ptr<const MenuActions> Win32Backend::actionsFor(std::string window,
                                                            MenuActivated onItem) {
  return std::make_shared<MenuActions>(MenuActions{
      std::move(onItem),
      [this, window = std::move(window)](const MenuNode& item) { perform(item, window); }});
}

// Builds a fresh bar from what `menus_` now says the window shows, so the model must be changed
// before this is called. The new menu is put on the window before the old one can be destroyed.
void Win32Backend::drawWindowMenu(WindowHost& host) {
  const ShownMenu& shown = menus_.shown(host.label());
  std::unique_ptr<RenderedMenu> bar;
  if (shown.menu) {
    bar = std::make_unique<RenderedMenu>(shown.menu, RenderedMenu::Kind::Bar,
                                         actionsFor(host.label(), shown.onActivate),
                                         menuIconSize(host.window()));
  }
  // A null menu takes the bar off the window.
  SetMenu(host.window(), bar ? bar->handle() : nullptr);
  DrawMenuBar(host.window());
  // The window no longer shows the old menu; the user may still have it open.
  auto& slot = menuBars_[host.label()];
  std::unique_ptr<RenderedMenu> old = std::exchange(slot, std::move(bar));
  // Empty slots are not kept, so code that finds an entry in `menuBars_` may dereference it
  // unchecked.
  if (!slot) menuBars_.erase(host.label());
  // While a menu loop runs, the old bar is parked until WM_EXITMENULOOP; otherwise it is destroyed
  // on return.
  if (old && menuLoops_ > 0) retiredMenus_.push_back(std::move(old));
}

Expected<void> Win32Backend::setWindowMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                                           MenuActivated onActivate) {
  WindowHost* host = hosts_.find(window);
  if (!host) return unknownWindow(window);
  menus_.setOwn(window, std::move(menu), std::move(onActivate));
  drawWindowMenu(*host);
  return {};
}

Expected<void> Win32Backend::setAppMenu(std::shared_ptr<MenuNode> menu, MenuActivated onActivate) {
  // One app menu can stand in several windows, so each label the model returns is redrawn,
  // provided its host still exists.
  for (const std::string& label :
       menus_.setApp(std::move(menu), std::move(onActivate), hosts_.labels())) {
    if (WindowHost* host = hosts_.find(label)) drawWindowMenu(*host);
  }
  return {};
}

// Only prepares the popup: it is stored under a serial and a message carrying that serial is
// posted to the window. `showPopup` does the rest when the message arrives.
Expected<void> Win32Backend::popupMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                                       std::optional<LogicalPosition> at,
                                       MenuActivated onActivate) {
  WindowHost* host = hosts_.find(window);
  if (!host) return unknownWindow(window);
  HWND hwnd = host->window();
  if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) {
    return Error{"window " + std::string(window) + " is not shown, so nothing can pop up over it"};
  }
  POINT point{};
  if (at) {
    // Page coordinates are logical: at 144 DPI the scale is 1.5, so x = 10 becomes 15 physical
    // pixels from the client area's left edge, before the change to screen coordinates.
    const double scale = dpiOfWindow(hwnd) / 96.0;
    point = {static_cast<LONG>(std::lround(at->x * scale)),
             static_cast<LONG>(std::lround(at->y * scale))};
    ClientToScreen(hwnd, &point);
  } else {
    GetCursorPos(&point);
  }
  // Only one popup is open at a time; the one before closes.
  if (openPopup_) EndMenu();
  const unsigned serial = nextPopup_++;
  popups_[serial] = {std::string(window),
                     std::make_unique<RenderedMenu>(std::move(menu), RenderedMenu::Kind::Popup,
                                                    actionsFor(std::string(window), onActivate),
                                                    menuIconSize(hwnd)),
                     point};
  // A popup is tracked in a loop of its own until it closes; the page's call is answered first.
  if (!PostMessageW(hwnd, showPopupMessage_, serial, 0)) {
    // A leftover entry would never be collected, and `showPopup` would take it for a newer request
    // and show no popup again.
    popups_.erase(serial);
    return Error{"cannot show the popup: " + systemErrorText(GetLastError())};
  }
  return {};
}

// Takes its request out of `popups_` before looking at what remains. If serials 4 and 5 are both
// waiting, the message for 4 removes its entry, sees 5 and stops; the message for 5 then shows its
// popup.
void Win32Backend::showPopup(WindowHost& host, unsigned serial) {
  auto found = popups_.find(serial);
  if (found == popups_.end()) return;
  Popup popup = std::move(found->second);
  popups_.erase(found);
  // Asked for again meanwhile: only the last one shows.
  if (!popups_.empty()) return;
  // While the tracking loop runs, this pointer lets `menuChanged` redraw the open popup and
  // `popupMenu` close it. The local `popup` owns the menu throughout.
  openPopup_ = popup.menu.get();
  // With TPM_RETURNCMD the choice comes back as the return value, not as WM_COMMAND. Each rendered
  // menu numbers its items from 1, so a posted command would be looked up in the window's bar and
  // could hit an unrelated item there.
  const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON |
                     (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(popup.menu->handle(), flags, popup.at.x,
                                                         popup.at.y, host.window(), nullptr));
  // Cleared before the handler runs, so a handler that asks for another popup does not try to
  // close this one. A result of 0 means nothing was chosen.
  openPopup_ = nullptr;
  if (chosen != 0) activateGuarded(*popup.menu, chosen);
}

// The same node may be drawn in several places at once, so window bars, the open popup, popups
// still waiting and tray menus are each asked.
void Win32Backend::menuChanged(const MenuNode& node) {
  for (const auto& [label, bar] : menuBars_) {
    if (!bar->shows(node)) continue;
    bar->update(node);
    // Windows does not repaint a changed menu bar by itself.
    if (WindowHost* host = hosts_.find(label)) DrawMenuBar(host->window());
  }
  if (openPopup_ && openPopup_->shows(node)) openPopup_->update(node);
  for (auto& [serial, popup] : popups_) {
    if (popup.menu->shows(node)) popup.menu->update(node);
  }
  if (trays_) trays_->menuChanged(node);
}

// Keeps an exception from a handler from unwinding through the window procedure and the system
// code that called it; it is reported through `fail` instead.
void Win32Backend::activateGuarded(RenderedMenu& menu, UINT command) {
  try {
    menu.activate(command);
  } catch (const std::exception& error) {
    fail(std::string("a menu item's handler failed: ") + error.what());
  }
}

// A value is the finished answer to the message. No value means it still needs its usual handling,
// even where something was done here, as for WM_DPICHANGED or WM_DESTROY.
std::optional<LRESULT> Win32Backend::menuMessage(WindowHost& host, UINT message, WPARAM w,
                                                 LPARAM l) {
  if (message == showPopupMessage_) {
    showPopup(host, static_cast<unsigned>(w));
    return 0;
  }
  switch (message) {
    case WM_COMMAND: {
      const auto bar = menuBars_.find(host.label());
      if (!isMenuCommand(w, l) || bar == menuBars_.end()) return std::nullopt;
      activateGuarded(*bar->second, LOWORD(w));
      return 0;
    }
    case WM_DPICHANGED:
      // Its icons were drawn for the monitor the window left. The window takes its new frame
      // after this.
      if (const auto bar = menuBars_.find(host.label()); bar != menuBars_.end()) {
        // The low word carries the new DPI.
        bar->second->setIconSize(menuIconSize(LOWORD(w)));
        DrawMenuBar(host.window());
      }
      return std::nullopt;
    case WM_ENTERMENULOOP:
      // Counted rather than flagged, because the loops of several windows, or of a popup over a
      // bar, can overlap. Parked menus are freed only when the last loop ends.
      ++menuLoops_;
      return std::nullopt;
    case WM_EXITMENULOOP:
      if (menuLoops_ > 0 && --menuLoops_ == 0) retiredMenus_.clear();
      return std::nullopt;
    case WM_DESTROY:
      // A window destroys the menu it shows; ours is the backend's to destroy.
      SetMenu(host.window(), nullptr);
      if (const auto bar = menuBars_.find(host.label()); bar != menuBars_.end()) {
        if (menuLoops_ > 0) retiredMenus_.push_back(std::move(bar->second));
        menuBars_.erase(bar);
      }
      menus_.closed(host.label());
      // A later window with the same label would otherwise be taken for fullscreen, and its first
      // toggle would give it this window's old frame.
      fullscreen_.erase(host.label());
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// True means the key belongs to a menu item and is used up, even when the item is disabled or the
// key is repeating and nothing is run.
bool Win32Backend::acceleratorKey(WindowHost& host, UINT key, bool repeat) {
  const auto bar = menuBars_.find(host.label());
  if (bar == menuBars_.end()) return false;
  const UINT command = bar->second->commandFor(key, heldModifiers());
  if (command == 0) return false;
  // A disabled item's key does nothing, as a key held down does after its first press.
  if (!repeat && bar->second->enabled(command)) {
    // The 1 in the high word marks an accelerator, which `isMenuCommand` accepts. The handler runs
    // later from the message queue, and `activate` checks again then that the item is enabled.
    PostMessageW(host.window(), WM_COMMAND, MAKEWPARAM(command, 1), 0);
  }
  return true;
}

bool Win32Backend::translateAccelerator(const MSG& message) {
  // Key presses made with Alt held arrive as WM_SYSKEYDOWN.
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  // The focus may be in a child window, while the hosts are known by their top-level windows.
  const HWND top = GetAncestor(message.hwnd, GA_ROOT);
  for (const auto& host : hosts_) {
    if (host->window() != top) continue;
    // Bit 30 says the key was already down before this message, which marks an automatic repeat.
    const bool repeat = (message.lParam & (1 << 30)) != 0;
    return acceleratorKey(*host, static_cast<UINT>(message.wParam), repeat);
  }
  return false;
}

Expected<void> Win32Backend::showTray(const TraySpec& spec, TrayCallbacks callbacks) {
  if (!trays_) {
    // A tray item belongs to no window, so `perform` gets an empty label: editing and window items
    // do nothing, while ShowAll, Quit and About still work.
    auto made = TrayIcons::create([this](const MenuNode& item) { perform(item, {}); });
    if (!made) return made.error();
    trays_ = std::move(made).value();
  }
  return trays_->show(spec, std::move(callbacks));
}

Expected<void> Win32Backend::removeTray(std::string_view id) {
  if (!trays_) return Error{"no tray icon with id `" + std::string(id) + "`"};
  return trays_->remove(id);
}

// An entry in `fullscreen_` is what marks a window as fullscreen: it is made on entering, and used
// and removed on leaving.
void Win32Backend::toggleFullscreen(WindowHost& host) {
  HWND hwnd = host.window();
  if (const auto saved = fullscreen_.find(host.label()); saved != fullscreen_.end()) {
    // The style goes back before the placement, so the window is placed with its normal frame. The
    // last call moves nothing; SWP_FRAMECHANGED makes the restored style take effect.
    SetWindowLongPtrW(hwnd, GWL_STYLE, saved->second.style);
    SetWindowPlacement(hwnd, &saved->second.placement);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    fullscreen_.erase(saved);
    return;
  }
  SavedFrame frame{GetWindowLongPtrW(hwnd, GWL_STYLE), {}};
  // GetWindowPlacement needs the length set beforehand. The placement also records whether the
  // window was maximized, so leaving fullscreen brings that back.
  frame.placement.length = sizeof(frame.placement);
  GetWindowPlacement(hwnd, &frame.placement);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  // Removes caption, sizing border and system buttons; other style bits stay. The full monitor
  // rectangle is used, not the work area, so the window covers the taskbar too.
  SetWindowLongPtrW(hwnd, GWL_STYLE, frame.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  const RECT& area = monitor.rcMonitor;
  // The focus stays where it is: a window that starts fullscreen may be one that takes none.
  SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  fullscreen_.emplace(host.label(), frame);
}

// An empty or unknown label leaves `host` null, and the actions that need a window then do
// nothing.
void Win32Backend::perform(const MenuNode& item, std::string_view window) {
  WindowHost* host = window.empty() ? nullptr : hosts_.find(window);
  HWND hwnd = host ? host->window() : nullptr;
  // The page's own editing commands, as its Edit keys would run them.
  const auto edit = [&](const wchar_t* command) {
    // The command is pasted into the script unescaped, so it must stay one of the fixed words
    // passed below.
    if (host) host->runScript(std::wstring(L"document.execCommand(\"") + command + L"\");");
  };
  switch (item.predefined) {
    case PredefinedItem::Separator:
      break;
    case PredefinedItem::Copy:
      edit(L"copy");
      break;
    case PredefinedItem::Cut:
      edit(L"cut");
      break;
    case PredefinedItem::Paste:
      edit(L"paste");
      break;
    case PredefinedItem::SelectAll:
      edit(L"selectAll");
      break;
    case PredefinedItem::Undo:
      edit(L"undo");
      break;
    case PredefinedItem::Redo:
      edit(L"redo");
      break;
    case PredefinedItem::Minimize:
      if (hwnd) ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case PredefinedItem::Maximize:
      if (host) (void)toggleMaximize(window);
      break;
    case PredefinedItem::Fullscreen:
      if (host) toggleFullscreen(*host);
      break;
    case PredefinedItem::Hide:
      if (hwnd) ShowWindow(hwnd, SW_HIDE);
      break;
    case PredefinedItem::ShowAll:
      for (const auto& each : hosts_) {
        // SW_SHOWNA shows the window without activating it, so revealing several does not pass the
        // focus around.
        if (!IsWindowVisible(each->window())) ShowWindow(each->window(), SW_SHOWNA);
      }
      break;
    case PredefinedItem::CloseWindow:
      if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
      break;
    // Posting only queues the messages, so `hosts_` does not change while the loop walks it.
    case PredefinedItem::Quit:
      // Each window closes as if by its close button; the last one ends the loop.
      for (const auto& each : hosts_) PostMessageW(each->window(), WM_CLOSE, 0, 0);
      break;
    case PredefinedItem::About:
      showAbout(item, hwnd);
      break;
  }
}

}  // namespace trellis::win32
