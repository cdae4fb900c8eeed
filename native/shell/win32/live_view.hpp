// Keeps one window's web view useful when its page is not: the failure page with reconnection,
// one reload after the page's process dies, a new view in place of one whose browser process died,
// and the permission table. The web view's own notifications show what the table allows.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com.hpp"
#include "trellis/backend.hpp"
#include "trellis/live/failure_page.hpp"
#include "trellis/live/recovery.hpp"
#include "trellis/url_origin.hpp"
#include "webview_abi.hpp"

namespace trellis::win32 {

// What the failure page shows of the program, kept from the window's spec.
struct FailurePageLook {
  explicit FailurePageLook(const WindowSpec& spec)
      : productName(spec.productName),
        icon(spec.icon),
        texts(spec.liveTexts ? spec.liveTexts : &kEnglishLiveTexts) {}

  std::string productName;
  Image icon;  // its pixels are static
  const LiveTexts* texts;
};

class LiveView {
 public:
  // Runs a handler body the way the host runs all of them.
  using Guard = std::function<HRESULT(const std::function<HRESULT()>&)>;
  // The runtime's browser process is gone and the view with it: the host makes a new one, set up
  // as at the start, and attaches it here.
  using ReplaceView = std::function<void()>;

  // The id of the window timer that brings the next retry; the window passes it to retryDue.
  static constexpr UINT_PTR kRetryTimer = 0x7472;

  // `window` holds the retry timer and must outlive this.
  LiveView(const FailurePageLook& look, const WindowSettings& settings, HWND window, Guard guard,
           ReplaceView replaceView);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Listens to this view's navigations, process failures and permission requests from now on.
  Expected<void> attach(wv::ICoreWebView2* webview);
  // Loads what the attached view shows first: the start page; in a view that replaces one whose
  // browser died, the address that one showed, or our failure page when that was the second
  // death within the crash rule's minute.
  HRESULT open();
  void retryDue();
  // Whether `pageUrl` is the failure page this view shows. It gets no native answer at all.
  bool isFailurePage(std::string_view pageUrl) const;

 private:
  HRESULT navigationCompleted(wv::ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT processFailed(wv::ICoreWebView2ProcessFailedEventArgs* args);
  void browserExited();
  HRESULT permissionRequested(wv::ICoreWebView2PermissionRequestedEventArgs* args);

  void show(FailureKind kind, const std::string& failedUrl, std::string_view reason);
  void scheduleRetry(LiveClock::time_point due);
  void cancelRetry();
  void retry();
  void loaded();
  std::string source() const;

  FailurePageLook look_;
  std::string startUrl_;  // the address the window was opened on
  std::vector<UrlOrigin> localOrigins_;
  ComPtr<wv::ICoreWebView2> webview_;
  HWND window_;
  Guard guard_;
  ReplaceView replaceView_;

  ReconnectSchedule reconnect_;
  // Deaths of the page's process and of the browser's count alike.
  CrashRecovery crashes_;
  bool retryTimer_ = false;
  // The address of the last page that loaded: a new view comes back to it. (The runtime reports
  // no address of a view whose browser is gone.)
  std::string loadedUrl_;
  // What a view replacing a dead one opens with, once attached.
  struct Comeback {
    std::string url;
    CrashAction action;
  };
  std::optional<Comeback> comeback_;
  // The address the failure page stands in for; a retry loads it again.
  std::string failedUrl_;
  // The failure page: asked for, then shown.
  std::optional<FailureKind> committing_;
  std::optional<FailureKind> shown_;
  // Counts the views attached: a view let go of reaches nothing here any more.
  unsigned attached_ = 0;
  // Lets runtime callbacks that outlive this find out it is gone.
  std::shared_ptr<LiveView*> self_;
};

}  // namespace trellis::win32
