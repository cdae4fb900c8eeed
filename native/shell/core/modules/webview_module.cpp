// Web-view queries answered from the backend's facts, and the developer-tools toggle. The
// commands about one web view take an optional "label"; without it they are about the caller.
#include <algorithm>
#include <array>
#include <string>

#include "args.hpp"
#include "facts_json.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/backend.hpp"
#include "trellis/open_windows.hpp"

namespace trellis::modules {
namespace {

// Finds the web view a command is about by listing the backend's web views and matching labels,
// then lets the command turn the result into JSON. The position, size and devtools commands chain
// on this lookup, so a malformed payload or an unknown label ends the call before their own step
// runs. Nothing is cached: each call asks the backend afresh, and the module holds no state
// between calls.
Expected<WebviewFacts> findWebview(CommandCall& call) {
  auto fields = readArgs(call.payload, arg::optionalString("label"));
  if (!fields) return fields.error();
  const auto [requested] = *fields;
  const std::string_view label = requested.value_or(call.webview);
  std::vector<WebviewFacts> webviews = call.services.backend().webviews();
  const auto found = std::find_if(webviews.begin(), webviews.end(),
                                  [&](const WebviewFacts& w) { return w.label == label; });
  if (found == webviews.end()) return unknownWebview(label);
  // The list is a local copy, so the match can be moved out instead of copied.
  return std::move(*found);
}

class WebviewModule final : public ModulePlugin<WebviewModule> {
 public:
  std::string_view name() const override { return kWebviewModule.name; }

  // -> [{"label", "windowLabel"}]
  Expected<nlohmann::json> allWebviews(CommandCall& call) {
    // Starting from an explicit array makes an empty result [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const WebviewFacts& webview : call.services.backend().webviews()) {
      list.push_back({{"label", webview.label}, {"windowLabel", webview.window}});
    }
    return list;
  }

  Expected<nlohmann::json> position(CommandCall& call) {
    return findWebview(call).transform(
        [](const WebviewFacts& webview) { return positionJson(webview.position); });
  }

  Expected<nlohmann::json> size(CommandCall& call) {
    return findWebview(call).transform(
        [](const WebviewFacts& webview) { return sizeJson(webview.size); });
  }

  // The lookup comes first, so the backend is asked to toggle only a label it has just listed. Its
  // own failure passes through as the error; success answers null.
  Expected<nlohmann::json> toggleDevtools(CommandCall& call) {
    return findWebview(call)
        .and_then([&](const WebviewFacts& webview) {
          return call.services.backend().toggleDevtools(webview.label);
        })
        .transform([] { return nlohmann::json(nullptr); });
  }

  static constexpr std::array<Command<WebviewModule>, 4> kCommands = {{
      {"get_all_webviews", &WebviewModule::allWebviews},
      {"webview_position", &WebviewModule::position},
      {"webview_size", &WebviewModule::size},
      {"internal_toggle_devtools", &WebviewModule::toggleDevtools},
  }};
};

constexpr auto kWebviewCommands = commandNames(WebviewModule::kCommands);
// Names with no handler in kCommands, given to the module's registration beside the answered ones.
// A command that gains a handler has to move from here to kCommands.
constexpr std::string_view kWebviewUnanswered[] = {"clear_all_browsing_data",
                                                   "create_webview",
                                                   "create_webview_window",
                                                   "print",
                                                   "reparent",
                                                   "set_webview_auto_resize",
                                                   "set_webview_background_color",
                                                   "set_webview_focus",
                                                   "set_webview_position",
                                                   "set_webview_size",
                                                   "set_webview_zoom",
                                                   "webview_close",
                                                   "webview_hide",
                                                   "webview_show"};

}  // namespace

const BuiltinModule kWebviewModule{
    "webview", []() -> std::unique_ptr<Plugin> { return std::make_unique<WebviewModule>(); },
    kWebviewCommands, kWebviewUnanswered};

}  // namespace trellis::modules
