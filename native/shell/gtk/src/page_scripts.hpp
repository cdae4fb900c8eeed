// The scripts every top-level document of a web view gets at document start.
#pragma once

#include <string>
#include <string_view>

namespace trellis::gtk {

// js/bridge.js as it lies in the source tree, embedded at build time.
extern const std::string_view kBridgeScriptTemplate;

// The name pages post to: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view kChannelName = "trellis";

// The bridge set-up script for one web view, with this run's key and the labels filled in as
// JavaScript string literals.
std::string bridgeScript(std::string_view invocationKey, std::string_view window,
                         std::string_view webview);

}  // namespace trellis::gtk
