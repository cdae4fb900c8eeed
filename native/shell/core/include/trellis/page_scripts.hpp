// The scripts the shell runs in pages, built once here for every backend: the one script a web
// view runs at document start, and the script that delivers an event. A backend supplies only
// its engine's channel (its js/bridge.js) and runs what this builds.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace trellis {

// The core page API: defines the global object with core.invoke and the module wrappers. Static
// text, the first of a context's global scripts.
extern const std::string_view kCorePageScript;

// The one script a web view runs at document start: the bridge set-up around `engineChannel`
// with this run's key and the view's labels, then `initScripts` in their order. One script,
// because an engine promises no order between several, and the core page script must run right
// after the bridge. It guards itself to the top frame, where engines also run it in sub-frames.
std::string documentStartScript(std::string_view engineChannel, std::string_view invocationKey,
                                std::string_view window, std::string_view webview,
                                std::span<const std::string_view> initScripts);

// What a backend runs in a web view's top document to deliver one event object to the page.
std::string eventDeliveryScript(const nlohmann::json& event);

}  // namespace trellis
