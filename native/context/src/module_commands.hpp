// The commands of each module the program grants from, as lists that can be read against the
// product's access rules line by line. The module manifests are generated from these.
#pragma once

#include <span>
#include <string_view>

namespace vireon {

struct ModuleCommands {
  std::string_view key;  // manifest key
  // In the order of the module's default set: each such command's "allow-" permission is
  // one member.
  std::span<const std::string_view> grantedByDefault;
  // Commands with permissions of their own that no default set grants.
  std::span<const std::string_view> notGrantedByDefault;
};

// The shell's nine built-in modules, in manifest-key order.
std::span<const ModuleCommands> builtinModuleCommands();

// The opener's three commands (its default set is not derived from them; see manifests.cpp).
std::span<const std::string_view> openerCommands();

}  // namespace vireon
