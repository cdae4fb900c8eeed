// Every command the module manifests define, the program's own command, an unknown own command
// and an unknown module, called through the real bridge, policy, registry and modules from local
// and remote pages in `main` and in another window.
#include <gtest/gtest.h>

#include <set>

#include "granted_keys.hpp"
#include "headless_product.hpp"
#include "trellis/bridge.hpp"
#include "vireon/service.hpp"

namespace vireon {
namespace {

constexpr std::string_view kLocalPage = "trellis://localhost/index.html";
constexpr std::string_view kOtherWindow = "second";

std::string refused(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

struct ModuleCommand {
  std::string key;
  bool opened;  // one of the keys the access rules open to local pages in `main`
};

// Every command the manifests define, each marked by the access rules as written out in
// granted_keys.hpp, not by the policy under test.
std::vector<ModuleCommand> manifestCommands(const trellis::AccessPolicy& policy) {
  const std::set<std::string> granted(test_data::kGrantedKeys.begin(),
                                      test_data::kGrantedKeys.end());
  std::vector<ModuleCommand> commands;
  for (const trellis::ModuleManifest& manifest : policy.manifests()) {
    std::set<std::string> defined;
    for (const auto& [identifier, permission] : manifest.permissions) {
      defined.insert(permission.allowCommands.begin(), permission.allowCommands.end());
      defined.insert(permission.denyCommands.begin(), permission.denyCommands.end());
    }
    for (const std::string& command : defined) {
      std::string key = trellis::commandKey(trellis::moduleName(manifest.key), command);
      const bool opened = granted.contains(key);
      commands.push_back({std::move(key), opened});
    }
  }
  return commands;
}

class AclMatrix : public testing::Test {
 protected:
  void SetUp() override {
    trellis::Expected<HeadlessProduct> started = startHeadlessProduct();
    ASSERT_TRUE(started) << started.error().message;
    product_.emplace(std::move(started.value()));
    ASSERT_TRUE(backend().openWindow(kOtherWindow, kLocalPage));
  }

  trellis::HeadlessBackend& backend() { return *product_->backend; }
  const trellis::AccessPolicy& policy() { return product_->app.services().context().accessPolicy; }

  // Shows `page` in both windows.
  void showEverywhere(std::string_view page) {
    ASSERT_TRUE(backend().navigate("main", page));
    ASSERT_TRUE(backend().navigate(kOtherWindow, page));
  }

  nlohmann::json call(std::string_view window, std::string_view key) {
    std::optional<nlohmann::json> reply = backend().invoke(window, key);
    EXPECT_TRUE(reply) << key << " from " << window << " got no reply";
    return reply.value_or(nlohmann::json());
  }

  std::optional<HeadlessProduct> product_;
};

TEST_F(AclMatrix, CoversEveryManifestCommand) {
  const std::vector<ModuleCommand> commands = manifestCommands(policy());
  EXPECT_EQ(commands.size(), 166u);
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const ModuleCommand& c) { return c.opened; }),
            94);
}

// Fact 1: only local pages in `main`, and only the commands of the granted default sets.
TEST_F(AclMatrix, LocalPagesInMainReachExactlyTheOpenedModuleCommands) {
  showEverywhere(kLocalPage);
  for (const ModuleCommand& command : manifestCommands(policy())) {
    const nlohmann::json reply = call("main", command.key);
    if (command.opened) {
      EXPECT_NE(reply, (nlohmann::json{{"err", refused(command.key)}})) << command.key;
      // Every command the policy opens has a module behind it.
      EXPECT_NE(reply, (nlohmann::json{{"err", "Command " + command.key + " not found"}}))
          << command.key;
    } else {
      EXPECT_EQ(reply, (nlohmann::json{{"err", refused(command.key)}})) << command.key;
    }
    EXPECT_EQ(call(kOtherWindow, command.key), (nlohmann::json{{"err", refused(command.key)}}))
        << command.key;
  }
}

// Fact 2: the dashboard, and remote pages in general, reach no module command anywhere.
TEST_F(AclMatrix, RemotePagesReachNoModuleCommand) {
  for (const std::string_view page : {kDashboardUrl, std::string_view("https://example.org/"),
                                      std::string_view("http://trellis.localhost/")}) {
    showEverywhere(page);
    for (const ModuleCommand& command : manifestCommands(policy())) {
      for (const std::string_view window : {std::string_view("main"), kOtherWindow}) {
        EXPECT_EQ(call(window, command.key), (nlohmann::json{{"err", refused(command.key)}}))
            << command.key << " from " << page << " in " << window;
      }
    }
  }
}

