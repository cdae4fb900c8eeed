// The product's manifests and the table the resolver makes of them, against the access rules
// written out here key by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "granted_keys.hpp"
#include "vireon/context.hpp"

namespace {

using trellis::CommandGrant;
using trellis::GrantOrigin;

using vireon::test_data::kGrantedKeys;

// Resolves the product's single capability against its manifests, giving each test a policy of its
// own. An EXPECT is used because a function that returns a value cannot contain an ASSERT.
trellis::AccessPolicy productPolicy() {
  const trellis::Capability capabilities[] = {vireon::grantedCapability()};
  auto policy = trellis::resolveCapabilities(vireon::moduleManifests(), capabilities);
  EXPECT_TRUE(policy) << policy.error().message;
  return std::move(policy).value();
}

TEST(ProductPolicy, AllowedTableIsExactlyTheGrantedKeysWithOneLocalMainGrantEach) {
  const trellis::AccessPolicy policy = productPolicy();
  ASSERT_EQ(kGrantedKeys.size(), 94u);
  const std::set<std::string> expected(kGrantedKeys.begin(), kGrantedKeys.end());
  // The set drops repeats, so an equal size proves that the written list has no key twice.
  ASSERT_EQ(expected.size(), 94u);

  std::set<std::string> actual;
  for (const auto& [key, grants] : policy.allowedCommands()) {
    actual.insert(key);
    ASSERT_EQ(grants.size(), 1u) << key;
    // Compares the whole grant: bound to "main", for local pages, with every other list empty. A
    // wider grant fails even if its key is right.
    EXPECT_EQ(grants[0], (CommandGrant{{"main"}, {}, {GrantOrigin::Kind::Local, {}}, {}})) << key;
  }
  // Set equality works both ways, so a key too many fails as surely as one missing.
  EXPECT_EQ(actual, expected);
  EXPECT_TRUE(policy.deniedCommands().empty());
  EXPECT_TRUE(policy.commandScopes().empty());
  EXPECT_FALSE(policy.appCommandsListed());

  ASSERT_EQ(policy.moduleScopes().size(), 1u);
  const trellis::Scope* opener = policy.moduleScope("opener");
  ASSERT_NE(opener, nullptr);
  // The order counts, since the entries are compared as a vector.
  const std::vector<trellis::ScopeEntry> urls = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(opener->allow, urls);
  EXPECT_TRUE(opener->deny.empty());
}

TEST(ProductManifests, KeysCountsAndPermissionRule) {
  const std::vector<trellis::ModuleManifest> manifests = vireon::moduleManifests();
  std::vector<std::string> keys;
  std::size_t commands = 0;
  std::size_t permissions = 0;
  for (const trellis::ModuleManifest& manifest : manifests) {
    keys.push_back(manifest.key);
    EXPECT_EQ(manifest.defaultSet.identifier, "default");
    EXPECT_EQ(manifest.defaultSet.description, "");
    // A set, because the allow and the deny permission of a command both name it and it should
    // count once. That gives the totals below: 166 commands with two permissions each are 332, and
    // "allow-default-urls" makes 333.
    std::set<std::string> moduleCommands;
    for (const auto& [id, entry] : manifest.permissions) {
      EXPECT_EQ(id, entry.identifier);
      moduleCommands.insert(entry.allowCommands.begin(), entry.allowCommands.end());
      moduleCommands.insert(entry.denyCommands.begin(), entry.denyCommands.end());
      // This permission carries only a scope and no command, so the rule below does not fit it.
      if (id == "allow-default-urls") continue;
      // Exactly one command, allowed or denied as the identifier says, "_" spelled "-".
      ASSERT_EQ(entry.allowCommands.size() + entry.denyCommands.size(), 1u) << id;
      // The assertion before this guarantees that exactly one of the two lists has an element, so
      // taking index 0 of the chosen one is valid.
      const bool allows = !entry.allowCommands.empty();
      std::string command = allows ? entry.allowCommands[0] : entry.denyCommands[0];
      std::replace(command.begin(), command.end(), '_', '-');
      // For example, the allowed command "open_url" must sit under "allow-open-url".
      EXPECT_EQ(id, (allows ? "allow-" : "deny-") + command) << manifest.key;
      EXPECT_FALSE(entry.scopeAllow) << id;
      EXPECT_FALSE(entry.scopeDeny) << id;
    }
    // Summed per module, so commands of the same name in two modules count separately.
    commands += moduleCommands.size();
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window", "opener"}));
  EXPECT_EQ(commands, 166u);
  EXPECT_EQ(permissions, 333u);
}

TEST(ProductManifests, PerModuleCountsAndDefaultSets) {
  struct Expected {
    std::size_t permissions;
    std::size_t grantedByDefault;
  };
  // The second number is the size of the module's default set. Without core, whose members are
  // other sets, these add up to 95; less the scope-only "allow-default-urls" that is 94, the
  // number of granted keys.
  const std::map<std::string, Expected> perModule = {
      {"core", {0, 9}},           {"core:app", {30, 8}},   {"core:event", {8, 4}},
      {"core:image", {10, 5}},    {"core:menu", {44, 22}}, {"core:path", {16, 8}},
      {"core:resources", {2, 1}}, {"core:tray", {24, 12}}, {"core:webview", {36, 4}},
      {"core:window", {156, 28}}, {"opener", {7, 3}},
  };
  for (const trellis::ModuleManifest& manifest : vireon::moduleManifests()) {
    // at() throws for a key that is not in the map, so a new module fails the test until its
    // numbers are added. A module that disappears is caught by the key list in the test above.
    const Expected& expected = perModule.at(manifest.key);
    EXPECT_EQ(manifest.permissions.size(), expected.permissions) << manifest.key;
    EXPECT_EQ(manifest.defaultSet.members.size(), expected.grantedByDefault) << manifest.key;
    for (const std::string& member : manifest.defaultSet.members) {
      // Core has no permissions of its own; its members name the default sets of other modules and
      // would not be found here.
      if (manifest.key == "core") continue;
      EXPECT_EQ(manifest.permissions.count(member), 1u) << manifest.key << " " << member;
    }
    if (manifest.key == "core") {
      EXPECT_EQ(manifest.defaultSet.members,
                (std::vector<std::string>{
                    "core:path:default", "core:event:default", "core:window:default",
                    "core:webview:default", "core:app:default", "core:image:default",
                    "core:resources:default", "core:menu:default", "core:tray:default"}));
    }
    if (manifest.key == "opener") {
      EXPECT_EQ(manifest.defaultSet.members,
                (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                          "allow-default-urls"}));
      const trellis::PermissionEntry& urls = manifest.permissions.at("allow-default-urls");
      EXPECT_TRUE(urls.allowCommands.empty());
      EXPECT_TRUE(urls.denyCommands.empty());
      // Must hold before the scope is dereferenced on the next line.
      ASSERT_TRUE(urls.scopeAllow);
      EXPECT_EQ(urls.scopeAllow->size(), 4u);
    }
    if (manifest.key == "core:app") {
      EXPECT_EQ(manifest.defaultSet.members,
                (std::vector<std::string>{"allow-version", "allow-name", "allow-trellis-version",
                                          "allow-identifier", "allow-bundle-type",
                                          "allow-register-listener", "allow-remove-listener",
                                          "allow-supports-multiple-windows"}));
    }
  }
}

// The policy's facts at the level of single lookups.
TEST(ProductPolicy, GrantsForFacts) {
  const trellis::AccessPolicy policy = productPolicy();
  const trellis::CallOrigin local{trellis::CallOrigin::Kind::Local, "trellis://localhost/"};
  const trellis::CallOrigin dashboard{trellis::CallOrigin::Kind::Remote,
                                      "https://vireon.io/dashboard"};
  // Only the first lookup may succeed. The second changes nothing but the origin, so the
  // dashboard, a remote page, gets no command even in the main window. The other two change one
  // label and then both.
  for (const std::string& key : kGrantedKeys) {
    EXPECT_EQ(policy.grantsFor(key, "main", "main", local).size(), 1u) << key;
    EXPECT_TRUE(policy.grantsFor(key, "main", "main", dashboard).empty()) << key;
    EXPECT_TRUE(policy.grantsFor(key, "other", "main", local).empty()) << key;
    EXPECT_TRUE(policy.grantsFor(key, "other", "other", local).empty()) << key;
  }
  // Names that must find no grant: a window and an opener command that are not granted, a bare
  // name without the plugin form, a module that has no manifest, and a name with a capital letter.
  for (const char* key : {"plugin:window|close", "plugin:opener|open_path", "greet",
                          "plugin:nothing|title", "plugin:window|Title"}) {
    EXPECT_TRUE(policy.grantsFor(key, "main", "main", local).empty()) << key;
  }
}

}  // namespace
