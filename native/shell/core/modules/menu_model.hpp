// The rules of the menu model that hold whatever shows a menu: names of kinds and predefined
// items, accelerator text, which kind may hold which, and no menu inside itself.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"
#include "trellis/menu.hpp"

namespace trellis::modules {

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
Expected<MenuKind> menuKindNamed(std::string_view name);
std::string_view menuKindName(MenuKind kind);

// snake_case names ("copy", "select_all", "close_window", ...). Names of items only another
// desktop has ("services", "hide_others", ...) fail saying so.
Expected<PredefinedItem> predefinedItemNamed(std::string_view name);
std::string_view predefinedItemName(PredefinedItem item);
// The text an item shows when the page gives none.
std::string_view predefinedItemText(PredefinedItem item);

// "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus": modifiers joined by "+", then exactly one key.
// Letters are case-insensitive. Cmd, Command and CmdOrCtrl mean Control on this desktop, as
// Super is the window manager's.
Expected<Accelerator> parseAccelerator(std::string_view text);

// The deepest a node may sit below the top of its menu. Whatever walks a menu may count on it,
// however many calls built the menu.
inline constexpr std::size_t kMaxMenuDepth = 32;
// Why a menu, or a description of one, is refused for nesting deeper than kMaxMenuDepth.
Error nestsTooDeep();

// Puts `items` into `menu` at `position` (0..size), in order, or changes nothing and says why:
// `menu` must hold items, a Menu never goes inside another, an item sits in one menu at a time
// (one already in a menu, or listed twice, is refused), no node may end up inside itself, and
// nothing may sit deeper than kMaxMenuDepth. Takes time linear in the nodes of `items`.
Expected<void> insertItems(const std::shared_ptr<MenuNode>& menu, std::size_t position,
                           std::span<const std::shared_ptr<MenuNode>> items);

// Takes the item at `position` (below size) out of `menu`; it may then go into another menu.
std::shared_ptr<MenuNode> removeItem(MenuNode& menu, std::size_t position);

}  // namespace trellis::modules
