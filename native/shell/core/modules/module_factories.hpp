// The built-in modules, one factory each. builtinModules() lists those the shell installs.
#pragma once

#include <memory>

#include "trellis/shell.hpp"

namespace trellis::modules {

// The shell's own version, answered by "plugin:app|trellis_version".
inline constexpr std::string_view kTrellisVersion = "1.0.0";

// "1.2.3-beta.1+build.5": a package version as pages see it.
std::string versionText(const SemVer& version);

std::unique_ptr<Plugin> makeAppModule();
std::unique_ptr<Plugin> makeEventModule();
std::unique_ptr<Plugin> makeImageModule();
std::unique_ptr<Plugin> makeMenuModule();
std::unique_ptr<Plugin> makePathModule();
// With the directories read from `sources` instead of the process (tests).
struct DirectorySources;
std::unique_ptr<Plugin> makePathModule(DirectorySources sources);
std::unique_ptr<Plugin> makeResourcesModule();
std::unique_ptr<Plugin> makeTrayModule();
std::unique_ptr<Plugin> makeWebviewModule();
std::unique_ptr<Plugin> makeWindowModule();

}  // namespace trellis::modules
