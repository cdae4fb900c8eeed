// Frees what other modules handed to pages by resource id.
#include <array>
#include <string>

#include "args.hpp"
#include "module_factories.hpp"
#include "module_plugin.hpp"

namespace trellis::modules {
namespace {

class ResourcesModule final : public ModulePlugin<ResourcesModule> {
 public:
  std::string_view name() const override { return "resources"; }

  // {"rid"}
  Expected<nlohmann::json> close(CommandCall& call) {
    auto fields = readArgs(call.payload, arg::u32("rid"));
    if (!fields) return fields.error();
    const auto [rid] = *fields;
    if (!call.services.resources().close(rid)) {
      return Error{"no resource with id " + std::to_string(rid) +
                   " (never created or already closed)"};
    }
    return nlohmann::json(nullptr);
  }

  static constexpr std::array<Command<ResourcesModule>, 1> kCommands = {{
      {"close", &ResourcesModule::close},
  }};
};

}  // namespace

std::unique_ptr<Plugin> makeResourcesModule() { return std::make_unique<ResourcesModule>(); }

}  // namespace trellis::modules
