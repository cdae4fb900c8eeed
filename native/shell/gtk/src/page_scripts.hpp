// What the page scripts need of this engine: its channel for the bridge set-up, and the name
// pages post to. The scripts themselves are the core's (trellis/page_scripts.hpp).
#pragma once

#include <string_view>

namespace trellis::gtk {

// js/bridge.js as it lies in the source tree, embedded at build time.
extern const std::string_view kEngineChannelScript;

// The name pages post to: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view kChannelName = "trellis";

}  // namespace trellis::gtk
