#include "trellis/backend.hpp"
#include "trellis/opener.hpp"
#include "trellis/opener_plugin.hpp"

namespace trellis {

std::string_view OpenerPlugin::name() const { return kOpenerModule; }

std::vector<std::string_view> OpenerPlugin::initScripts() const {
  if (options_.interceptLinks) return {kLinkHandlerScript};
  return {};
}

bool OpenerPlugin::handle(std::string_view command, CommandCall& call) {
  const AccessPolicy& policy = call.runtime.context().accessPolicy;
  SystemOpener& opener = call.runtime.backend().systemOpener();
  Expected<nlohmann::json> answer = Error{};
  if (command == "open_url") {
    answer = openUrlCommand(call.payload, call.grants, policy, opener);
  } else if (command == "open_path") {
    answer = openPathCommand(call.payload, call.grants, policy, opener);
  } else if (command == "reveal_item_in_dir") {
    answer = revealItemInDirCommand(call.payload, opener);
  } else {
    return false;
  }
  if (answer) {
    call.responder.resolve(std::move(answer.value()));
  } else {
    call.responder.reject(answer.error().message);
  }
  return true;
}

}  // namespace trellis
