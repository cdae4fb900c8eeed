// The shell's built-in command modules (app, event, image, path, resources, webview, window...).
// Each is a Plugin named after its module; Builder::defaults() installs one fresh instance of
// each, in list order, before the program registers its own plugins. Each module's own file is
// the one source of its command names: a program reads them here to write its access rules.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "trellis/shell.hpp"

namespace trellis {

using ModuleFactory = std::unique_ptr<Plugin> (*)();

struct BuiltinModule {
  // The plugin's name: its commands are "plugin:<name>|<command>".
  std::string_view name;
  ModuleFactory make;
  // The commands the module answers, in the order of its command table.
  std::span<const std::string_view> commands;
  // The rest of the module's page API, commands this shell does not carry out (mobile or macOS
  // features, window changes it leaves to the user). They have names all the same, so that an
  // access rule may name them; a call to one is answered as an unknown command.
  std::span<const std::string_view> unanswered;
};

// Defined next to the modules (native/shell/core/modules/); adding a module means adding it
// there.
std::span<const BuiltinModule> builtinModules();

}  // namespace trellis
