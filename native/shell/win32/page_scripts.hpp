// The scripts every top-level document of a web view gets at document start.
#pragma once

#include <string>
#include <string_view>

namespace trellis::win32 {

// js/bridge.js as it lies in the source tree, embedded at build time.
extern const std::string_view kBridgeScriptTemplate;

// The bridge set-up script for one web view, with this run's key and the labels filled in as
// JavaScript string literals.
std::string bridgeScript(std::string_view invocationKey, std::string_view window,
                         std::string_view webview);

// The engine runs document-created scripts in sub-frames too; this keeps `script` to the top
// frame. The scripts are self-contained (each one function expression run at once), so a block
// around them changes nothing else.
std::string topFrameOnly(std::string_view script);

}  // namespace trellis::win32
