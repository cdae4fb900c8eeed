#include <array>

#include "module_factories.hpp"
#include "trellis/builtin_modules.hpp"

namespace trellis {

std::span<const ModuleFactory> builtinModules() {
  static constexpr std::array<ModuleFactory, 9> kFactories = {
      modules::makeAppModule,  modules::makeEventModule,   modules::makeImageModule,
      modules::makeMenuModule, modules::makePathModule,    modules::makeResourcesModule,
      modules::makeTrayModule, modules::makeWebviewModule, modules::makeWindowModule,
  };
  return kFactories;
}

}  // namespace trellis
