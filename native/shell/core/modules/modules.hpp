// The built-in modules, each defined in its own file with its command table. builtinModules()
// lists those the shell installs.
#pragma once

#include <memory>

#include "trellis/builtin_modules.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules {

// The shell's own version, answered by "plugin:app|trellis_version".
inline constexpr std::string_view kTrellisVersion = "1.0.0";

// "1.2.3-beta.1+build.5": a package version as pages see it.
std::string versionText(const SemVer& version);

extern const BuiltinModule kAppModule;
extern const BuiltinModule kEventModule;
extern const BuiltinModule kImageModule;
extern const BuiltinModule kMenuModule;
extern const BuiltinModule kPathModule;
extern const BuiltinModule kResourcesModule;
extern const BuiltinModule kTrayModule;
extern const BuiltinModule kWebviewModule;
extern const BuiltinModule kWindowModule;

// The path module with the directories read from `sources` instead of the process (tests).
struct DirectorySources;
std::unique_ptr<Plugin> makePathModule(DirectorySources sources);

}  // namespace trellis::modules
