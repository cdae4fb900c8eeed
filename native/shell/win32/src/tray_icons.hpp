// Tray icons in the notification area, through Shell_NotifyIconW, with a hidden window of their
// own that receives the icons' mouse messages and the taskbar's "TaskbarCreated" broadcast (a
// message-only window would miss it), on which every visible icon is added again.
#pragma once

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "menu_render.hpp"
#include "trellis/backend.hpp"
#include "window_setup.hpp"

namespace trellis::win32 {

// The longest tooltip the notification area takes, in UTF-16 units, before its terminator.
inline constexpr std::size_t kTooltipUnits = 127;
// `text` cut to at most `limit` UTF-16 units, never between the two halves of a surrogate pair.
std::wstring cutTooltip(std::wstring_view text, std::size_t limit = kTooltipUnits);

// Every call to the notification area goes through this one function; tests replace it to see
// what would be shown. Returns the previous one.
using NotifyIconCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
NotifyIconCall replaceNotifyIconCall(NotifyIconCall call);

class TrayIcons {
 public:
  // `onPredefined` performs predefined items of tray menus (they belong to no window).
  static Expected<std::unique_ptr<TrayIcons>> create(
      std::function<void(const MenuNode&)> onPredefined);
  ~TrayIcons();
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  Expected<void> show(const TraySpec& spec, TrayCallbacks callbacks);
  Expected<void> remove(std::string_view id);
  // `node` changed: an open tray menu showing it follows.
  void menuChanged(const MenuNode& node);

  // The icons' window, whose callback message is kCallbackMessage.
  HWND window() const { return window_.get(); }
  static constexpr UINT kCallbackMessage = WM_APP + 1;

 private:
  struct Icon {
    UINT uid = 0;
    TraySpec spec;
    TrayCallbacks callbacks;
    IconHandle picture;
    bool added = false;
  };

  explicit TrayIcons(std::function<void(const MenuNode&)> onPredefined);
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(HWND window, UINT message, WPARAM w, LPARAM l);
  void iconMessage(Icon& icon, UINT event, POINT anchor);
  void openMenu(Icon& icon, POINT at);
  bool add(Icon& icon);
  bool notify(DWORD message, const Icon& icon, UINT flags);
  Icon* byUid(UINT uid);

  std::function<void(const MenuNode&)> onPredefined_;
  UINT taskbarCreated_ = 0;
  std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_;
  UINT nextUid_ = 1;
  // The menu open now, owned by the call that tracks it.
  RenderedMenu* openMenu_ = nullptr;
  WindowHandle window_;
};

}  // namespace trellis::win32
