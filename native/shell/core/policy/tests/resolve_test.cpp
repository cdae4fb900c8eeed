// The resolver on small manifests; the product's own table is checked in the context's tests.
#include <gtest/gtest.h>

#include "trellis/policy.hpp"

namespace {

using trellis::Capability;
using trellis::CommandGrant;
using trellis::GrantOrigin;
using trellis::ModuleManifest;
using trellis::PermissionEntry;
using trellis::ScopeEntry;

// Builds a manifest whose set is called "default" and names the given members; the permissions are
// filed under their own identifiers.
ModuleManifest manifest(std::string key, std::vector<std::string> defaults,
                        std::vector<PermissionEntry> permissions) {
  ModuleManifest m{std::move(key), {"default", "", std::move(defaults)}, {}};
  // The map key is copied from p.identifier while p is still intact: std::move only casts, and the
  // pair builds its key before its value.
  for (PermissionEntry& p : permissions) m.permissions.emplace(p.identifier, std::move(p));
  return m;
}

PermissionEntry allow(std::string id, std::vector<std::string> commands) {
  return {std::move(id), std::move(commands), {}, {}, {}};
}

// The "core" manifest has no permissions, just a set that names two other sets, which gives two
// levels of recursion. allow-close, deny-close and allow-read are in no set, so a test gets them
// only by naming them.
std::vector<ModuleManifest> fixtureManifests() {
  return {
      manifest("core", {"core:win:default", "core:ev:default"}, {}),
      manifest("core:win", {"allow-title", "allow-size"},
               {allow("allow-title", {"title"}),
                allow("allow-size", {"size"}),
                allow("allow-close", {"close"}),
                {"deny-close", {}, {"close"}, {}, {}}}),
      manifest("core:ev", {"allow-emit"}, {allow("allow-emit", {"emit"})}),
      manifest("files", {"allow-open", "allow-web"},
               {allow("allow-open", {"open"}),
                {"allow-web",
                 {},
                 {},
                 std::vector<ScopeEntry>{{{"url", "https://*"}}},
                 std::vector<ScopeEntry>{{{"url", "https://bad/*"}}}},
                {"allow-read", {"read"}, {}, std::vector<ScopeEntry>{{{"path", "/tmp/*"}}}, {}}}),
  };
}

// A local capability for window "main" with no web view patterns and no remote URLs, so each
// permission that allows a command adds exactly one grant for it.
Capability capability(std::vector<std::string> permissions) {
  return {"test", {"main"}, {}, true, {}, std::move(permissions)};
}

TEST(ResolveCapabilities, ExpandsSetsRecursivelyIntoOneGrantPerCommand) {
  // core:default leads to the sets of core:win and core:ev, and files:default adds allow-open and
  // allow-web, so four commands and one module scope come out.
  const Capability caps[] = {capability({"core:default", "files:default"})};
  auto policy = trellis::resolveCapabilities(fixtureManifests(), caps);
  ASSERT_TRUE(policy) << policy.error().message;

  std::vector<std::string> keys;
  for (const auto& [key, grants] : policy->allowedCommands()) {
    keys.push_back(key);
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0], (CommandGrant{{"main"}, {}, {GrantOrigin::Kind::Local, {}}, {}})) << key;
  }
  // Listed in the table's sorted order, not in expansion order, which would be title, size, emit,
  // open. The "core:" prefix is gone from the module names.
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:ev|emit", "plugin:files|open",
                                            "plugin:win|size", "plugin:win|title"}));
  EXPECT_TRUE(policy->deniedCommands().empty());
  // allow-web is the one expanded permission with scope entries, and it allows no command, so its
  // entries go to the module scope and no id is handed out.
  EXPECT_TRUE(policy->commandScopes().empty());
  ASSERT_EQ(policy->moduleScopes().size(), 1u);
  const trellis::Scope* files = policy->moduleScope("files");
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->allow, (std::vector<ScopeEntry>{{{"url", "https://*"}}}));
  EXPECT_EQ(files->deny, (std::vector<ScopeEntry>{{{"url", "https://bad/*"}}}));
  EXPECT_EQ(policy->manifests().size(), 4u);
}

TEST(ResolveCapabilities, DenyPermissionsFillTheDeniedTable) {
  const Capability caps[] = {capability({"core:win:allow-close", "core:win:deny-close"})};
  auto policy = trellis::resolveCapabilities(fixtureManifests(), caps);
  ASSERT_TRUE(policy) << policy.error().message;
  EXPECT_EQ(policy->allowedCommands().count("plugin:win|close"), 1u);
  EXPECT_EQ(policy->deniedCommands().count("plugin:win|close"), 1u);
  // The allowed entry stays in its table; the refusal comes from grantsFor, which finds the key
  // among the denied ones as well.
  EXPECT_TRUE(policy->grantsFor("plugin:win|close", "main", "main", {}).empty());
}

