// How menu nodes and page events meet the app's services: nodes held by resource id, the image
// pixels an icon takes, and the events an activated item or a clicked tray icon raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/menu.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules {

// Event names pages listen to for menu activations and tray icon clicks.
inline constexpr std::string_view kMenuEvent = "trellis://menu";
inline constexpr std::string_view kTrayEvent = "trellis://tray";

// A page's handle on a menu node. Closing the handle leaves the node wherever it is shown.
struct MenuResource final : ResourceTable::Resource {
  explicit MenuResource(std::shared_ptr<MenuNode> menuNode) : node(std::move(menuNode)) {}
  ~MenuResource() override;
  std::shared_ptr<MenuNode> node;
};

// The node behind `rid`, or an error naming the id.
Expected<std::shared_ptr<MenuNode>> menuNode(AppServices& services, std::uint32_t rid);
// The node's handle, issuing a new one when the page has closed the last.
std::uint32_t menuHandle(AppServices& services, const std::shared_ptr<MenuNode>& node);
// {rid, id, kind, ...}: what a page learns about a node it did not necessarily make.
nlohmann::json describeMenuNode(AppServices& services, const std::shared_ptr<MenuNode>& node);

// The pixels of the image behind `rid`, copied.
Expected<MenuIcon> iconFromImage(AppServices& services, std::uint32_t rid);

// Delivers `payload` as event `event` to every listener of every page.
void emitPageEvent(AppServices& services, std::string_view event, const nlohmann::json& payload);

// What activating an item does: a check item flips, then the pages hear
// {"id", "checked"?} as kMenuEvent.
MenuActivated menuActivationHandler(AppServices& services);

}  // namespace trellis::modules
