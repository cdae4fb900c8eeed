// Frees what other modules handed to pages by resource id.
#include <array>
#include <string>

#include "args.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"

namespace trellis::modules {
namespace {

// Keeps no table of its own: ids are looked up in the resources service that comes with the call.
class ResourcesModule final : public ModulePlugin<ResourcesModule> {
 public:
  std::string_view name() const override { return kResourcesModule.name; }

  // {"rid"}
  Expected<nlohmann::json> close(CommandCall& call) {
    // A missing or out-of-range id returns here, before any resource is touched.
    auto fields = readArgs(call.payload, arg::u32("rid"));
    if (!fields) return fields.error();
    const auto [rid] = *fields;
    // Closing the same id twice succeeds once, then gives this error.
    if (!call.services.resources().close(rid)) {
      return Error{"no resource with id " + std::to_string(rid) +
                   " (never created or already closed)"};
    }
    return nlohmann::json(nullptr);
  }

  // kResourcesCommands is derived from this table, so a new row also publishes the command's name.
  static constexpr std::array<Command<ResourcesModule>, 1> kCommands = {{
      {"close", &ResourcesModule::close},
  }};
};

constexpr auto kResourcesCommands = commandNames(ResourcesModule::kCommands);

}  // namespace

const BuiltinModule kResourcesModule{
    "resources",
    []() -> std::unique_ptr<Plugin> { return std::make_unique<ResourcesModule>(); },
    kResourcesCommands,
    {}};

}  // namespace trellis::modules
