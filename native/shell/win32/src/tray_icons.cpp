/*
 * Keeps notification-area icons in step with the specs given for them, and turns their mouse
 * events into JSON payloads or popup menus. One hidden window receives the icons' messages and the
 * new-taskbar broadcast; its procedure finds the object through the window's user data. Icons are
 * stored under the caller's string id, while the taskbar knows them by number, and `added` records
 * whether it holds one now. An open menu runs its own message loop inside the handler, so other
 * calls may arrive before it closes.
 */
#include "tray_icons.hpp"

#include <windowsx.h>

#include <exception>
#include <utility>

#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TrellisTrayWindow";

NotifyIconCall notifyIconCall = &Shell_NotifyIconW;

const char* buttonOf(UINT event) {
  switch (event) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return "Left";
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return "Right";
    default:
      return "Middle";
  }
}

nlohmann::json positionJson(POINT point) { return {{"x", point.x}, {"y", point.y}}; }

}  // namespace

std::wstring cutTooltip(std::wstring_view text, std::size_t limit) {
  if (text.size() <= limit) return std::wstring(text);
  // With a limit of 127, a pair at indexes 126 and 127 would be split, so the cut moves back to
  // 126 units.
  std::size_t end = limit;
  // A high surrogate last would lose its pair.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return std::wstring(text.substr(0, end));
}

NotifyIconCall replaceNotifyIconCall(NotifyIconCall call) {
  return std::exchange(notifyIconCall, call);
}

TrayIcons::TrayIcons(std::function<void(const MenuNode&)> onPredefined)
    : onPredefined_(std::move(onPredefined)),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {}

Expected<std::unique_ptr<TrayIcons>> TrayIcons::create(
    std::function<void(const MenuNode&)> onPredefined) {
  std::unique_ptr<TrayIcons> icons(new TrayIcons(std::move(onPredefined)));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &TrayIcons::windowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  // The class stays registered after one object is gone, so finding it already there is no
  // failure.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{"cannot register the tray window class: " + systemErrorText(GetLastError())};
  }
  // Never shown; a top-level window all the same, since broadcasts skip message-only ones.
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, instance, icons.get());
  if (!window) return Error{"cannot create the tray window: " + systemErrorText(GetLastError())};
  icons->window_.reset(window);
  return icons;
}

TrayIcons::~TrayIcons() {
  // The icons go first, while the window that identifies them to the taskbar still exists.
  // Clearing the user data then sends any later message to DefWindowProcW instead of to an object
  // being destroyed.
  for (const auto& [id, icon] : icons_) {
    if (icon->added) notify(NIM_DELETE, *icon, 0);
  }
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK TrayIcons::windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The pointer given to CreateWindowExW arrives here; messages sent before this one find no
  // object and get default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayIcons*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, w, l);
  // An exception must not pass into the system code that called this procedure, so it ends here
  // and the message counts as handled.
  try {
    return self->handle(window, message, w, l);
  } catch (const std::exception& error) {
    OutputDebugStringA(error.what());
  } catch (...) {
    OutputDebugStringA("tray icon handler failed");
  }
  return 0;
}

LRESULT TrayIcons::handle(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kCallbackMessage) {
    // Version 4 of the protocol: the event and the icon in lParam, the anchor point in wParam.
    if (Icon* icon = byUid(HIWORD(l))) {
      // The coordinates are read as signed, since a monitor left of or above the primary one has
      // negative ones.
      iconMessage(*icon, LOWORD(l), POINT{GET_X_LPARAM(w), GET_Y_LPARAM(w)});
    }
    return 0;
  }
  // A failed registration gives 0, which is also WM_NULL, the message openMenu() posts to this
  // window. Without the second test, each of those would add the icons again.
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    // A new taskbar knows none of our icons.
    for (const auto& [id, icon] : icons_) {
      // Cleared before the new attempt, so that if it fails a later show() adds the icon instead
      // of modifying one the taskbar lacks.
      icon->added = false;
      if (icon->spec.visible) add(*icon);
    }
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// Null for a number no longer in use, as when an icon was removed with its message still queued;
// the caller then drops the message.
TrayIcons::Icon* TrayIcons::byUid(UINT uid) {
  for (const auto& [id, icon] : icons_) {
    if (icon->uid == uid) return icon.get();
  }
  return nullptr;
}

