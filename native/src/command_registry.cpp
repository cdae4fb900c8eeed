#include "command_registry.hpp"

#include "greet.hpp"

namespace vireon {

bool CommandRegistry::dispatch(trellis::CommandCall& call) const {
  if (call.name != kGreetCommand) return false;
  trellis::Expected<nlohmann::json> reply = greetCommand(call.payload);
  if (reply) {
    call.responder.resolve(std::move(reply.value()));
  } else {
    call.responder.reject(reply.error().message);
  }
  return true;
}

}  // namespace vireon
