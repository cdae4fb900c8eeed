#include <array>

#include "modules.hpp"
#include "trellis/builtin_modules.hpp"

namespace trellis {

std::span<const BuiltinModule> builtinModules() {
  // Copied on first use: the entries are constants of the modules' own files.
  static const std::array<BuiltinModule, 9> kModules = {
      modules::kAppModule,  modules::kEventModule,   modules::kImageModule,
      modules::kMenuModule, modules::kPathModule,    modules::kResourcesModule,
      modules::kTrayModule, modules::kWebviewModule, modules::kWindowModule,
  };
  return kModules;
}

}  // namespace trellis