void TrayIcons::iconMessage(Icon& icon, UINT event, POINT anchor) {
  const bool menuOnLeft = icon.spec.menu && icon.spec.menuOnLeftClick;
  // The right button opens the menu whenever there is one; the left does so only when the spec
  // asks for it.
  const bool menuOnRight = static_cast<bool>(icon.spec.menu);
  nlohmann::json payload;
  switch (event) {
    case WM_LBUTTONUP:
      // With a left-click menu, the press is swallowed and the release opens it, so no Click is
      // reported. Otherwise the release falls through and is reported as "Up".
      if (menuOnLeft) return openMenu(icon, anchor);
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (menuOnLeft) return;  // the click opens the menu on release
      payload = {{"type", "Click"}, {"button", buttonOf(event)}};
      payload["buttonState"] = event == WM_LBUTTONDOWN ? "Down" : "Up";
      break;
    case WM_RBUTTONUP:
      if (menuOnRight) return openMenu(icon, anchor);
      [[fallthrough]];
    case WM_RBUTTONDOWN:
      if (menuOnRight) return;
      payload = {{"type", "Click"}, {"button", buttonOf(event)}};
      payload["buttonState"] = event == WM_RBUTTONDOWN ? "Down" : "Up";
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      payload = {{"type", "Click"}, {"button", buttonOf(event)}};
      payload["buttonState"] = event == WM_MBUTTONDOWN ? "Down" : "Up";
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      // Double clicks are reported even for a button that opens the menu.
      payload = {{"type", "DoubleClick"}, {"button", buttonOf(event)}};
      break;
    case WM_MOUSEMOVE:
      payload = {{"type", "Move"}};
      break;
    default:
      return;  // the taskbar's own notices (selection, balloons, popups)
  }
  payload["position"] = positionJson(anchor);
  NOTIFYICONIDENTIFIER identifier{};
  identifier.cbSize = sizeof(identifier);
  identifier.hWnd = window_.get();
  identifier.uID = icon.uid;
  RECT rect{};
  // When the shell cannot tell where the icon is, the payload goes out without "rect".
  if (SUCCEEDED(Shell_NotifyIconGetRect(&identifier, &rect))) {
    payload["rect"] = {
        {"position", positionJson({rect.left, rect.top})},
        {"size", {{"width", rect.right - rect.left}, {"height", rect.bottom - rect.top}}}};
  }
  if (icon.callbacks.onIconEvent) icon.callbacks.onIconEvent(payload);
}

