/*
 * Answers the greet command by settling its responder; other names are declined untouched.
 */
#include "command_registry.hpp"

#include "greet.hpp"

namespace vireon {

bool CommandRegistry::dispatch(trellis::CommandCall& call) const {
  if (call.name != kGreetCommand) return false;
  call.responder.settle(greetCommand(call.payload));
  return true;
}

}  // namespace vireon
