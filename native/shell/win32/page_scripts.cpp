/*
 * Fills the bridge template for one web view, and wraps a script in a test that is true only in
 * the top frame.
 */
#include "page_scripts.hpp"

#include "trellis/page_scripts.hpp"

namespace trellis::win32 {

std::string bridgeScript(std::string_view invocationKey, std::string_view window,
                         std::string_view webview) {
  return fillBridgeScript(kBridgeScriptTemplate, invocationKey, window, webview);
}

std::string topFrameOnly(std::string_view script) {
  std::string guarded = "if (window === window.top) {\n";
  guarded += script;
  guarded += "\n}\n";
  return guarded;
}

}  // namespace trellis::win32
