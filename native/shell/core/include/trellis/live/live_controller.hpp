// Keeps one web view useful when its page is not, whatever the engine: a failed main-frame load
// shows our failure page, which is tried again on a schedule or at once when the network returns
// (only for the service's own origin); a dead page process reloads once and then shows the page;
// a remote document may not take the view to the local origin. The backend reports what its
// engine does as events and carries out the actions asked of it here; it keeps only the mapping
// from its engine's errors to LoadFailureReason.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/live/live_texts.hpp"
#include "trellis/live/load_failure.hpp"
#include "trellis/live/recovery.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {

// What the controller asks of the engine. Each is asked on the backend's main thread, from inside
// one of the controller's events.
class LiveActions {
 public:
  virtual ~LiveActions() = default;
  // The view's first page (or, after its engine process was replaced, the page it had).
  virtual void load(const std::string& url) = 0;
  // Show `html` in place of `address`, leaving no history entry of its own.
  virtual void showPage(const std::string& html, const std::string& address) = 0;
  // Load `url` in place of the failure page standing in for it, leaving no history entry of it.
  virtual void replacePage(const std::string& url) = 0;
  // Load the document shown again (its page process died).
  virtual void reload() = 0;
  // One timer per view: call timerFired() after `delay`; a new start replaces the old timer.
  virtual void startTimer(std::chrono::milliseconds delay) = 0;
  virtual void stopTimer() = 0;
};

class LiveController {
 public:
  struct Setup {
    std::string startUrl;  // the address the view was opened on; its origin is the service's
    std::vector<UrlOrigin> localOrigins;
    // What the failure page shows of the program.
    std::string productName;
    std::span<const std::uint8_t> iconPng;  // static
    const LiveTexts* texts = &kEnglishLiveTexts;
    ReconnectSchedule::Delays delays{};
    std::chrono::milliseconds crashWindow = std::chrono::seconds(60);
    std::function<LiveClock::time_point()> now = [] { return LiveClock::now(); };
  };

  // `actions` must outlive this.
  LiveController(Setup setup, LiveActions& actions);

  // The view is ready for its first page.
  void open();
  // A top-level navigation to `url` is about to start (`redirect`: the one under way is being
  // redirected there), or, on engines that decide on the answer, about to show the answer from
  // `url` (redirects followed). False: the engine must not go on with it.
  bool navigationStarting(std::string_view url, bool redirect);
  // Whether the document shown now may take the view to `url`, for engines that ask before a
  // navigation the page starts has begun; nothing is noted.
  bool mayNavigateTo(std::string_view url) const;
  // A new top-level document at `url` has committed. `maybeOurPage`: the engine cannot tell it
  // from the failure page asked for (it is that page when one was asked for and not yet shown).
  void committed(std::string_view url, bool maybeOurPage);
  // A main-frame load failed; `url` empty: the address the failure page stands in for. Whether
  // our page is shown for it (else the engine may show what it has).
  bool failed(LoadFailureReason reason, std::string_view url, std::string_view technicalReason);
  // The system's network configuration changed; `available`: whether it is connected now.
  void networkChanged(bool available);
  // The page's process died; `url` as for failed().
  void processEnded(std::string_view url, std::string_view technicalReason);
  // The engine's view died with its process: the backend makes a new one and calls open() when
  // it is ready, which comes back to the page shown (or, dying again soon, shows ours).
  void viewLost(std::string_view technicalReason);
  void timerFired();

  // Whether the failure page is asked for or shown. Its document gets no native answer at all.
  bool showsFailurePage() const { return shown_ || committing_; }

 private:
  bool allowed(std::string_view url, std::string_view from) const;
  void show(FailureKind kind, const std::string& failedUrl, std::string_view technicalReason);
  void startTimer(LiveClock::time_point due);
  void stopTimer();

  Setup setup_;
  LiveActions& actions_;
  ReconnectSchedule reconnect_;
  CrashRecovery crashes_;
  bool networkAvailable_ = true;

  // The failure page: asked for (committing), then shown; the address it stands in for, and
  // whether it tries that address again by itself.
  std::optional<FailureKind> committing_;
  std::optional<FailureKind> shown_;
  std::string failedUrl_;
  bool retrying_ = false;
  bool timing_ = false;  // the timer runs

  // The last document that committed, other than ours ("" before the first one), and the
  // address of the top-level navigation under way.
  std::optional<std::string> document_;
  std::string navigating_;
  // The address of the last page that committed, other than ours: a new view comes back to it.
  std::string loadedUrl_;
  // What a view replacing a dead one opens with.
  struct Comeback {
    std::string url;
    CrashAction action;
    std::string technicalReason;
  };
  std::optional<Comeback> comeback_;
};

}  // namespace trellis
