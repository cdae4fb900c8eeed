#include <nlohmann/json.hpp>

#include "trellis/json_write.hpp"
#include "trellis/page_scripts.hpp"

namespace trellis {
namespace {

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  // JSON string syntax is JavaScript string syntax, so the value can never end the literal.
  const std::string literal = jsonText(value);
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + literal.size())) {
    text.replace(at, placeholder.size(), literal);
  }
}

}  // namespace

std::string fillBridgeScript(std::string_view scriptTemplate, std::string_view invocationKey,
                             std::string_view window, std::string_view webview) {
  std::string script(scriptTemplate);
  replace(script, "'@INVOCATION_KEY@'", invocationKey);
  replace(script, "'@WINDOW_LABEL@'", window);
  replace(script, "'@WEBVIEW_LABEL@'", webview);
  return script;
}

}  // namespace trellis
