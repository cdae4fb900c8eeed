// The shell's built-in command modules (app, event, image, path, resources, webview, window...).
// Each is a Plugin named after its module; Builder::defaults() installs one fresh instance of
// each, in list order, before the program registers its own plugins.
#pragma once

#include <memory>
#include <span>

#include "trellis/shell.hpp"

namespace trellis {

using ModuleFactory = std::unique_ptr<Plugin> (*)();

// Defined next to the modules (native/shell/core/modules/); adding a module means adding its
// factory there.
std::span<const ModuleFactory> builtinModules();

}  // namespace trellis
