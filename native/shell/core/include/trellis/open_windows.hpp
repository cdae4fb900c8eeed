// The windows a backend has open, by label and in creation order. A window that closes from
// inside one of its own callbacks cannot be freed there: it waits among the closed ones until
// the backend's loop is back in control and sweeps them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/concat.hpp"
#include "trellis/expected.hpp"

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
  OpenWindows() = default;
  OpenWindows(const OpenWindows&) = delete;
  OpenWindows& operator=(const OpenWindows&) = delete;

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
  // was not open.
  bool close(const Host& host) {
    const auto found = std::find_if(open_.begin(), open_.end(),
                                    [&](const auto& owned) { return owned.get() == &host; });
    if (found == open_.end()) return false;
    closed_.push_back(std::move(*found));
    open_.erase(found);
    return true;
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
  std::vector<std::unique_ptr<Host>> open_;
  std::vector<std::unique_ptr<Host>> closed_;
};

}  // namespace trellis
