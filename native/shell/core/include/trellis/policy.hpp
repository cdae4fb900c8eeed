// The access policy: which page, in which window, may call which command. It is resolved once at
// start-up from module manifests and capabilities and only read afterwards, so lookups hand out
// pointers into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"

namespace trellis {

// What the bridge found out about the calling page (from the engine, never from the page). It
// describes one call and lives no longer than it, so the URL is a view of the caller's text.
struct CallOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string_view url;  // the page's full URL; what Remote grants match against

  bool operator==(const CallOrigin&) const = default;
};

// Which pages a grant is for: pages on the local origin, or remote pages whose URL matches a glob.
struct GrantOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string urlPattern;  // Remote only

  bool operator==(const GrantOrigin&) const = default;
};

struct CommandGrant {
  std::vector<std::string> windowPatterns;   // globs over window labels
  std::vector<std::string> webviewPatterns;  // globs over web view labels
  GrantOrigin origin;
  std::optional<std::uint64_t> scopeId;  // key into the command scopes

  bool operator==(const CommandGrant&) const = default;
};

// One entry of a scope. Its shape belongs to the module that reads it (the opener reads
// {"url": glob} and {"path": glob}), so the policy keeps it as JSON and never looks inside.
using ScopeEntry = nlohmann::json;

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;

  bool operator==(const Scope&) const = default;
};

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowCommands;
  std::vector<std::string> denyCommands;
  std::optional<std::vector<ScopeEntry>> scopeAllow;
  std::optional<std::vector<ScopeEntry>> scopeDeny;

  bool operator==(const PermissionEntry&) const = default;
};

// A named list of permission references. A member is either an identifier of the same manifest
// ("allow-open-url") or module key + ":" + identifier ("core:path:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;

  bool operator==(const PermissionSet&) const = default;
};

struct ModuleManifest {
  std::string key;  // "core:window", "opener"; the module name is the key without "core:"
  PermissionSet defaultSet;
  std::map<std::string, PermissionEntry, std::less<>> permissions;  // by identifier

  bool operator==(const ModuleManifest&) const = default;
};

// The module name used in command keys: the manifest key without its "core:" prefix.
std::string_view moduleName(std::string_view manifestKey);

// "plugin:" + module + "|" + command.
std::string commandKey(std::string_view module, std::string_view command);

// A group of permissions granted to some windows / web views / pages. Its references are
// module key + ":" + identifier (of a permission or of a set).
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;                    // grants for pages on the local origin
  std::vector<std::string> remoteUrls;  // one Remote grant per URL glob
  std::vector<std::string> permissions;

  bool operator==(const Capability&) const = default;
};

// The grants one call's check found, in grant order. As many as a key has in practice are kept
// in place, so that the check of a call never touches the heap; more go to the heap.
class GrantList {
 public:
  void push_back(const CommandGrant* grant) {
    if (spilled_.empty() && size_ < kKeptInPlace) {
      inPlace_[size_++] = grant;
      return;
    }
    if (spilled_.empty()) spilled_.assign(inPlace_.begin(), inPlace_.end());
    spilled_.push_back(grant);
    ++size_;
  }
  std::span<const CommandGrant* const> view() const {
    return spilled_.empty() ? std::span<const CommandGrant* const>(inPlace_.data(), size_)
                            : std::span<const CommandGrant* const>(spilled_);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const CommandGrant* operator[](std::size_t index) const { return view()[index]; }

 private:
  static constexpr std::size_t kKeptInPlace = 8;
  std::array<const CommandGrant*, kKeptInPlace> inPlace_{};
  std::size_t size_ = 0;
  std::vector<const CommandGrant*> spilled_;
};

class AccessPolicy {
 public:
  using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
  using ScopeTable = std::map<std::uint64_t, Scope>;
  using ModuleScopeTable = std::map<std::string, Scope, std::less<>>;

  struct Parts {
    GrantTable allowed;
    GrantTable denied;
    ScopeTable commandScopes;
    ModuleScopeTable moduleScopes;
    bool appCommandsListed = false;
    std::vector<ModuleManifest> manifests;
  };

  AccessPolicy() = default;
  explicit AccessPolicy(Parts parts);
  // A copy indexes its own tables; a move keeps the tables' nodes, and so the index, as they are.
  AccessPolicy(const AccessPolicy& other);
  AccessPolicy& operator=(const AccessPolicy& other);
  AccessPolicy(AccessPolicy&&) noexcept = default;
  AccessPolicy& operator=(AccessPolicy&&) noexcept = default;

  // The grants of `key` that apply to a call from `window` / `webview` with `origin`, in the
  // order of the key's grant list. Empty means refused. A key in the denied table is refused
  // whatever its grants say. The pointers stay valid as long as this policy.
  GrantList grantsFor(std::string_view key, std::string_view window, std::string_view webview,
                      const CallOrigin& origin) const;

  // Whether the program's own (non-"plugin:") commands need grants from local pages too.
  bool appCommandsListed() const { return parts_.appCommandsListed; }
  const Scope* moduleScope(std::string_view module) const;
  const Scope* commandScope(std::uint64_t id) const;

  const GrantTable& allowedCommands() const { return parts_.allowed; }
  const GrantTable& deniedCommands() const { return parts_.denied; }
  const ScopeTable& commandScopes() const { return parts_.commandScopes; }
  const ModuleScopeTable& moduleScopes() const { return parts_.moduleScopes; }
  std::span<const ModuleManifest> manifests() const { return parts_.manifests; }

 private:
  // What the allowed and denied tables say of one key. A slot with neither is free.
  struct KeyRules {
    std::string_view key;  // a view of parts_'s own key
    std::size_t hash = 0;
    const std::vector<CommandGrant>* allowed = nullptr;
    bool denied = false;
  };
  void buildIndex();
  const KeyRules* rulesFor(std::string_view key) const;

  Parts parts_;
  // Every call the bridge checks looks its key up here: open addressing over a power-of-two
  // table at most half full, built once with the policy, so a lookup is one hash, a mask and,
  // in practice, one comparison.
  std::vector<KeyRules> index_;
};

// Resolves `capabilities` against `manifests` into a policy that keeps the manifests. Sets are
// expanded recursively; each permission adds one grant per capability origin to each command it
// allows (and to the denied table for each it denies). A permission that allows no command but
// carries scope entries widens its module's module-wide scope; one that allows commands and
// carries scope entries gets a command scope of its own, named by its grants' scope id.
// Unknown references, cycles and duplicate manifest keys are errors.
Expected<AccessPolicy> resolveCapabilities(std::vector<ModuleManifest> manifests,
                                           std::span<const Capability> capabilities);

}  // namespace trellis
