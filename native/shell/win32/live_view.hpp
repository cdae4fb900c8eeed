// Keeps one web view useful when its page is not: the failure page with reconnection, one reload
// after the page's process dies, and the permission table. The web view's own notifications
// show what the table allows.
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

  // The id of the window timer that brings the next retry; the window passes it to retryDue.
  static constexpr UINT_PTR kRetryTimer = 0x7472;

  // `window` holds the retry timer and must outlive this.
  LiveView(const FailurePageLook& look, const WindowSettings& settings, wv::ICoreWebView2* webview,
           HWND window, Guard guard);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Starts listening to the view's navigations, process failures and permission requests.
  Expected<void> subscribe();
  void retryDue();
  // Whether `pageUrl` is the failure page this view shows. It gets no native answer at all.
  bool isFailurePage(std::string_view pageUrl) const;

 private:
  HRESULT navigationCompleted(wv::ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT processFailed(wv::ICoreWebView2ProcessFailedEventArgs* args);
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

  ReconnectSchedule reconnect_;
  CrashRecovery crashes_;
  bool retryTimer_ = false;
  // The address the failure page stands in for; a retry loads it again.
  std::string failedUrl_;
  // The failure page: asked for, then shown.
  std::optional<FailureKind> committing_;
  std::optional<FailureKind> shown_;
  // Lets runtime callbacks that outlive this find out it is gone.
  std::shared_ptr<LiveView*> self_;
};

}  // namespace trellis::win32
