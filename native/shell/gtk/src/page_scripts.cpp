/*
 * Fills the core's bridge script template with the given key, window and webview labels.
 */
#include "page_scripts.hpp"

#include "trellis/page_scripts.hpp"

namespace trellis::gtk {

std::string bridgeScript(std::string_view invocationKey, std::string_view window,
                         std::string_view webview) {
  return fillBridgeScript(kBridgeScriptTemplate, invocationKey, window, webview);
}

}  // namespace trellis::gtk
