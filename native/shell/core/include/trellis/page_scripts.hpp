// Page scripts the shell's backends share: the core page API, and how a backend's bridge set-up
// script gets this run's secrets.
#pragma once

#include <string>
#include <string_view>

namespace trellis {

// The core page API: defines the global object with core.invoke and the module wrappers. Static
// text, the first of a context's global scripts.
extern const std::string_view kCorePageScript;

// A backend's bridge set-up script with this run's key and the web view's labels filled in as
// JavaScript string literals, in place of '@INVOCATION_KEY@', '@WINDOW_LABEL@' and
// '@WEBVIEW_LABEL@' (quotes included).
std::string fillBridgeScript(std::string_view scriptTemplate, std::string_view invocationKey,
                             std::string_view window, std::string_view webview);

}  // namespace trellis
