// Menus as the core keeps them: a tree of nodes that pages build and change through the menu
// module, and that a backend renders wherever a menu is shown (a window's menu bar, a popup, a
// tray icon). The core owns the model; a backend only reads it, and reports activations back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trellis {

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// Items whose action the platform performs itself. Only those this platform can perform exist.
enum class PredefinedItem {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  ShowAll,  // shows every window Hide hid
  CloseWindow,
  Quit,
  About,
};

// A keyboard shortcut: modifier bits and one key by its canonical name ("A", "5", "F12",
// "Enter", "PageUp", "Plus", ...).
struct Accelerator {
  enum Modifier : std::uint8_t { Shift = 1, Control = 2, Alt = 4, Super = 8 };
  std::uint8_t modifiers = 0;
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// The canonical text, as replies and menus show it: modifiers in the order Ctrl, Alt, Shift,
// Super, then the key ("Ctrl+Shift+S").
std::string acceleratorText(const Accelerator& accelerator);

// What the About item shows; absent fields fall back to the package's own name and version.
struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> website;
};

// Pixels copied from an image when they were set, so closing the image leaves the menu intact.
struct MenuIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, not premultiplied
};

struct MenuNode {
  MenuKind kind = MenuKind::Item;
  std::string id;  // the page's name for the item, reported with its activation
  std::string text;
  bool enabled = true;
  bool checked = false;                          // Check only
  std::optional<Accelerator> accelerator;        // Item, Check, Icon
  std::optional<MenuIcon> icon;                  // Icon only
  PredefinedItem predefined{};                   // Predefined only
  AboutMetadata about;                           // Predefined About only
  std::vector<std::shared_ptr<MenuNode>> items;  // Menu and Submenu only
  // The menu holding this node: a node sits in at most one at a time, so a menu is a tree no
  // deeper than the model allows (see insertItems in the menu module's model).
  std::weak_ptr<MenuNode> parent;
  // The resource id the page holds for this node; 0 once the page has closed that handle.
  std::uint32_t rid = 0;

  bool holdsItems() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // Whether `node` is this node or sits anywhere below it; follows `node`'s parents up.
  bool contains(const MenuNode& node) const;
};

// Called by a backend on its main thread when the user activates an item it rendered (never
// for a Predefined item: the backend performs those itself).
using MenuActivated = std::function<void(MenuNode& item)>;

// What a rendered menu does when an item is chosen, shared by every item it draws.
struct MenuActions {
  // An item of the page's own was activated.
  MenuActivated onItem;
  // A predefined item was activated; the platform's action is the shower's to perform.
  std::function<void(const MenuNode& item)> onPredefined;
};

}  // namespace trellis
