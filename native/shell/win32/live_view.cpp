#include "live_view.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "load_failures.hpp"
#include "trellis/concat.hpp"
#include "trellis/json_write.hpp"
#include "trellis/live/load_failure.hpp"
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

// Only a web address is loaded again by script; anything else the engine reported stays put.
bool isWebAddress(std::string_view url) {
  const auto origin = originOf(url);
  return origin && (origin->scheme == "https" || origin->scheme == "http");
}

template <class Newer, class Older>
ComPtr<Newer> newerVersion(Older* args) {
  ComPtr<Newer> newer;
  if (FAILED(args->QueryInterface(Newer::iid, reinterpret_cast<void**>(newer.put())))) {
    return nullptr;
  }
  return newer;
}

}  // namespace

LiveView::LiveView(const FailurePageLook& look, const WindowSettings& settings, HWND window,
                   Guard guard, ReplaceView replaceView)
    : look_(look),
      startUrl_(startUrl(settings.url, httpLocalOrigin(settings.useHttpsScheme))),
      window_(window),
      guard_(std::move(guard)),
      replaceView_(std::move(replaceView)),
      self_(std::make_shared<LiveView*>(this)) {
  // The view answers both forms of the local origin, whichever the window uses.
  for (const bool https : {false, true}) {
    if (auto local = originOf(httpLocalOrigin(https))) localOrigins_.push_back(std::move(*local));
  }
}

LiveView::~LiveView() {
  self_.reset();
  cancelRetry();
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
  if (!comeback_) return webview_->Navigate(widen(startUrl_).c_str());
  const Comeback comeback = *std::exchange(comeback_, std::nullopt);
  const std::string& url = comeback.url.empty() ? startUrl_ : comeback.url;
  if (comeback.action == CrashAction::Reload) return webview_->Navigate(widen(url).c_str());
  show(FailureKind::Crashed, url,
       processFailureText(wv::kBrowserProcessExited, wv::kProcessFailedUnexpected));
  return S_OK;
}

bool LiveView::isFailurePage(std::string_view pageUrl) const {
  return (shown_ || committing_) && pageUrl == kStringDocument;
}

std::string LiveView::source() const {
  return narrow(takeString([&](LPWSTR* out) { return webview_->get_Source(out); }));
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
  if (success && committing_ && url == kStringDocument) {
    shown_ = std::exchange(committing_, std::nullopt);
    return S_OK;
  }
  const auto failure = loadFailureOf(success, status, httpStatus);
  if (!failure) {
    if (!url.empty() && url != kStringDocument) loadedUrl_ = url;
    loaded();
    return S_OK;
  }
  // The runtime commits its error page at the failed address; should it report none, the
  // address the failure page already stands in for failed again.
  const std::string failed = url.empty() || url == kStringDocument ? failedUrl_ : url;
  if (const auto kind = failurePageFor(failure->reason, failed, localOrigins_)) {
    show(*kind, failed, failure->technicalReason);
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
  switch (crashes_.crashed(LiveClock::now())) {
    case CrashAction::Reload:
      return webview_->Reload();
    case CrashAction::ShowFailurePage: {
      const std::string url = source();
      show(FailureKind::Crashed, url == kStringDocument ? failedUrl_ : url,
           processFailureText(kind, reason));
      return S_OK;
    }
  }
  return S_OK;
}

// The view, its controller and its environment are closed and answer nothing: the host replaces
// them, and the new view comes back to the page this one showed.
void LiveView::browserExited() {
  cancelRetry();
  const std::string url = shown_ || committing_ ? failedUrl_ : loadedUrl_;
  comeback_ = Comeback{url, crashes_.crashed(LiveClock::now())};
  committing_.reset();
  shown_.reset();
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

void LiveView::show(FailureKind kind, const std::string& failedUrl, std::string_view reason) {
  committing_ = kind;
  failedUrl_ = failedUrl;
  // The runtime shows a string as a document of its own: Retry replaces it with the address,
  // when that is a web address.
  const std::string_view retryUrl =
      isWebAddress(failedUrl) ? std::string_view(failedUrl) : std::string_view();
  const std::string html =
      failurePageHtml({look_.productName, look_.icon, kind, reason, retryUrl, *look_.texts});
  webview_->NavigateToString(widen(html).c_str());
  if (retriesByItself(kind)) {
    scheduleRetry(reconnect_.failed(LiveClock::now()));
  } else {
    cancelRetry();
  }
}

void LiveView::scheduleRetry(LiveClock::time_point due) {
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(due - LiveClock::now()).count();
  retryTimer_ =
      SetTimer(
          window_, kRetryTimer,
          static_cast<UINT>(std::clamp<long long>(wait, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)),
          nullptr) != 0;
}

void LiveView::cancelRetry() {
  if (retryTimer_) KillTimer(window_, kRetryTimer);
  retryTimer_ = false;
}

void LiveView::retryDue() {
  cancelRetry();
  reconnect_.attempted();
  retry();
}

void LiveView::retry() {
  // A timer that fired as the browser went away finds no view: the new one loads the address.
  if (!webview_ || !isWebAddress(failedUrl_)) return;
  // Replacing the failure page rather than navigating past it leaves no history entry of it.
  const std::string script = concat({"location.replace(", jsonText(failedUrl_), ");"});
  auto done = makeHandler<wv::ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  webview_->ExecuteScript(widen(script).c_str(), done.get());
}

void LiveView::loaded() {
  committing_.reset();
  shown_.reset();
  reconnect_.succeeded();
  cancelRetry();
}

}  // namespace trellis::win32
