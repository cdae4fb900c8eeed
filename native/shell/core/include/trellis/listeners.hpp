// Page functions registered for named events. Each listener belongs to the web view (and its
// window) that registered it; only that web view can remove it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/expected.hpp"

namespace trellis {

struct Listener {
  std::uint64_t id;
  std::string event;
  std::string webview;
  std::string window;
  std::uint64_t handler;  // the page's own id for the function, echoed in each delivery
};

// Event names: non-empty, of ASCII letters, digits, "-", "/", ":" and "_".
Expected<void> checkEventName(std::string_view name);

class ListenerList {
 public:
  std::uint64_t add(std::string_view event, std::string_view webview, std::string_view window,
                    std::uint64_t handler);
  // False when the web view has no listener with that id for that event.
  bool remove(std::string_view event, std::string_view webview, std::uint64_t id);
  // Every listener of the web view: its document is gone, and the next one must not hear what
  // the last one listened for.
  void removeWebview(std::string_view webview);
  const std::vector<Listener>& all() const { return listeners_; }

 private:
  std::vector<Listener> listeners_;
  std::uint64_t nextId_ = 1;
};

}  // namespace trellis
