/*
 * Holds the event listeners that pages register and checks which characters an event name may use.
 * ListenerList stores names as given, so checkEventName has to be called separately. The id that
 * add returns is what remove later needs.
 */
#include "trellis/listeners.hpp"

#include <algorithm>

namespace trellis {

Expected<void> checkEventName(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  };
  if (name.empty() || !std::all_of(name.begin(), name.end(), allowed)) {
    return Error{"invalid event name `" + std::string(name) +
                 "`: use only ASCII letters, digits, `-`, `/`, `:` and `_`"};
  }
  return {};
}

std::uint64_t ListenerList::add(std::string_view event, std::string_view webview,
                                std::string_view window, std::uint64_t handler) {
  // Ids come from a counter and are not handed out again after a removal, so a stale id cannot hit
  // a newer listener.
  const std::uint64_t id = nextId_++;
  listeners_.push_back(
      {id, std::string(event), std::string(webview), std::string(window), handler});
  return id;
}

bool ListenerList::remove(std::string_view event, std::string_view webview, std::uint64_t id) {
  const auto found = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    // The id alone is not enough: event and webview must match too, so one webview cannot remove
    // another's listener.
    return l.id == id && l.event == event && l.webview == webview;
  });
  if (found == listeners_.end()) return false;
  listeners_.erase(found);
  return true;
}

void ListenerList::removeWebview(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

}  // namespace trellis
