/*
 * Connects menu nodes to the resource table and to page events. A node records the id of its open
 * handle in `rid`, which menuHandle sets and the handle's destructor clears, so a node has at most
 * one handle from menuHandle at a time. Activating an item runs the handler from
 * menuActivationHandler, which updates check state and then sends the event through emitPageEvent.
 */
#include "menu_handles.hpp"

#include <string>

#include "image_resource.hpp"
#include "menu_model.hpp"
#include "trellis/backend.hpp"

namespace trellis::modules {

// Zero means no open handle. Without this reset menuHandle would keep returning the id of a closed
// resource.
MenuResource::~MenuResource() { node->rid = 0; }

Expected<std::shared_ptr<MenuNode>> menuNode(AppServices& services, std::uint32_t rid) {
  const auto* resource = services.resources().getAs<MenuResource>(rid);
  if (resource == nullptr)
    return Error{"no menu or menu item with resource id " + std::to_string(rid)};
  return resource->node;
}

std::uint32_t menuHandle(AppServices& services, const std::shared_ptr<MenuNode>& node) {
  if (node->rid == 0) node->rid = services.resources().add(std::make_unique<MenuResource>(node));
  return node->rid;
}

nlohmann::json describeMenuNode(AppServices& services, const std::shared_ptr<MenuNode>& node) {
  nlohmann::json out{
      {"rid", menuHandle(services, node)}, {"id", node->id}, {"kind", menuKindName(node->kind)}};
  // A top-level menu has no text, enabled state or accelerator to report, so a page gets just the
  // first three fields.
  if (node->kind == MenuKind::Menu) return out;
  const bool separator =
      node->kind == MenuKind::Predefined && node->predefined == PredefinedItem::Separator;
  if (!separator) {
    out["text"] = node->text;
    out["enabled"] = node->enabled;
  }
  if (node->kind == MenuKind::Check) out["checked"] = node->checked;
  if (node->kind == MenuKind::Item || node->kind == MenuKind::Check ||
      node->kind == MenuKind::Icon) {
    // An item without a shortcut reports null, so the field is present for these three kinds
    // either way.
    out["accelerator"] =
        node->accelerator ? nlohmann::json(acceleratorText(*node->accelerator)) : nullptr;
  }
  if (node->kind == MenuKind::Predefined) out["item"] = predefinedItemName(node->predefined);
  return out;
}

Expected<MenuIcon> iconFromImage(AppServices& services, std::uint32_t rid) {
  const auto* image = services.resources().getAs<ImageResource>(rid);
  if (image == nullptr) return Error{"no image with resource id " + std::to_string(rid)};
  return MenuIcon{image->width, image->height, image->rgba};
}

void emitPageEvent(AppServices& services, std::string_view event, const nlohmann::json& payload) {
  for (const Listener& listener : services.pageListeners().all()) {
    if (listener.event != event) continue;
    services.backend().emit(listener.webview, {{"event", listener.event},
                                               {"id", listener.id},
                                               {"handler", listener.handler},
                                               {"payload", payload}});
  }
}

MenuActivated menuActivationHandler(AppServices& services) {
  // The handler keeps a reference to `services`, so it must not be called after they are gone.
  return [&services](MenuNode& item) {
    nlohmann::json payload{{"id", item.id}};
    if (item.kind == MenuKind::Check) {
      // Flip first: both the payload and menuChanged must carry the new state.
      item.checked = !item.checked;
      payload["checked"] = item.checked;
      // Other places that show the same item follow.
      services.backend().menuChanged(item);
    }
    emitPageEvent(services, kMenuEvent, payload);
  };
}

}  // namespace trellis::modules
