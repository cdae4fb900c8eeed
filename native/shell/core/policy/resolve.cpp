// Turns capabilities into the policy's tables. Runs once at start-up, so it favours plain code and
// clear errors over speed.
#include <set>
#include <string>
#include <utility>

#include "trellis/policy.hpp"

namespace trellis {
namespace {

// Holds no data of its own: entry points into a manifest's permissions map, so a value is usable
// only while the manifests vector stays in place.
struct ResolvedPermission {
  std::string_view module;  // module name, as in command keys
  const PermissionEntry* entry;
};

// One instance serves one capability. Successive expand calls add to the same resolved_ list, and
// taken_ carries over between them, which is how a repeat is noticed across references.
class CapabilityExpander {
 public:
  explicit CapabilityExpander(const std::vector<ModuleManifest>& manifests)
      : manifests_(manifests) {}

  // Appends the permissions `reference` stands for, sets expanded in member order. Each
  // permission is taken once per capability, however many sets name it.
  Expected<void> expand(std::string_view reference, const ModuleManifest* within) {
    // Module keys may contain a colon themselves, so the split is at the last one:
    // "core:win:allow-title" gives module "core:win" and identifier "allow-title".
    const std::size_t colon = reference.rfind(':');
    // A reference without a colon belongs to the module whose set is being expanded. At the top
    // level there is no such module, so a bare name ends in the error below.
    const ModuleManifest* manifest = within;
    std::string_view identifier = reference;
    if (colon != std::string_view::npos) {
      manifest = find(reference.substr(0, colon));
      identifier = reference.substr(colon + 1);
      if (manifest == nullptr) {
        return Error{"unknown module " + std::string(reference.substr(0, colon)) +
                     " in permission " + std::string(reference)};
      }
    }
    if (manifest == nullptr) {
      return Error{"permission " + std::string(reference) + " names no module"};
    }
    // Rebuilt from the manifest key so that a bare "allow-title" inside core:win and a full
    // "core:win:allow-title" become the same string in taken_.
    std::string qualified = manifest->key + ":" + std::string(identifier);

    if (identifier == manifest->defaultSet.identifier) {
      // expanding_ holds the sets open on the current recursion path. With a:default naming
      // b:default and b:default naming a:default, the second arrival at a:default fails to insert
      // and stops the recursion.
      if (!expanding_.insert(qualified).second) {
        return Error{"permission set " + qualified + " contains itself"};
      }
      for (const std::string& member : manifest->defaultSet.members) {
        if (auto expanded = expand(member, manifest); !expanded) return expanded;
      }
      // Closing the set again lets two sibling sets both name it. That is no cycle, and taken_
      // drops the repeated permissions.
      expanding_.erase(qualified);
      return {};
    }
    const auto permission = manifest->permissions.find(identifier);
    if (permission == manifest->permissions.end()) {
      return Error{"unknown permission " + qualified};
    }
    if (taken_.insert(std::move(qualified)).second) {
      resolved_.push_back({moduleName(manifest->key), &permission->second});
    }
    return {};
  }

  const std::vector<ResolvedPermission>& resolved() const { return resolved_; }

 private:
  const ModuleManifest* find(std::string_view key) const {
    for (const ModuleManifest& manifest : manifests_) {
      if (manifest.key == key) return &manifest;
    }
    return nullptr;
  }

  const std::vector<ModuleManifest>& manifests_;
  std::set<std::string, std::less<>> expanding_;
  std::set<std::string, std::less<>> taken_;
  std::vector<ResolvedPermission> resolved_;
};

// The local grant comes first, then one per remote URL in the order given; a local capability with
// two URLs yields three. With neither, the result is empty. scopeId stays unset for the caller to
// fill.
std::vector<CommandGrant> grantTemplates(const Capability& capability) {
  std::vector<CommandGrant> grants;
  if (capability.local) {
    grants.push_back({capability.windows, capability.webviews, {GrantOrigin::Kind::Local, {}}, {}});
  }
  for (const std::string& url : capability.remoteUrls) {
    grants.push_back(
        {capability.windows, capability.webviews, {GrantOrigin::Kind::Remote, url}, {}});
  }
  return grants;
}

void append(std::vector<ScopeEntry>& to, const std::optional<std::vector<ScopeEntry>>& from) {
  if (from) to.insert(to.end(), from->begin(), from->end());
}

// A list that is present but empty counts as no scope, so such a permission uses up no scope id.
bool hasScopeEntries(const PermissionEntry& entry) {
  return (entry.scopeAllow && !entry.scopeAllow->empty()) ||
         (entry.scopeDeny && !entry.scopeDeny->empty());
}

}  // namespace

Expected<AccessPolicy> resolveCapabilities(std::vector<ModuleManifest> manifests,
                                           std::span<const Capability> capabilities) {
  std::set<std::string_view> keys;
  // Keys must be unique because find returns the first match, which would leave a second manifest
  // with the same key unreachable.
  for (const ModuleManifest& manifest : manifests) {
    if (!keys.insert(manifest.key).second) {
      return Error{"module manifest " + manifest.key + " is given twice"};
    }
  }

  AccessPolicy::Parts parts;
  // Counts on across all capabilities, so an id names one scope in the whole policy.
  std::uint64_t nextScopeId = 0;
  for (const Capability& capability : capabilities) {
    // A fresh expander each time: a permission named by two capabilities must add the grants of
    // both.
    CapabilityExpander expander(manifests);
    for (const std::string& reference : capability.permissions) {
      if (auto expanded = expander.expand(reference, nullptr); !expanded) {
        return Error{"capability " + capability.identifier + ": " + expanded.error().message};
      }
    }
    const std::vector<CommandGrant> templates = grantTemplates(capability);
    for (const ResolvedPermission& permission : expander.resolved()) {
      const PermissionEntry& entry = *permission.entry;
      std::optional<std::uint64_t> scopeId;
      if (hasScopeEntries(entry)) {
        Scope* scope = nullptr;
        // A permission that allows no command has no grant to carry an id, so its entries join the
        // module's scope, merged over all capabilities. One that allows commands gets a scope of
        // its own, shared by each of those commands.
        if (entry.allowCommands.empty()) {
          scope = &parts.moduleScopes[std::string(permission.module)];
        } else {
          scopeId = nextScopeId++;
          scope = &parts.commandScopes[*scopeId];
        }
        append(scope->allow, entry.scopeAllow);
        append(scope->deny, entry.scopeDeny);
      }
      for (const std::string& command : entry.allowCommands) {
        auto& grants = parts.allowed[commandKey(permission.module, command)];
        // Taken by value, since the templates are used again for the next command and permission,
        // which may have a different scopeId.
        for (CommandGrant grant : templates) {
          grant.scopeId = scopeId;
          grants.push_back(std::move(grant));
        }
      }
      for (const std::string& command : entry.denyCommands) {
        auto& grants = parts.denied[commandKey(permission.module, command)];
        grants.insert(grants.end(), templates.begin(), templates.end());
      }
    }
  }
  // A key whose capabilities were all for no page at all ends up with no grant; drop it so every
  // listed key has a non-empty grant list.
  std::erase_if(parts.allowed, [](const auto& item) { return item.second.empty(); });
  std::erase_if(parts.denied, [](const auto& item) { return item.second.empty(); });

  // Must come after the loop, which reads permissions through pointers into this vector.
  parts.manifests = std::move(manifests);
  return AccessPolicy(std::move(parts));
}

}  // namespace trellis
