// What the page scripts need of this engine: its channel for the bridge set-up. The scripts
// themselves are the core's (trellis/page_scripts.hpp).
#pragma once

#include <string_view>

namespace trellis::win32 {

// js/bridge.js as it lies in the source tree, embedded at build time.
extern const std::string_view kEngineChannelScript;

}  // namespace trellis::win32
