// Turns the core's menu model into Win32 menus. A rendered menu owns its HMENU tree and the
// bitmaps of its icon items, gives every item a command id of its own, and is brought up to date
// in place when the model changes, so the handles a window or an open popup holds stay valid.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/menu.hpp"

namespace trellis::win32 {

// The virtual key of an accelerator's canonical key name ("A", "F5", "PageUp", "Plus", ...).
std::optional<UINT> virtualKeyOf(std::string_view key);
// The Accelerator modifier bits of the keys held now, as this thread's key state says.
std::uint8_t heldModifiers();

// An item's text as a menu shows it: '&' kept literal, the accelerator right-aligned after a tab.
std::wstring menuItemText(const MenuNode& node);

// Straight-alpha RGBA pixels of `icon` resampled to `size` x `size` (each target pixel the
// average of the source pixels it covers); empty for an icon whose pixel count is wrong.
std::vector<std::uint8_t> scaledRgba(const MenuIcon& icon, int size);

class RenderedMenu {
 public:
  enum class Kind { Bar, Popup };
  // `iconSize`: the edge, in physical pixels, icons are drawn at.
  RenderedMenu(std::shared_ptr<MenuNode> root, Kind kind,
               std::shared_ptr<const MenuActions> actions, int iconSize);
  ~RenderedMenu();
  RenderedMenu(const RenderedMenu&) = delete;
  RenderedMenu& operator=(const RenderedMenu&) = delete;

  HMENU handle() const { return handle_; }
  const MenuNode& root() const { return *root_; }
  bool shows(const MenuNode& node) const { return root_->contains(node); }

  // `node` changed: its item, and its items when it holds some, are drawn again in place.
  void update(const MenuNode& node);
  // Draws every icon again at `size` (the window moved to a monitor of another scale).
  void setIconSize(int size);
  // Activates the item of command `id`; false when there is none, it is gone from the model or
  // it is disabled.
  bool activate(UINT id);
  // The command of the item whose accelerator is `virtualKey` with exactly `modifiers`, disabled
  // items included; 0 when none.
  UINT commandFor(UINT virtualKey, std::uint8_t modifiers) const;
  // Whether the item of command `id` may be activated now.
  bool enabled(UINT id) const;

 private:
  struct Entry {
    std::weak_ptr<MenuNode> node;
    HMENU parent;
  };
  struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
  };
  using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

  void fill(HMENU into, const MenuNode& holder);
  void clear(HMENU menu);
  void describe(const MenuNode& node, UINT id, MENUITEMINFOW& info, std::wstring& text);
  UINT newCommand();

  std::shared_ptr<MenuNode> root_;
  std::shared_ptr<const MenuActions> actions_;
  int iconSize_;
  HMENU handle_ = nullptr;
  std::map<UINT, Entry> commands_;
  // Every node shown here but separators, and its command.
  std::map<const MenuNode*, UINT> items_;
  // The menu each submenu node (and the root) fills.
  std::map<const MenuNode*, HMENU> holders_;
  std::map<UINT, Bitmap> bitmaps_;
  UINT nextCommand_ = 1;
};

}  // namespace trellis::win32
