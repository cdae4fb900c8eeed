/*
 * Models menu trees and keyboard shortcuts as plain data. Fixed tables translate the names pages
 * use into enums and back, while parseAccelerator and acceleratorText convert shortcuts between
 * text and a modifier mask with a key. insertItems and removeItem attach and detach nodes. A menu
 * owns its items through shared pointers and each item points back up through a weak one; the
 * containment and depth checks climb those links, so `items` and `parent` must change together.
 */
#include "menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>
#include <utility>
#include <vector>

#include "trellis/concat.hpp"

namespace trellis {

// Climbs from `node` towards the top instead of searching everything below this menu, so the cost
// is the nesting depth. A node counts as containing itself, which insertItems relies on to refuse
// putting a submenu into itself.
bool MenuNode::contains(const MenuNode& node) const {
  if (this == &node) return true;
  for (std::shared_ptr<MenuNode> above = node.parent.lock(); above; above = above->parent.lock()) {
    if (above.get() == this) return true;
  }
  return false;
}

// Modifiers come out in a fixed order whatever order they were typed in: "shift+ctrl+a" parses and
// prints as "Ctrl+Shift+A". parseAccelerator accepts the result again.
std::string acceleratorText(const Accelerator& accelerator) {
  std::string text;
  const std::pair<std::uint8_t, std::string_view> order[] = {
      {Accelerator::Control, "Ctrl+"},
      {Accelerator::Alt, "Alt+"},
      {Accelerator::Shift, "Shift+"},
      {Accelerator::Super, "Super+"},
  };
  for (const auto& [bit, name] : order) {
    if (accelerator.modifiers & bit) text += name;
  }
  return text + accelerator.key;
}

}  // namespace trellis

