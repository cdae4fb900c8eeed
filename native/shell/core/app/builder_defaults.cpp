// Apart from the rest of the builder so that the built-in modules are linked only into programs
// that ask for the defaults.
#include "trellis/builtin_modules.hpp"
#include "trellis/shell.hpp"

namespace trellis {

Builder Builder::defaults() {
  Builder builder;
  for (const BuiltinModule& module : builtinModules()) builder.plugin(module.make());
  // The shell's own handler knows no command: every program command is "not found".
  builder.handler_ = [](CommandCall&) { return false; };
  return builder;
}

}  // namespace trellis
