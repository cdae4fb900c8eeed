// A plugin's commands as a compiled-in table from command name to member function. A command
// answers with a JSON value or an error text; the table settles the page's call with it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/shell.hpp"

namespace trellis {

template <class Owner>
struct Command {
  std::string_view name;
  Expected<nlohmann::json> (Owner::*run)(CommandCall& call);
};

// The names of a table's entries, in its order: what the table's owner answers.
template <class Owner, std::size_t N>
constexpr std::array<std::string_view, N> commandNames(const std::array<Command<Owner>, N>& table) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = table[i].name;
  return names;
}

// Runs the entry named `command` on `owner` and answers the call with its result. False when the
// table has no such entry: the call is then left for the bridge to answer.
template <class Owner>
bool runCommand(Owner& owner, std::type_identity_t<std::span<const Command<Owner>>> table,
                std::string_view command, CommandCall& call) {
  for (const Command<Owner>& entry : table) {
    if (entry.name != command) continue;
    call.responder.settle((owner.*entry.run)(call));
    return true;
  }
  return false;
}

}  // namespace trellis
