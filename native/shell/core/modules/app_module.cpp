// The application's identity as the context holds it, and app-level listeners.
#include <array>
#include <string>

#include "args.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/listeners.hpp"

namespace trellis::modules {

std::string versionText(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  for (std::size_t i = 0; i < version.prerelease.size(); ++i) {
    text += (i == 0 ? "-" : ".") + version.prerelease[i];
  }
  for (std::size_t i = 0; i < version.build.size(); ++i) {
    text += (i == 0 ? "+" : ".") + version.build[i];
  }
  return text;
}

namespace {

class AppModule final : public ModulePlugin<AppModule> {
 public:
  std::string_view name() const override { return kAppModule.name; }

  Expected<nlohmann::json> version(CommandCall& call) {
    return nlohmann::json(versionText(call.services.context().packageDetails.version));
  }
  Expected<nlohmann::json> packageName(CommandCall& call) {
    return nlohmann::json(call.services.context().packageDetails.name);
  }
  Expected<nlohmann::json> trellisVersion(CommandCall&) { return nlohmann::json(kTrellisVersion); }
  Expected<nlohmann::json> identifier(CommandCall& call) {
    return nlohmann::json(call.services.context().settings.appId);
  }
  // The executable is not stamped with the installer format it shipped in.
  Expected<nlohmann::json> bundleType(CommandCall&) { return nlohmann::json(nullptr); }
  Expected<nlohmann::json> supportsMultipleWindows(CommandCall&) { return nlohmann::json(true); }

  // Desktop platforms raise no app-level events yet (they are the mobile lifecycle and back
  // button); listeners are kept so that pages can register and remove them all the same, with
  // the app's services so that they go with the document that registered them.
  Expected<nlohmann::json> registerListener(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto event = args->string("event");
    if (!event) return event.error();
    if (auto valid = checkEventName(*event); !valid) return valid.error();
    auto handler = args->u64("handler");
    if (!handler) return handler.error();
    return nlohmann::json(
        call.services.appListeners().add(*event, call.webview, call.window, *handler));
  }
  Expected<nlohmann::json> removeListener(CommandCall& call) {
    auto fields = readArgs(call.payload, arg::string("event"), arg::u64("id"));
    if (!fields) return fields.error();
    const auto [event, id] = *fields;
    if (!call.services.appListeners().remove(event, call.webview, id)) {
      return Error{"no app listener " + std::to_string(id) + " for event `" + std::string(event) +
                   "` in this web view"};
    }
    return nlohmann::json(nullptr);
  }

  static constexpr std::array<Command<AppModule>, 8> kCommands = {{
      {"version", &AppModule::version},
      {"name", &AppModule::packageName},
      {"trellis_version", &AppModule::trellisVersion},
      {"identifier", &AppModule::identifier},
      {"bundle_type", &AppModule::bundleType},
      {"register_listener", &AppModule::registerListener},
      {"remove_listener", &AppModule::removeListener},
      {"supports_multiple_windows", &AppModule::supportsMultipleWindows},
  }};
};

constexpr auto kAppCommands = commandNames(AppModule::kCommands);
constexpr std::string_view kAppUnanswered[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility"};

}  // namespace

const BuiltinModule kAppModule{
    "app", []() -> std::unique_ptr<Plugin> { return std::make_unique<AppModule>(); }, kAppCommands,
    kAppUnanswered};

}  // namespace trellis::modules