namespace trellis::modules {
namespace {

// Read in both directions, by menuKindNamed and menuKindName, so each name and each kind may
// appear only once.
constexpr std::array<std::pair<std::string_view, MenuKind>, 6> kKinds = {{
    {"Menu", MenuKind::Menu},
    {"Submenu", MenuKind::Submenu},
    {"MenuItem", MenuKind::Item},
    {"Check", MenuKind::Check},
    {"Icon", MenuKind::Icon},
    {"Predefined", MenuKind::Predefined},
}};

struct PredefinedEntry {
  std::string_view name;
  PredefinedItem item;
  // Default label; empty for the separator, which shows none.
  std::string_view text;
};

constexpr std::array<PredefinedEntry, 15> kPredefined = {{
    {"separator", PredefinedItem::Separator, ""},
    {"copy", PredefinedItem::Copy, "Copy"},
    {"cut", PredefinedItem::Cut, "Cut"},
    {"paste", PredefinedItem::Paste, "Paste"},
    {"select_all", PredefinedItem::SelectAll, "Select All"},
    {"undo", PredefinedItem::Undo, "Undo"},
    {"redo", PredefinedItem::Redo, "Redo"},
    {"minimize", PredefinedItem::Minimize, "Minimize"},
    {"maximize", PredefinedItem::Maximize, "Maximize"},
    {"fullscreen", PredefinedItem::Fullscreen, "Toggle Full Screen"},
    {"hide", PredefinedItem::Hide, "Hide"},
    {"show_all", PredefinedItem::ShowAll, "Show All"},
    {"close_window", PredefinedItem::CloseWindow, "Close Window"},
    {"quit", PredefinedItem::Quit, "Quit"},
    {"about", PredefinedItem::About, "About"},
}};

// Items of another desktop's application menu; nothing here could perform them.
constexpr std::array<std::string_view, 3> kOtherDesktopItems = {"services", "hide_others",
                                                                "bring_all_to_front"};

struct ModifierName {
  std::string_view name;  // lower case
  std::uint8_t bit;
};

// Several spellings share a bit, and the Command names map to Control. "Ctrl+Cmd+A" is therefore
// refused as a modifier given twice.
constexpr std::array<ModifierName, 14> kModifiers = {{
    {"ctrl", Accelerator::Control},
    {"control", Accelerator::Control},
    {"cmd", Accelerator::Control},
    {"command", Accelerator::Control},
    {"cmdorctrl", Accelerator::Control},
    {"commandorcontrol", Accelerator::Control},
    {"cmdorcontrol", Accelerator::Control},
    {"commandorctrl", Accelerator::Control},
    {"shift", Accelerator::Shift},
    {"alt", Accelerator::Alt},
    {"option", Accelerator::Alt},
    {"super", Accelerator::Super},
    {"meta", Accelerator::Super},
    {"win", Accelerator::Super},
}};

// Named keys: spellings a page may use (lower case) and the canonical name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kNamedKeys = {{
    {"enter", "Enter"},
    {"return", "Enter"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "Plus"},
    {"minus", "Minus"},
    {"comma", "Comma"},
    {"period", "Period"},
    {"slash", "Slash"},
    {"backslash", "Backslash"},
    {"semicolon", "Semicolon"},
    {"quote", "Quote"},
    {"backquote", "Backquote"},
    {"bracketleft", "BracketLeft"},
    {"bracketright", "BracketRight"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Tries a single letter or digit first, then function keys, then the named keys. "a" becomes "A",
// "f5" becomes "F5" and "esc" becomes "Escape". A lone "f" is taken by the first branch and so
// stays the letter.
Expected<std::string> canonicalKey(std::string_view key) {
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  }
  const std::string name = lower(key);
  if (name.size() >= 2 && name[0] == 'f') {
    const std::string_view digits = std::string_view(name).substr(1);
    // `digits` holds at least one character here because the name has two or more. The two-digit
    // cap keeps std::stoi within range, and "f05" is refused for its leading zero. Names that
    // fail, such as "f25", fall through to the table and end as unknown keys.
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        digits.size() <= 2 && digits[0] != '0') {
      const int number = std::stoi(std::string(digits));
      if (number >= 1 && number <= 24) return concat({"F", digits});
    }
  }
  for (const auto& [spelling, canonical] : kNamedKeys) {
    if (spelling == name) return std::string(canonical);
  }
  return Error{"unknown key `" + std::string(key) + "`"};
}

// How many menus hold `node`, one inside the next.
std::size_t depthOf(const MenuNode& node) {
  std::size_t depth = 0;
  for (std::shared_ptr<MenuNode> above = node.parent.lock(); above; above = above->parent.lock()) {
    ++depth;
  }
  return depth;
}

// How far below `node` its deepest item sits. Each node has one parent, so this visits each node
// below once; the list of pending nodes keeps the stack flat.
std::size_t levelsBelow(const MenuNode& node) {
  std::size_t deepest = 0;
  std::vector<std::pair<const MenuNode*, std::size_t>> pending{{&node, 0}};
  while (!pending.empty()) {
    const auto [at, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    for (const std::shared_ptr<MenuNode>& item : at->items)
      pending.emplace_back(item.get(), level + 1);
  }
  return deepest;
}

}  // namespace

Expected<MenuKind> menuKindNamed(std::string_view name) {
  for (const auto& [text, kind] : kKinds) {
    if (text == name) return kind;
  }
  return Error{"unknown menu item kind `" + std::string(name) +
               "`: expected Menu, Submenu, MenuItem, Check, Icon or Predefined"};
}

std::string_view menuKindName(MenuKind kind) {
  for (const auto& [text, entry] : kKinds) {
    if (entry == kind) return text;
  }
  // Reached only for a value that is not in the table; the caller then gets an empty name.
  return {};
}

Expected<PredefinedItem> predefinedItemNamed(std::string_view name) {
  for (const PredefinedEntry& entry : kPredefined) {
    if (entry.name == name) return entry.item;
  }
  // Known names from elsewhere get their own message, so a page can tell an unsupported item from
  // a misspelled one.
  if (std::find(kOtherDesktopItems.begin(), kOtherDesktopItems.end(), name) !=
      kOtherDesktopItems.end()) {
    return Error{"the predefined item `" + std::string(name) +
                 "` is not available on this platform"};
  }
  return Error{"unknown predefined item `" + std::string(name) + "`"};
}

std::string_view predefinedItemName(PredefinedItem item) {
  for (const PredefinedEntry& entry : kPredefined) {
    if (entry.item == item) return entry.name;
  }
  return {};
}

std::string_view predefinedItemText(PredefinedItem item) {
  for (const PredefinedEntry& entry : kPredefined) {
    if (entry.item == item) return entry.text;
  }
  return {};
}

// Splits at "+", reads every part but the last as a modifier and the last as the key. Case does
// not matter, but spaces are not trimmed, so "Ctrl + A" fails on the unknown modifier "Ctrl ".
Expected<Accelerator> parseAccelerator(std::string_view text) {
  const auto invalid = [&](std::string_view why) {
    return Error{"invalid accelerator `" + std::string(text) + "`: " + std::string(why)};
  };
  // "Ctrl++" names the plus key: a trailing "+" after a "+" is the key itself.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // `<=` lets a trailing separator yield an empty last part: "Ctrl+" gives "Ctrl" and "", which is
  // reported as no key. Empty text likewise gives one empty part, so parts.back() below always has
  // an element.
  while (start <= text.size()) {
    std::size_t end = text.find('+', start);
    // For "Ctrl++" the first "+" is found at 4, so start becomes 5. The next is found at 5, equal
    // to start and last in the text of 6, so the rest, "+", is kept as one part.
    if (end == start && end + 1 == text.size()) end = std::string_view::npos;
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  Accelerator accelerator;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    const auto found = std::find_if(kModifiers.begin(), kModifiers.end(),
                                    [&](const ModifierName& m) { return m.name == name; });
    if (found == kModifiers.end()) {
      return invalid(parts[i].empty() ? "empty part"
                                      : "unknown modifier `" + std::string(parts[i]) + "`");
    }
    if (accelerator.modifiers & found->bit) return invalid("a modifier given twice");
    accelerator.modifiers |= found->bit;
  }
  const std::string_view key = parts.back();
  if (key.empty()) return invalid("no key");
  // canonicalKey knows the word "plus" but not the sign, so the sign is mapped here. "Ctrl++" and
  // "Ctrl+Plus" give the same accelerator.
  auto canonical = key == "+" ? Expected<std::string>(std::string("Plus")) : canonicalKey(key);
  if (!canonical) return invalid(canonical.error().message);
  accelerator.key = std::move(canonical).value();
  return accelerator;
}

Error nestsTooDeep() {
  return Error{concat({"menu items nest too deep: at most ", std::to_string(kMaxMenuDepth),
                       " levels below the top menu"})};
}

// Checks every item before changing anything, so an error leaves the menu and all the items as
// they were. `position` may equal the item count, which appends.
Expected<void> insertItems(const std::shared_ptr<MenuNode>& menu, std::size_t position,
                           std::span<const std::shared_ptr<MenuNode>> items) {
  if (!menu->holdsItems()) {
    return Error{"a " + std::string(menuKindName(menu->kind)) + " holds no items"};
  }
  if (position > menu->items.size()) {
    return Error{"position " + std::to_string(position) + " is past the end of a menu of " +
                 std::to_string(menu->items.size()) + " items"};
  }
  const std::size_t menuDepth = depthOf(*menu);
  std::unordered_set<const MenuNode*> listed;
  for (const std::shared_ptr<MenuNode>& item : items) {
    if (item->kind == MenuKind::Menu) {
      return Error{"a Menu cannot go inside another menu; use a Submenu"};
    }
    // True when the item is the target menu or sits above it; linking them would form a loop that
    // the upward walks never leave.
    if (item->contains(*menu)) {
      return Error{"a submenu cannot go inside itself or one of its own submenus"};
    }
    // The link is weak, so an item whose former menu has been destroyed counts as free.
    if (!item->parent.expired()) {
      return Error{"the item `" + item->id + "` is already in a menu; remove it from there first"};
    }
    // Parents are set only after this loop, so the check above cannot notice a second mention of
    // the same item in `items`.
    if (!listed.insert(item.get()).second) {
      return Error{"the item `" + item->id +
                   "` is listed twice; an item sits in one menu at a time"};
    }
    // With `menu` a submenu of the top menu (depth 1) and an item with two levels below it, the
    // deepest node lands at 1 + 1 + 2 = 4. Counting the item's own subtree matters because it may
    // have been filled while detached.
    if (menuDepth + 1 + levelsBelow(*item) > kMaxMenuDepth) return nestsTooDeep();
  }
  for (const std::shared_ptr<MenuNode>& item : items) item->parent = menu;
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                     items.end());
  return {};
}

// `position` must be below menu.items.size(). The pointer is moved out before the erase so the
// node survives leaving the list, and clearing its parent lets insertItems accept it again.
std::shared_ptr<MenuNode> removeItem(MenuNode& menu, std::size_t position) {
  std::shared_ptr<MenuNode> removed = std::move(menu.items[position]);
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  removed->parent.reset();
  return removed;
}

}  // namespace trellis::modules
