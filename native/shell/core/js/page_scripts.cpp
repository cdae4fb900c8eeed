#include "trellis/page_scripts.hpp"

#include "trellis/json_write.hpp"

namespace trellis {

// core/js/bridge.js and core/js/deliver_event.js, embedded at build time.
extern const std::string_view kBridgeSetUpScript;
extern const std::string_view kEventDeliveryFunction;

std::string documentStartScript(std::string_view engineChannel, std::string_view invocationKey,
                                std::string_view window, std::string_view webview,
                                std::span<const std::string_view> initScripts) {
  // JSON string syntax is JavaScript string syntax, so no value can end its literal. Each piece
  // ends on a line of its own: a file may end in a line comment.
  std::string script = "if (window === window.top) {\n(";
  script += kBridgeSetUpScript;
  script += "\n)((";
  script += engineChannel;
  script += "\n), ";
  script += jsonText(invocationKey);
  script += ", ";
  script += jsonText(window);
  script += ", ";
  script += jsonText(webview);
  script += ");\n";
  for (const std::string_view initScript : initScripts) {
    script += initScript;
    // Ends a statement the script may have left open, so the next one cannot continue it.
    script += "\n;\n";
  }
  script += "}\n";
  return script;
}

std::string eventDeliveryScript(const nlohmann::json& event) {
  std::string script = "(";
  script += kEventDeliveryFunction;
  script += "\n)(";
  script += jsonText(event);
  script += ");";
  return script;
}

}  // namespace trellis
