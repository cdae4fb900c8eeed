// The module manifests and the one capability, built from the command names the shell's modules
// and the opener plugin give: every command a module answers is granted by its default set, and
// every command it names has an allow and a deny permission of its own.
#include <algorithm>

#include "trellis/builtin_modules.hpp"
#include "trellis/opener_plugin.hpp"
#include "vireon/context.hpp"

namespace vireon {
namespace {

using trellis::ModuleManifest;
using trellis::PermissionEntry;

constexpr std::string_view kDefaultSet = "default";

// "allow-" / "deny-" + the command with "_" turned into "-".
std::string permissionId(std::string_view verb, std::string_view command) {
  std::string id = std::string(verb) + "-" + std::string(command);
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(verb.size()), id.end(), '_', '-');
  return id;
}

void addCommandPermissions(ModuleManifest& manifest, std::string_view command) {
  PermissionEntry allow{permissionId("allow", command), {std::string(command)}, {}, {}, {}};
  PermissionEntry deny{permissionId("deny", command), {}, {std::string(command)}, {}, {}};
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

ModuleManifest emptyManifest(std::string_view key) {
  return {std::string(key), {std::string(kDefaultSet), "", {}}, {}};
}

// The built-in modules' default sets, in the order the "core" default set lists them.
constexpr std::string_view kCoreDefaultMembers[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// Links the program may hand to the system: mail, phone and web addresses in lower case.
constexpr std::string_view kDefaultUrlPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

ModuleManifest openerManifest() {
  ModuleManifest opener = emptyManifest("opener");
  for (std::string_view command : trellis::OpenerPlugin::commands()) {
    addCommandPermissions(opener, command);
  }
  PermissionEntry defaultUrls{"allow-default-urls", {}, {}, std::vector<trellis::ScopeEntry>{}, {}};
  for (std::string_view pattern : kDefaultUrlPatterns) {
    defaultUrls.scopeAllow->push_back({{"url", pattern}});
  }
  opener.permissions.emplace(defaultUrls.identifier, std::move(defaultUrls));
  opener.defaultSet.members = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
  return opener;
}

}  // namespace

std::vector<ModuleManifest> moduleManifests() {
  std::vector<ModuleManifest> manifests;
  manifests.reserve(trellis::builtinModules().size() + 2);

  ModuleManifest core = emptyManifest("core");
  core.defaultSet.members.assign(std::begin(kCoreDefaultMembers), std::end(kCoreDefaultMembers));
  manifests.push_back(std::move(core));

  for (const trellis::BuiltinModule& module : trellis::builtinModules()) {
    ModuleManifest manifest = emptyManifest("core:" + std::string(module.name));
    for (std::string_view command : module.commands) {
      addCommandPermissions(manifest, command);
      manifest.defaultSet.members.push_back(permissionId("allow", command));
    }
    for (std::string_view command : module.unanswered) addCommandPermissions(manifest, command);
    manifests.push_back(std::move(manifest));
  }
  manifests.push_back(openerManifest());
  return manifests;
}

trellis::Capability grantedCapability() {
  return {"main-window", {"main"}, {}, true, {}, {"core:default", "opener:default"}};
}

}  // namespace vireon
