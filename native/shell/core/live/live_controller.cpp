#include "trellis/live/live_controller.hpp"

#include <algorithm>
#include <utility>

#include "trellis/live/failure_page.hpp"

namespace trellis {
namespace {

// Only a web address is loaded again, by the timer or by the page's buttons: anything else an
// engine reported (a scheme of its own, a script URL) stays put.
bool isWebAddress(std::string_view url) {
  const auto origin = originOf(url);
  return origin && (origin->scheme == "https" || origin->scheme == "http");
}

}  // namespace

LiveController::LiveController(Setup setup, LiveActions& actions)
    : setup_(std::move(setup)),
      actions_(actions),
      reconnect_(setup_.delays),
      crashes_(setup_.crashWindow) {}

void LiveController::open() {
  if (!comeback_) {
    actions_.load(setup_.startUrl);
    return;
  }
  const Comeback comeback = *std::exchange(comeback_, std::nullopt);
  const std::string& url = comeback.url.empty() ? setup_.startUrl : comeback.url;
  if (comeback.action == CrashAction::Reload) {
    actions_.load(url);
  } else {
    show(FailureKind::Crashed, url, comeback.technicalReason);
  }
}

bool LiveController::navigationStarting(std::string_view url, bool redirect) {
  const std::string from = redirect ? navigating_ : document_.value_or("");
  navigating_ = std::string(url);
  return allowed(url, from);
}

bool LiveController::mayNavigateTo(std::string_view url) const {
  return allowed(url, document_.value_or(""));
}

bool LiveController::allowed(std::string_view url, std::string_view from) const {
  if (!hasOriginIn(url, setup_.localOrigins)) return true;
  // The view's first page, and our page's own buttons, go where the program says.
  if (!document_ || shown_) return true;
  // A local page has local rights in the window: only a local document may take the view there
  // (a remote one would hand its own choice of local page those rights).
  return hasOriginIn(from, setup_.localOrigins);
}

void LiveController::committed(std::string_view url, bool maybeOurPage) {
  if (committing_ && maybeOurPage) {
    shown_ = std::exchange(committing_, std::nullopt);
    document_ = failedUrl_;
    return;
  }
  document_ = std::string(url);
  if (isWebAddress(url) || hasOriginIn(url, setup_.localOrigins)) loadedUrl_ = std::string(url);
  committing_.reset();
  shown_.reset();
  retrying_ = false;
  reconnect_.succeeded();
  stopTimer();
}

bool LiveController::failed(LoadFailureReason reason, std::string_view url,
                            std::string_view technicalReason) {
  // Without a network any attempt fails; a certificate that came, or a port the engine never
  // tries, is the reason whatever the network does.
  const bool tried =
      reason != LoadFailureReason::Cancelled && reason != LoadFailureReason::BecameDownload &&
      reason != LoadFailureReason::CertificateRejected && reason != LoadFailureReason::PortBlocked;
  if (tried && !networkAvailable_) reason = LoadFailureReason::NoNetwork;
  const std::string failedUrl = url.empty() ? failedUrl_ : std::string(url);
  const auto kind = failurePageFor(reason, failedUrl, setup_.localOrigins);
  if (kind) show(*kind, failedUrl, technicalReason);
  return kind.has_value();
}

void LiveController::networkChanged(bool available) {
  networkAvailable_ = available;
  if (available && shown_ && retrying_) startTimer(reconnect_.networkBack(setup_.now()));
}

void LiveController::processEnded(std::string_view url, std::string_view technicalReason) {
  switch (crashes_.crashed(setup_.now())) {
    case CrashAction::Reload:
      actions_.reload();
      break;
    case CrashAction::ShowFailurePage:
      show(FailureKind::Crashed, url.empty() ? failedUrl_ : std::string(url), technicalReason);
      break;
  }
}

void LiveController::viewLost(std::string_view technicalReason) {
  stopTimer();
  const std::string url = showsFailurePage() ? failedUrl_ : loadedUrl_;
  comeback_ = Comeback{url, crashes_.crashed(setup_.now()), std::string(technicalReason)};
  committing_.reset();
  shown_.reset();
  retrying_ = false;
  document_.reset();
  navigating_.clear();
}

void LiveController::timerFired() {
  timing_ = false;
  reconnect_.attempted();
  if (!showsFailurePage() || !isWebAddress(failedUrl_)) return;
  actions_.replacePage(failedUrl_);
}

void LiveController::show(FailureKind kind, const std::string& failedUrl,
                          std::string_view technicalReason) {
  committing_ = kind;
  failedUrl_ = failedUrl;
  // Automatic retries are for the service's own pages; another site's failed page offers the
  // way back to the service instead of trying that site for ever.
  const bool own = sameOrigin(failedUrl, setup_.startUrl);
  const std::string_view retryUrl = isWebAddress(failedUrl) ? failedUrl : std::string_view();
  const std::string_view backUrl = own ? std::string_view() : setup_.startUrl;
  actions_.showPage(failurePageHtml({setup_.productName, setup_.iconPng, kind, technicalReason,
                                     retryUrl, backUrl, *setup_.texts}),
                    failedUrl);
  retrying_ = own && retriesByItself(kind);
  if (retrying_) {
    startTimer(reconnect_.failed(setup_.now()));
  } else {
    stopTimer();
  }
}

void LiveController::startTimer(LiveClock::time_point due) {
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - setup_.now());
  actions_.startTimer(std::max(wait, std::chrono::milliseconds(0)));
  timing_ = true;
}

void LiveController::stopTimer() {
  if (timing_) actions_.stopTimer();
  timing_ = false;
}

}  // namespace trellis
