// The shape every built-in module shares: a Plugin with a compiled-in table from command name to
// member function. A command answers with a JSON value or an error text; the table turns that
// into the page's reply.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules {

template <class Module>
struct Command {
  std::string_view name;
  Expected<nlohmann::json> (Module::*run)(CommandCall& call);
};

template <class Module>
class ModulePlugin : public Plugin {
 public:
  bool handle(std::string_view command, CommandCall& call) final {
    for (const Command<Module>& entry : Module::kCommands) {
      if (entry.name != command) continue;
      Expected<nlohmann::json> result = (static_cast<Module&>(*this).*entry.run)(call);
      if (result) {
        call.responder.resolve(std::move(result).value());
      } else {
        call.responder.reject(result.error().message);
      }
      return true;
    }
    return false;
  }
};

}  // namespace trellis::modules