// Fact 3: the program's own commands need no grant from local pages, in any window, and are
// refused to remote ones.
TEST_F(AclMatrix, OwnCommandsPassForLocalPagesOnly) {
  showEverywhere(kLocalPage);
  for (const std::string_view window : {std::string_view("main"), kOtherWindow}) {
    EXPECT_EQ(backend().invoke(window, "greet", {{"name", "Ana"}}),
              (nlohmann::json{{"ok", "Hello, Ana! You've been greeted from C++!"}}));
    EXPECT_EQ(call(window, "no_such_command"),
              (nlohmann::json{{"err", "Command no_such_command not found"}}));
  }
  showEverywhere(kDashboardUrl);
  for (const std::string_view window : {std::string_view("main"), kOtherWindow}) {
    EXPECT_EQ(backend().invoke(window, "greet", {{"name", "Ana"}}),
              (nlohmann::json{{"err", refused("greet")}}));
    EXPECT_EQ(call(window, "no_such_command"),
              (nlohmann::json{{"err", refused("no_such_command")}}));
  }
}

// The policy comes before dispatch: unknown modules and unknown commands of known modules are
// refused, not "not found".
TEST_F(AclMatrix, UnknownModuleCommandsAreRefusedByThePolicy) {
  showEverywhere(kLocalPage);
  for (const std::string_view key :
       {"plugin:no_module|title", "plugin:window|no_command", "plugin:window", "plugin:|",
        "plugin:window|title|x", "plugin:Window|title", "plugin:opener|open_path"}) {
    EXPECT_EQ(call("main", key), (nlohmann::json{{"err", refused(key)}})) << key;
  }
}

// The same command answers a local page and is refused to the dashboard, in `main` itself.
TEST_F(AclMatrix, OneCommandTwoPages) {
  showEverywhere(kLocalPage);
  EXPECT_EQ(call("main", "plugin:window|title"), (nlohmann::json{{"ok", "Vireon"}}));
  EXPECT_EQ(call("main", "plugin:window|close"),
            (nlohmann::json{{"err", refused("plugin:window|close")}}));
  EXPECT_EQ(backend().invoke("main", "plugin:opener|open_url", {{"url", "https://vireon.io/"}}),
            (nlohmann::json{{"ok", nullptr}}));
  ASSERT_EQ(backend().opener().opened().size(), 1u);
  EXPECT_EQ(backend().opener().opened()[0].target, "https://vireon.io/");

  showEverywhere(kDashboardUrl);
  EXPECT_EQ(call("main", "plugin:window|title"),
            (nlohmann::json{{"err", refused("plugin:window|title")}}));
  EXPECT_EQ(backend().invoke("main", "plugin:opener|open_url", {{"url", "https://vireon.io/"}}),
            (nlohmann::json{{"err", refused("plugin:opener|open_url")}}));
  EXPECT_EQ(backend().opener().opened().size(), 1u);
}

// The bridge's own command passes for every page; what it hands out is bound to the web view.
TEST_F(AclMatrix, ChannelDataFetchAlwaysPasses) {
  const std::string key(trellis::kFetchChannelDataCommand);
  for (const std::string_view page : {kLocalPage, kDashboardUrl}) {
    showEverywhere(page);
    for (const std::string_view window : {std::string_view("main"), kOtherWindow}) {
      const std::uint32_t id = product_->app.services().channels().put(window, {1, 2});
      EXPECT_EQ(backend().invoke(window, key, {{"id", id}}), (nlohmann::json{{"ok", {1, 2}}}));
      EXPECT_EQ(backend().invoke(window, key, {{"id", id}}),
                (nlohmann::json{{"err", "no data for channel " + std::to_string(id)}}));
    }
  }
}

TEST_F(AclMatrix, WrongInvocationKeyGetsNoReplyAndRunsNothing) {
  showEverywhere(kLocalPage);
  std::string wrong = backend().invocationKey();
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  for (const std::string& key : {wrong, std::string(), backend().invocationKey() + "0"}) {
    const nlohmann::json message{{"key", key},
                                 {"cmd", "plugin:opener|open_url"},
                                 {"payload", {{"url", "https://vireon.io/"}}}};
    EXPECT_TRUE(backend().post("main", message.dump()).empty());
    const nlohmann::json greet{{"key", key}, {"cmd", "greet"}, {"payload", {{"name", "A"}}}};
    EXPECT_TRUE(backend().post("main", greet.dump()).empty());
  }
  EXPECT_TRUE(backend().opener().opened().empty());
}

}  // namespace
}  // namespace vireon
