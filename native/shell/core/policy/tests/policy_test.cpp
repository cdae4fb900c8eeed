// grantsFor over small hand-made policies: origin, window and web view matching, and the denied
// table's precedence.
#include <gtest/gtest.h>

#include <memory>

#include "trellis/policy.hpp"

namespace {

using trellis::AccessPolicy;
using trellis::CallOrigin;
using trellis::CommandGrant;
using trellis::GrantOrigin;

const CallOrigin kLocal{CallOrigin::Kind::Local, "trellis://localhost/index.html"};
const CallOrigin kRemote{CallOrigin::Kind::Remote, "https://sample.test/dashboard"};

// Leaves scopeId unset, and without a second argument the grant has no web view patterns, so it
// can match by window alone.
CommandGrant localGrant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
  return {std::move(windows), std::move(webviews), {GrantOrigin::Kind::Local, {}}, {}};
}

CommandGrant remoteGrant(std::vector<std::string> windows, std::string urlPattern) {
  return {std::move(windows), {}, {GrantOrigin::Kind::Remote, std::move(urlPattern)}, {}};
}

// Fills the tables directly instead of going through resolveCapabilities, so these tests depend on
// the lookup alone.
AccessPolicy fixturePolicy() {
  AccessPolicy::Parts parts;
  parts.allowed["plugin:window|title"] = {localGrant({"main"})};
  parts.allowed["plugin:window|close"] = {localGrant({"main"})};
  // The denied grant names window "other" while the allowed one names "main". The table below
  // expects "main" to be refused all the same, so a denied key counts without regard to its
  // patterns.
  parts.denied["plugin:window|close"] = {localGrant({"other"})};
  parts.allowed["plugin:event|emit"] = {localGrant({"tool-*"}, {"panel"}),
                                        remoteGrant({"main"}, "https://sample.test/*")};
  // Both patterns match window "main", so one call collects two grants and their order can be
  // checked.
  parts.allowed["plugin:opener|open_url"] = {localGrant({"main"}), localGrant({"m?in"})};
  parts.moduleScopes["opener"] = {{{{"url", "https://*"}}}, {}};
  // Stored under 3 with no entry for 0, so a lookup that took the id for a position would be
  // caught.
  parts.commandScopes[3] = {{}, {{{"url", "http://*"}}}};
  return AccessPolicy(std::move(parts));
}

// grants is the number of grants expected back; 0 means the call is refused.
struct GrantCase {
  const char* key;
  const char* window;
  const char* webview;
  CallOrigin origin;
  std::size_t grants;
};

TEST(GrantsFor, Table) {
  const AccessPolicy policy = fixturePolicy();
  const GrantCase cases[] = {
      {"plugin:window|title", "main", "main", kLocal, 1},
      {"plugin:window|title", "main", "main", kRemote, 0},  // Local grant never serves Remote
      {"plugin:window|title", "other", "main", kLocal, 0},
      {"plugin:window|title", "Main", "main", kLocal, 0},
      {"plugin:window|titl", "main", "main", kLocal, 0},   // exact keys only
      {"plugin:window|close", "main", "main", kLocal, 0},  // denied wins, whatever the window
      {"plugin:event|emit", "tool-1", "x", kLocal, 1},
      {"plugin:event|emit", "x", "panel", kLocal, 1},  // web view pattern suffices
      {"plugin:event|emit", "x", "x", kLocal, 0},
      {"plugin:event|emit", "main", "main", kRemote, 1},
      {"plugin:event|emit", "main", "main", {CallOrigin::Kind::Remote, "https://evil.example/"}, 0},
      {"plugin:event|emit", "main", "main", {CallOrigin::Kind::Local, "https://sample.test/x"}, 0},
      {"plugin:opener|open_url", "main", "main", kLocal, 2},
      {"greet", "main", "main", kLocal, 0},
      {"", "main", "main", kLocal, 0},
  };
  for (const GrantCase& c : cases) {
    EXPECT_EQ(policy.grantsFor(c.key, c.window, c.webview, c.origin).size(), c.grants)
        << c.key << " from window " << c.window << " webview " << c.webview << " url "
        << c.origin.url;
  }
}

TEST(GrantsFor, PointsIntoThePolicyInGrantOrder) {
  const AccessPolicy policy = fixturePolicy();
  const auto grants = policy.grantsFor("plugin:opener|open_url", "main", "main", kLocal);
  const auto& listed = policy.allowedCommands().at("plugin:opener|open_url");
  ASSERT_EQ(grants.size(), 2u);
  // Compares addresses, not contents: the result must refer to the grants stored in the policy, so
  // it is valid no longer than the policy is.
  EXPECT_EQ(grants[0], &listed[0]);
  EXPECT_EQ(grants[1], &listed[1]);
}