TEST(ResolveCapabilities, ScopedCommandPermissionGetsACommandScope) {
  const Capability caps[] = {capability({"files:allow-read"})};
  auto policy = trellis::resolveCapabilities(fixtureManifests(), caps);
  ASSERT_TRUE(policy) << policy.error().message;
  const auto& grants = policy->allowedCommands().at("plugin:files|read");
  ASSERT_EQ(grants.size(), 1u);
  ASSERT_TRUE(grants[0].scopeId.has_value());
  const trellis::Scope* scope = policy->commandScope(*grants[0].scopeId);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->allow, (std::vector<ScopeEntry>{{{"path", "/tmp/*"}}}));
  // allow-read allows a command, so its entries belong to that command's scope and must not widen
  // the scope of the whole module.
  EXPECT_EQ(policy->moduleScope("files"), nullptr);
}

TEST(ResolveCapabilities, RemoteUrlsAndSeveralCapabilitiesAddGrants) {
  Capability remote = capability({"core:win:allow-title"});
  // With local off, this capability gives one grant for each of its two URLs and nothing else.
  // Together with the local grant of the first capability that makes the three expected below.
  remote.local = false;
  remote.windows = {"tool-*"};
  remote.remoteUrls = {"https://sample.test/*", "https://docs.sample.test/*"};
  const Capability caps[] = {capability({"core:win:allow-title"}), remote};
  auto policy = trellis::resolveCapabilities(fixtureManifests(), caps);
  ASSERT_TRUE(policy) << policy.error().message;
  const auto& grants = policy->allowedCommands().at("plugin:win|title");
  ASSERT_EQ(grants.size(), 3u);
  EXPECT_EQ(grants[0].origin.kind, GrantOrigin::Kind::Local);
  EXPECT_EQ(grants[1].origin, (GrantOrigin{GrantOrigin::Kind::Remote, "https://sample.test/*"}));
  // Grants follow the order of the capabilities, then that of the URLs, so index 2 is the second
  // URL of the remote capability.
  EXPECT_EQ(grants[2].windowPatterns, std::vector<std::string>{"tool-*"});

  const trellis::CallOrigin dashboard{trellis::CallOrigin::Kind::Remote,
                                      "https://sample.test/dashboard"};
  // "tool-1" fits both remote grants by window, but the address fits just the first URL pattern,
  // so one remains.
  EXPECT_EQ(policy->grantsFor("plugin:win|title", "tool-1", "x", dashboard).size(), 1u);
  // The one grant that names "main" is local and does not serve a remote caller, while the remote
  // ones want "tool-*".
  EXPECT_TRUE(policy->grantsFor("plugin:win|title", "main", "x", dashboard).empty());
}

TEST(ResolveCapabilities, PermissionNamedTwiceIsGrantedOnce) {
  // The set already brings in allow-title through its bare name. The full reference then resolves
  // to the same qualified name and is skipped.
  const Capability caps[] = {capability({"core:win:default", "core:win:allow-title"})};
  auto policy = trellis::resolveCapabilities(fixtureManifests(), caps);
  ASSERT_TRUE(policy) << policy.error().message;
  EXPECT_EQ(policy->allowedCommands().at("plugin:win|title").size(), 1u);
}

TEST(ResolveCapabilities, BadReferencesAreErrors) {
  struct Case {
    std::vector<std::string> permissions;
    std::string error;
  };
  // The three ways a reference can fail: the module is not found, the module lacks the permission,
  // or a bare name stands outside a set. allow-title does exist in core:win, but at the top level
  // no module is searched for it.
  const Case cases[] = {
      {{"nope:default"}, "capability test: unknown module nope in permission nope:default"},
      {{"core:win:allow-fly"}, "capability test: unknown permission core:win:allow-fly"},
      {{"allow-title"}, "capability test: permission allow-title names no module"},
  };
  for (const Case& c : cases) {
    const Capability caps[] = {capability(c.permissions)};
    auto policy = trellis::resolveCapabilities(fixtureManifests(), caps);
    ASSERT_FALSE(policy) << c.permissions[0];
    EXPECT_EQ(policy.error().message, c.error);
  }
}

TEST(ResolveCapabilities, SetCyclesAndDuplicateManifestsAreErrors) {
  std::vector<ModuleManifest> cyclic = {manifest("a", {"b:default"}, {}),
                                        manifest("b", {"a:default"}, {})};
  const Capability caps[] = {capability({"a:default"})};
  auto policy = trellis::resolveCapabilities(cyclic, caps);
  ASSERT_FALSE(policy);
  // The message names the set that was reached a second time, a:default, and not b:default, whose
  // member led back to it.
  EXPECT_EQ(policy.error().message, "capability test: permission set a:default contains itself");

  std::vector<ModuleManifest> twice = {manifest("a", {}, {}), manifest("a", {}, {})};
  // Duplicate keys are checked before any capability is read, so an empty list of capabilities is
  // enough to get the error.
  auto duplicate = trellis::resolveCapabilities(twice, {});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message, "module manifest a is given twice");
}

}  // namespace