void TrayIcons::openMenu(Icon& icon, POINT at) {
  // Icon messages still arrive while a menu is tracked; a second menu is not opened on top of the
  // first.
  if (openMenu_) return;
  auto actions =
      std::make_shared<MenuActions>(MenuActions{icon.callbacks.onMenuItem, onPredefined_});
  RenderedMenu menu(icon.spec.menu, RenderedMenu::Kind::Popup, std::move(actions),
                    GetSystemMetrics(SM_CXSMICON));
  openMenu_ = &menu;
  // A menu of a window in the background stays open when the user clicks elsewhere; ours is
  // brought forward first, and the posted message lets the menu close as it should.
  SetForegroundWindow(window_.get());
  // TPM_RETURNCMD makes the call return the chosen item's id, or 0 when the menu is dismissed, and
  // TPM_NONOTIFY keeps it from also sending menu messages to the window.
  const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY |
                     (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  const UINT chosen =
      static_cast<UINT>(TrackPopupMenuEx(menu.handle(), flags, at.x, at.y, window_.get(), nullptr));
  // From here on `icon` must not be used: remove() may have erased it while the menu was tracked.
  PostMessageW(window_.get(), WM_NULL, 0, 0);
  // Cleared before the chosen item runs, so its action no longer sees this menu as open.
  openMenu_ = nullptr;
  if (chosen != 0) menu.activate(chosen);
}

bool TrayIcons::notify(DWORD message, const Icon& icon, UINT flags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_.get();
  data.uID = icon.uid;
  data.uFlags = flags;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon.picture.get();
  if (flags & NIF_TIP) {
    const std::wstring tip = cutTooltip(widen(icon.spec.tooltip.value_or("")));
    // copy() writes no terminator; the zeroed structure supplies it, as the cut to 127 units
    // leaves the last of the 128 free.
    tip.copy(data.szTip, kTooltipUnits);
  }
  if (message == NIM_SETVERSION) data.uVersion = NOTIFYICON_VERSION_4;
  return notifyIconCall(message, &data) != FALSE;
}

bool TrayIcons::add(Icon& icon) {
  // The standard tooltip shows with version 4 only when asked for.
  const UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  if (!notify(NIM_ADD, icon, flags)) return false;
  icon.added = true;
  // A newly added icon starts with the older message layout, so version 4 is requested after every
  // add; handle() decodes only that one.
  notify(NIM_SETVERSION, icon, 0);
  return true;
}

Expected<void> TrayIcons::show(const TraySpec& spec, TrayCallbacks callbacks) {
  // A tinted template icon is another desktop's; the page would expect to see it.
  if (spec.iconAsTemplate) return notOnThisPlatform("a template tray icon");
  // The picture is made before any stored state changes, so a failure here leaves an existing icon
  // as it was.
  IconHandle picture;
  if (spec.icon) {
    const int size = GetSystemMetrics(SM_CXSMICON);
    const std::vector<std::uint8_t> pixels = scaledRgba(*spec.icon, size);
    picture = iconFromImage(
        Image{static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size), pixels});
    if (!picture) return Error{"cannot make the tray icon's picture"};
  }
  auto found = icons_.find(spec.id);
  const bool fresh = found == icons_.end();
  Icon* icon = nullptr;
  if (fresh) {
    auto made = std::make_unique<Icon>();
    made->uid = nextUid_++;
    icon = made.get();
    found = icons_.emplace(spec.id, std::move(made)).first;
  } else {
    icon = found->second.get();
  }
  // notify() reads the icon's own fields, so the new values must be in place before the call; the
  // old spec and picture are kept to put back if it is refused.
  const TraySpec before = icon->spec;
  IconHandle previous = std::exchange(icon->picture, std::move(picture));
  icon->spec = spec;
  icon->callbacks = std::move(callbacks);

  bool done = true;
  if (!spec.visible) {
    // Hiding takes the icon off the taskbar but keeps its entry, so showing it again reuses the
    // same number.
    if (icon->added) done = notify(NIM_DELETE, *icon, 0);
    if (done) icon->added = false;
  } else if (!icon->added) {
    done = add(*icon);
  } else {
    done = notify(NIM_MODIFY, *icon, NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  }
  if (done) return {};
  // The area refused: what was shown stays.
  if (fresh) {
    // A refused new icon leaves no entry behind, so the same id counts as new next time.
    icons_.erase(found);
  } else {
    icon->spec = before;
    icon->picture = std::move(previous);
  }
  return Error{"the notification area refused the tray icon `" + spec.id + "`"};
}

Expected<void> TrayIcons::remove(std::string_view id) {
  const auto found = icons_.find(id);
  if (found == icons_.end()) return Error{"no tray icon with id `" + std::string(id) + "`"};
  if (found->second->added) notify(NIM_DELETE, *found->second, 0);
  // A menu of the icon that is open closes; the call tracking it owns it.
  if (openMenu_ && found->second->spec.menu &&
      &openMenu_->root() == found->second->spec.menu.get()) {
    // EndMenu only ends the tracking; openMenu(), still running further up the stack, then clears
    // openMenu_ itself.
    EndMenu();
  }
  icons_.erase(found);
  return {};
}

void TrayIcons::menuChanged(const MenuNode& node) {
  // With no menu open there is nothing to update, since openMenu() renders from the spec's menu
  // each time.
  if (openMenu_ && openMenu_->shows(node)) openMenu_->update(node);
}

}  // namespace trellis::win32
