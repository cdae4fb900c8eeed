/*
 * Adapts the opener's commands to the shell's plugin interface. A call enters through `handle`,
 * which hands it to `runCommand` with `kCommands`; the three members listed there pass the payload
 * and the backend's `SystemOpener` to free functions that do the argument checking and opening.
 */
#include "trellis/backend.hpp"
#include "trellis/opener.hpp"
#include "trellis/opener_plugin.hpp"

namespace trellis {

std::string_view OpenerPlugin::name() const { return kOpenerModule; }

std::vector<std::string_view> OpenerPlugin::initScripts() const {
  if (options_.interceptLinks) return {kLinkHandlerScript};
  return {};
}

std::span<const std::string_view> OpenerPlugin::commands() {
  // Static storage keeps the names alive after the return, since the span only points at them.
  static constexpr auto kNames = commandNames(kCommands);
  return kNames;
}

bool OpenerPlugin::handle(std::string_view command, CommandCall& call) {
  return runCommand(*this, kCommands, command, call);
}

Expected<nlohmann::json> OpenerPlugin::openUrl(CommandCall& call) {
  return openUrlCommand(call.payload, call.grants, call.services.context().accessPolicy,
                        call.services.backend().systemOpener());
}

Expected<nlohmann::json> OpenerPlugin::openPath(CommandCall& call) {
  return openPathCommand(call.payload, call.grants, call.services.context().accessPolicy,
                         call.services.backend().systemOpener());
}

Expected<nlohmann::json> OpenerPlugin::revealItemInDir(CommandCall& call) {
  return revealItemInDirCommand(call.payload, call.services.backend().systemOpener());
}

}  // namespace trellis