// A key with more grants than a call's list keeps in place: every one that applies, in order,
// whichever of them apply. Many keys, so that the index has to place some away from their slot.
TEST(GrantsFor, LongGrantListsAndManyKeysKeepEveryGrantInOrder) {
  AccessPolicy::Parts parts;
  for (int key = 0; key < 40; ++key) {
    auto& grants = parts.allowed["plugin:m" + std::to_string(key) + "|c"];
    for (int grant = 0; grant < 20; ++grant) {
      // Indices 0, 3, 6 and so on up to 18 go to "other", so 7 of the 20 grants do not apply and
      // 13 do, with gaps spread through the list.
      grants.push_back(localGrant({grant % 3 == 0 ? "other" : "main"}));
    }
  }
  const AccessPolicy policy(std::move(parts));
  for (int key = 0; key < 40; ++key) {
    const std::string name = "plugin:m" + std::to_string(key) + "|c";
    const auto& listed = policy.allowedCommands().at(name);
    const auto grants = policy.grantsFor(name, "main", "main", kLocal);
    // Worked out from the stored list by plain comparison, independent of grantsFor, and kept as
    // pointers so that order and identity are both checked.
    std::vector<const CommandGrant*> expected;
    for (const CommandGrant& grant : listed) {
      if (grant.windowPatterns[0] == "main") expected.push_back(&grant);
    }
    ASSERT_EQ(grants.size(), expected.size()) << name;
    const auto view = grants.view();
    EXPECT_EQ(std::vector<const CommandGrant*>(view.begin(), view.end()), expected) << name;
  }
  // Keys run from m0 to m39, so m40 is the first one absent from a well-filled index.
  EXPECT_TRUE(policy.grantsFor("plugin:m40|c", "main", "main", kLocal).empty());
}

// The lookup index refers into the policy's own tables: a copy, or a policy moved elsewhere, must
// answer from the tables it holds, also once the one it came from is gone.
TEST(GrantsFor, CopiesAndMovesAnswerFromTheirOwnTables) {
  // Lives on the heap so that it can be destroyed before the lookups below.
  auto original = std::make_unique<AccessPolicy>(fixturePolicy());
  AccessPolicy copied(*original);
  AccessPolicy assigned;
  assigned = *original;
  // The move has to come after both copies, which read the original's tables.
  AccessPolicy moved(std::move(*original));
  original.reset();
  for (const AccessPolicy* policy : {&copied, &assigned, &moved}) {
    const auto grants = policy->grantsFor("plugin:opener|open_url", "main", "main", kLocal);
    ASSERT_EQ(grants.size(), 2u);
    // The address must lie in this policy's own table. An index carried over unchanged from the
    // source would give a pointer into the other object.
    EXPECT_EQ(grants[0], &policy->allowedCommands().at("plugin:opener|open_url")[0]);
    EXPECT_TRUE(policy->grantsFor("plugin:window|close", "main", "main", kLocal).empty());
  }
}

TEST(AccessPolicyScopes, LookUpByModuleAndId) {
  const AccessPolicy policy = fixturePolicy();
  ASSERT_NE(policy.moduleScope("opener"), nullptr);
  EXPECT_EQ(policy.moduleScope("opener")->allow.at(0).at("url"), "https://*");
  // The fixture has commands for "window" but no scope, and that gives null, not an empty scope.
  // The cut-off "opene" below shows that names must match in full.
  EXPECT_EQ(policy.moduleScope("window"), nullptr);
  EXPECT_EQ(policy.moduleScope("opene"), nullptr);
  ASSERT_NE(policy.commandScope(3), nullptr);
  EXPECT_EQ(policy.commandScope(3)->deny.size(), 1u);
  EXPECT_EQ(policy.commandScope(0), nullptr);
  // Each key in the fixture starts with "plugin:", and with such keys alone the flag stays false.
  EXPECT_FALSE(policy.appCommandsListed());
}

TEST(CommandKeys, ModuleNameDropsCorePrefixOnly) {
  EXPECT_EQ(trellis::moduleName("core:window"), "window");
  EXPECT_EQ(trellis::moduleName("opener"), "opener");
  // Without a colon after it, "core" is a module name in its own right and is kept whole.
  EXPECT_EQ(trellis::moduleName("core"), "core");
  EXPECT_EQ(trellis::commandKey("window", "title"), "plugin:window|title");
}

}  // namespace
