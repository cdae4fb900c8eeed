#include "page_scripts.hpp"

#include <nlohmann/json.hpp>

namespace trellis::win32 {
namespace {

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  // JSON string syntax is JavaScript string syntax, so the value can never end the literal.
  const std::string literal =
      nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + literal.size())) {
    text.replace(at, placeholder.size(), literal);
  }
}

}  // namespace

std::string bridgeScript(std::string_view invocationKey, std::string_view window,
                         std::string_view webview) {
  std::string script(kBridgeScriptTemplate);
  replace(script, "'@INVOCATION_KEY@'", invocationKey);
  replace(script, "'@WINDOW_LABEL@'", window);
  replace(script, "'@WEBVIEW_LABEL@'", webview);
  return script;
}

std::string topFrameOnly(std::string_view script) {
  std::string guarded = "if (window === window.top) {\n";
  guarded += script;
  guarded += "\n}\n";
  return guarded;
}

}  // namespace trellis::win32
