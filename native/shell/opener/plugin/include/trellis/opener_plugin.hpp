// The opener as a shell plugin: "plugin:opener|open_url", "|open_path", "|reveal_item_in_dir",
// opened through the backend's SystemOpener, and optionally the link-click handler in pages.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "trellis/command_table.hpp"
#include "trellis/shell.hpp"

namespace trellis {

// The opener's page API (adds `opener` to the global object) and its link-click handler.
extern const std::string_view kOpenerPageScript;
extern const std::string_view kLinkHandlerScript;

class OpenerPlugin final : public Plugin {
 public:
  struct Options {
    // Puts the link-click handler into every page, so target="_blank" and modified clicks on
    // web links go to open_url instead of the engine.
    bool interceptLinks = false;
  };

  explicit OpenerPlugin(Options options) : options_(options) {}

  // The commands it answers, in its table's order, for a program's access rules.
  static std::span<const std::string_view> commands();

  std::string_view name() const override;
  std::vector<std::string_view> initScripts() const override;
  bool handle(std::string_view command, CommandCall& call) override;

 private:
  Expected<nlohmann::json> openUrl(CommandCall& call);
  Expected<nlohmann::json> openPath(CommandCall& call);
  Expected<nlohmann::json> revealItemInDir(CommandCall& call);

  static constexpr std::array<Command<OpenerPlugin>, 3> kCommands = {{
      {"open_url", &OpenerPlugin::openUrl},
      {"open_path", &OpenerPlugin::openPath},
      {"reveal_item_in_dir", &OpenerPlugin::revealItemInDir},
  }};

  Options options_;
};

}  // namespace trellis
