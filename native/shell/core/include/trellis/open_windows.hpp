// The windows a backend has open, by label and in creation order, and what their coming and
// going means for the backend's loop: it ends when the last window closes, or at the first fatal
// error, which its run then returns. A window that closes from inside one of its own callbacks
// cannot be freed there: it waits among the closed ones until the backend's loop is back in
// control and sweeps them.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trellis/concat.hpp"
#include "trellis/expected.hpp"
#include "trellis/settings.hpp"

namespace trellis {

// What every command about a window answers for a label no open window has.
inline Error unknownWindow(std::string_view label) {
  return Error{concat({"no window labelled \"", label, "\""})};
}

// The same for a web view.
inline Error unknownWebview(std::string_view label) {
  return Error{concat({"no web view labelled \"", label, "\""})};
}

// `Host` is the backend's own window object; it names itself with `label()`.
template <class Host>
class OpenWindows {
 public:
  // `quit` ends the backend's loop. It is called whenever the loop should end, so it must do
  // nothing when no loop runs and may be called more than once.
  explicit OpenWindows(std::function<void()> quit = [] {}) : quit_(std::move(quit)) {}
  OpenWindows(const OpenWindows&) = delete;
  OpenWindows& operator=(const OpenWindows&) = delete;

  // Whether a window with these settings may be made: its label must be free and the parent it
  // names, if any, open. The parent, or null for a window without one.
  Expected<Host*> admit(const WindowSettings& settings) const {
    if (find(settings.label)) {
      return Error{concat({"a window labelled \"", settings.label, "\" already exists"})};
    }
    if (!settings.parent) return static_cast<Host*>(nullptr);
    Host* parent = find(*settings.parent);
    if (!parent) return Error{concat({"parent window not found: ", *settings.parent})};
    return parent;
  }

  Host& add(std::unique_ptr<Host> host) { return *open_.emplace_back(std::move(host)); }

  Host* find(std::string_view label) const {
    for (const auto& host : open_) {
      if (host->label() == label) return host.get();
    }
    return nullptr;
  }

  std::vector<std::string> labels() const {
    std::vector<std::string> all;
    for (const auto& host : open_) all.emplace_back(host->label());
    return all;
  }

  // Takes `host` out of the open windows and keeps it alive until the next sweep; false when it
  // was not open. The last window to close ends the loop.
  bool close(const Host& host) {
    const auto found = std::find_if(open_.begin(), open_.end(),
                                    [&](const auto& owned) { return owned.get() == &host; });
    if (found == open_.end()) return false;
    closed_.push_back(std::move(*found));
    open_.erase(found);
    if (open_.empty()) quit_();
    return true;
  }

  // The loop is running and the core's start-up returned `ready`. An error ends the loop with
  // it; so does having no window, since none could ever close to end it.
  void started(const Expected<void>& ready) {
    if (!ready) {
      fail(ready.error().message);
    } else if (open_.empty()) {
      quit_();
    }
  }

  // A fatal error (start-up failed, an exception reached a callback): the loop ends.
  void fail(std::string message) {
    if (!fatal_) fatal_ = std::move(message);
    quit_();
  }

  // What the loop's run returns once the loop has ended: its first fatal error, or success. The
  // next run starts afresh.
  Expected<void> finish() {
    std::optional<std::string> fatal = std::exchange(fatal_, std::nullopt);
    if (fatal) return Error{std::move(*fatal)};
    return {};
  }

  void sweep() { closed_.clear(); }

  // Frees every window, the closed ones first.
  void clear() {
    closed_.clear();
    open_.clear();
  }

  bool empty() const { return open_.empty(); }
  auto begin() const { return open_.begin(); }
  auto end() const { return open_.end(); }

 private:
  std::function<void()> quit_;
  std::optional<std::string> fatal_;
  std::vector<std::unique_ptr<Host>> open_;
  std::vector<std::unique_ptr<Host>> closed_;
};

}  // namespace trellis
