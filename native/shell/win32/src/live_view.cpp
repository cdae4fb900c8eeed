#include "live_view.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "load_failures.hpp"
#include "trellis/concat.hpp"
#include "trellis/json_write.hpp"
#include "trellis/live/permissions.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/start_url.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// The address of a document the runtime was given as a string: the failure page's.
constexpr std::string_view kStringDocument = "about:blank";

PermissionKind kindOf(wv::PermissionKind kind) {
  switch (kind) {
    case wv::kPermissionNotifications:
      return PermissionKind::Notifications;
    case wv::kPermissionCamera:
      return PermissionKind::Camera;
    case wv::kPermissionMicrophone:
      return PermissionKind::Microphone;
    case wv::kPermissionGeolocation:
      return PermissionKind::Geolocation;
    case wv::kPermissionClipboardRead:
      return PermissionKind::ClipboardRead;
    case wv::kPermissionMidiSystemExclusiveMessages:
      return PermissionKind::Midi;
    default:
      return PermissionKind::Other;
  }
}

template <class Newer, class Older>
ComPtr<Newer> newerVersion(Older* args) {
  ComPtr<Newer> newer;
  if (FAILED(args->QueryInterface(Newer::iid, reinterpret_cast<void**>(newer.put())))) {
    return nullptr;
  }
  return newer;
}

// The address the engine reports, "" for a document given as a string (the failure page's).
std::string_view addressOf(std::string_view url) {
  return url == kStringDocument ? std::string_view() : url;
}

LiveController::Setup setupOf(const FailurePageLook& look, const WindowSettings& settings) {
  LiveController::Setup setup;
  setup.startUrl = startUrl(settings.url, httpLocalOrigin(settings.useHttpsScheme));
  // The view answers both forms of the local origin, whichever the window uses.
  for (const bool https : {false, true}) {
    if (auto local = originOf(httpLocalOrigin(https)))
      setup.localOrigins.push_back(std::move(*local));
  }
  setup.productName = look.productName;
  setup.iconPng = look.iconPng;
  setup.texts = look.texts;
  return setup;
}

}  // namespace

LiveView::LiveView(const FailurePageLook& look, const WindowSettings& settings, HWND window,
                   Guard guard, ReplaceView replaceView)
    : startUrl_(startUrl(settings.url, httpLocalOrigin(settings.useHttpsScheme))),
      window_(window),
      guard_(std::move(guard)),
      replaceView_(std::move(replaceView)),
      controller_(setupOf(look, settings), *this),
      self_(std::make_shared<LiveView*>(this)) {}

LiveView::~LiveView() {
  self_.reset();
  stopTimer();
}

Expected<void> LiveView::attach(wv::ICoreWebView2* webview) {
  webview_ = ComPtr<wv::ICoreWebView2>::retain(webview);
  const unsigned generation = ++attached_;
  std::weak_ptr<LiveView*> alive = self_;
  // Every handler reaches this only while it exists and the view is the one attached, through
  // the host's guard.
  const auto through = [alive, generation](auto member) {
    return [alive, generation, member](wv::ICoreWebView2*, auto* args) -> HRESULT {
      const auto live = alive.lock();
      if (!live || (*live)->attached_ != generation) return S_OK;
      LiveView& self = **live;
      return self.guard_([&] { return (self.*member)(args); });
    };
  };
  wv::Token token{};
  auto onStarting = makeHandler<wv::ICoreWebView2NavigationStartingEventHandler>(
      through(&LiveView::navigationStarting));
  if (FAILED(webview_->add_NavigationStarting(onStarting.get(), &token))) {
    return Error{"cannot watch the web view's navigations"};
  }
  auto onCompleted = makeHandler<wv::ICoreWebView2NavigationCompletedEventHandler>(
      through(&LiveView::navigationCompleted));
  if (FAILED(webview_->add_NavigationCompleted(onCompleted.get(), &token))) {
    return Error{"cannot watch the web view's navigations"};
  }
  auto onFailed =
      makeHandler<wv::ICoreWebView2ProcessFailedEventHandler>(through(&LiveView::processFailed));
  if (FAILED(webview_->add_ProcessFailed(onFailed.get(), &token))) {
    return Error{"cannot watch the web view's processes"};
  }
  auto onPermission = makeHandler<wv::ICoreWebView2PermissionRequestedEventHandler>(
      through(&LiveView::permissionRequested));
  if (FAILED(webview_->add_PermissionRequested(onPermission.get(), &token))) {
    return Error{"cannot answer the web view's permission requests"};
  }
  return {};
}

HRESULT LiveView::open() {
  navigated_ = S_OK;
  controller_.open();
  return navigated_;
}

bool LiveView::showsFailurePage(std::string_view pageUrl) const {
  return controller_.showsFailurePage() && pageUrl == kStringDocument;
}

