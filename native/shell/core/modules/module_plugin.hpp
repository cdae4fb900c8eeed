// The shape every built-in module shares: a Plugin whose commands are its compiled-in table
// `kCommands` (trellis/command_table.hpp).
#pragma once

#include <string_view>

#include "trellis/command_table.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules {

template <class Module>
class ModulePlugin : public Plugin {
 public:
  bool handle(std::string_view command, CommandCall& call) final {
    return runCommand(static_cast<Module&>(*this), Module::kCommands, command, call);
  }
};

}  // namespace trellis::modules
