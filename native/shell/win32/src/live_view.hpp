// One window's web view on the core's LiveController (the failure page with reconnection, one
// reload after the page's process dies, navigations to the local origin), a new view in place of
// one whose browser process died, and the permission table. The web view's own notifications show
// what the table allows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "com.hpp"
#include "trellis/backend.hpp"
#include "trellis/live/live_controller.hpp"
#include "webview_abi.hpp"

namespace trellis::win32 {

// What the failure page shows of the program, kept from the window's spec.
struct FailurePageLook {
  explicit FailurePageLook(const WindowSpec& spec)
      : productName(spec.productName),
        iconPng(spec.largeIconPng),
        texts(spec.liveTexts ? spec.liveTexts : &kEnglishLiveTexts) {}

  std::string productName;
  std::span<const std::uint8_t> iconPng;  // static
  const LiveTexts* texts;
};

class LiveView : private LiveActions {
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
  ~LiveView() override;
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
  bool showsFailurePage(std::string_view pageUrl) const;

 private:
  HRESULT navigationStarting(wv::ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT navigationCompleted(wv::ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT processFailed(wv::ICoreWebView2ProcessFailedEventArgs* args);
  void browserExited();
  HRESULT permissionRequested(wv::ICoreWebView2PermissionRequestedEventArgs* args);
  std::string source() const;

  void load(const std::string& url) override;
  void showPage(const std::string& html, const std::string& address) override;
  void replacePage(const std::string& url) override;
  void reload() override;
  void startTimer(std::chrono::milliseconds delay) override;
  void stopTimer() override;

  std::string startUrl_;  // the address the window was opened on
  ComPtr<wv::ICoreWebView2> webview_;
  HWND window_;
  Guard guard_;
  ReplaceView replaceView_;
  // Deaths of the page's process and of the browser's count alike.
  LiveController controller_;
  bool retryTimer_ = false;
  // What the last navigation asked of the runtime answered.
  HRESULT navigated_ = S_OK;
  // Counts the views attached: a view let go of reaches nothing here any more.
  unsigned attached_ = 0;
  // Lets runtime callbacks that outlive this find out it is gone.
  std::shared_ptr<LiveView*> self_;
};

}  // namespace trellis::win32
