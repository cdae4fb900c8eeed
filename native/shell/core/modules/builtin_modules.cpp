#include <array>

#include "modules.hpp"
#include "trellis/module.hpp"

namespace trellis {

// Menu and tray are not here yet: until their modules exist, their commands are "not found".
std::span<const ModuleFactory> builtinModules() {
  static constexpr std::array<ModuleFactory, 7> kFactories = {
      modules::makeAppModule,    modules::makeEventModule,     modules::makeImageModule,
      modules::makePathModule,   modules::makeResourcesModule, modules::makeWebviewModule,
      modules::makeWindowModule,
  };
  return kFactories;
}

}  // namespace trellis