std::string LiveView::source() const {
  return narrow(takeString([&](LPWSTR* out) { return webview_->get_Source(out); }));
}

HRESULT LiveView::navigationStarting(wv::ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string uri = narrow(takeString([&](LPWSTR* out) { return args->get_Uri(out); }));
  BOOL redirected = FALSE;
  args->get_IsRedirected(&redirected);
  if (controller_.navigationStarting(uri, redirected)) return S_OK;
  return args->put_Cancel(TRUE);
}

HRESULT LiveView::navigationCompleted(wv::ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  wv::WebErrorStatus status = wv::kWebErrorUnknown;
  int httpStatus = 0;
  args->get_IsSuccess(&success);
  args->get_WebErrorStatus(&status);
  if (auto withStatus = newerVersion<wv::ICoreWebView2NavigationCompletedEventArgs2>(args)) {
    withStatus->get_HttpStatusCode(&httpStatus);
  }
  const std::string url = source();
  // The runtime commits its error page at the failed address; a document given as a string is
  // ours when one was asked for.
  if (const auto failure = loadFailureOf(success, status, httpStatus)) {
    controller_.failed(failure->reason, addressOf(url), failure->technicalReason);
  } else {
    controller_.committed(url, url == kStringDocument);
  }
  return S_OK;
}

HRESULT LiveView::processFailed(wv::ICoreWebView2ProcessFailedEventArgs* args) {
  wv::ProcessFailedKind kind = wv::kRenderProcessUnresponsive;
  args->get_ProcessFailedKind(&kind);
  if (kind == wv::kBrowserProcessExited) {
    browserExited();
    return S_OK;
  }
  // Otherwise only the page's own process leaves it dead; the runtime brings back its helpers
  // and sub-frames by itself, and a hung page may still come back.
  if (kind != wv::kRenderProcessExited) return S_OK;
  wv::ProcessFailedReason reason = wv::kProcessFailedUnexpected;
  if (auto detailed = newerVersion<wv::ICoreWebView2ProcessFailedEventArgs2>(args)) {
    detailed->get_Reason(&reason);
  }
  controller_.processEnded(addressOf(source()), processFailureText(kind, reason));
  return S_OK;
}

// The view, its controller and its environment are closed and answer nothing: the host replaces
// them, and the new view comes back to the page this one showed. (The runtime reports no address
// of a view whose browser is gone; the controller remembers it.)
void LiveView::browserExited() {
  controller_.viewLost(processFailureText(wv::kBrowserProcessExited, wv::kProcessFailedUnexpected));
  webview_ = nullptr;
  ++attached_;
  replaceView_();
}

HRESULT LiveView::permissionRequested(wv::ICoreWebView2PermissionRequestedEventArgs* args) {
  const std::string origin = narrow(takeString([&](LPWSTR* out) { return args->get_Uri(out); }));
  wv::PermissionKind kind = wv::kPermissionUnknown;
  args->get_PermissionKind(&kind);
  const PermissionAnswer answer = decidePermission(kindOf(kind), origin, startUrl_);
  // The table decides every time: a remembered answer would outlive a change to it.
  if (auto remembering = newerVersion<wv::ICoreWebView2PermissionRequestedEventArgs3>(args)) {
    remembering->put_SavesInProfile(FALSE);
  }
  return args->put_State(answer == PermissionAnswer::Allow ? wv::kPermissionStateAllow
                                                           : wv::kPermissionStateDeny);
}

void LiveView::load(const std::string& url) { navigated_ = webview_->Navigate(widen(url).c_str()); }

// The runtime shows a string as a document of its own, with no history entry.
void LiveView::showPage(const std::string& html, const std::string&) {
  webview_->NavigateToString(widen(html).c_str());
}

void LiveView::replacePage(const std::string& url) {
  // A timer that fired as the browser went away finds no view: the new one loads the address.
  if (!webview_) return;
  // Replacing the failure page rather than navigating past it leaves no history entry of it.
  const std::string script = concat({"location.replace(", jsonText(url), ");"});
  auto done = makeHandler<wv::ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  webview_->ExecuteScript(widen(script).c_str(), done.get());
}

void LiveView::reload() { webview_->Reload(); }

void LiveView::startTimer(std::chrono::milliseconds delay) {
  retryTimer_ = SetTimer(window_, kRetryTimer,
                         static_cast<UINT>(std::clamp<long long>(delay.count(), USER_TIMER_MINIMUM,
                                                                 USER_TIMER_MAXIMUM)),
                         nullptr) != 0;
}

void LiveView::stopTimer() {
  if (retryTimer_) KillTimer(window_, kRetryTimer);
  retryTimer_ = false;
}

void LiveView::retryDue() {
  // A window timer repeats: this one brings one retry.
  stopTimer();
  controller_.timerFired();
}

}  // namespace trellis::win32
