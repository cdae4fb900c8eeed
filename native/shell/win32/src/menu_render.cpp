/*
 * Builds Win32 menus from a tree of menu nodes and leads commands and key presses back to those
 * nodes. Construction walks the tree once through `fill`, which gives each item except a separator
 * a command id and records it by id and by node. Updating, icon scaling, activation and
 * accelerator lookup then work from those records instead of walking the tree again. Items are
 * remembered through weak references, so code that starts from an id must lock the node first and
 * cope with one that has gone. The node pointers used as map keys are compared, never
 * dereferenced.
 */
#include "menu_render.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "trellis/image_limits.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// Menu command ids travel in the low word of WM_COMMAND's wParam.
constexpr UINT kLastCommand = 0x7FFF;

// Searched after single characters and function keys, with an exact, case-sensitive match. The
// numbered VK_OEM codes carry these characters on a US keyboard; another layout may put a
// different character on the same key.
constexpr std::array<std::pair<std::string_view, UINT>, 26> kNamedKeys = {{
    {"Enter", VK_RETURN},      {"Space", VK_SPACE},        {"Tab", VK_TAB},
    {"Backspace", VK_BACK},    {"Delete", VK_DELETE},      {"Escape", VK_ESCAPE},
    {"Insert", VK_INSERT},     {"Home", VK_HOME},          {"End", VK_END},
    {"PageUp", VK_PRIOR},      {"PageDown", VK_NEXT},      {"Up", VK_UP},
    {"Down", VK_DOWN},         {"Left", VK_LEFT},          {"Right", VK_RIGHT},
    {"Plus", VK_OEM_PLUS},     {"Minus", VK_OEM_MINUS},    {"Comma", VK_OEM_COMMA},
    {"Period", VK_OEM_PERIOD}, {"Slash", VK_OEM_2},        {"Backslash", VK_OEM_5},
    {"Semicolon", VK_OEM_1},   {"Quote", VK_OEM_7},        {"Backquote", VK_OEM_3},
    {"BracketLeft", VK_OEM_4}, {"BracketRight", VK_OEM_6},
}};

bool isSeparator(const MenuNode& node) {
  return node.kind == MenuKind::Predefined && node.predefined == PredefinedItem::Separator;
}

// A top-down 32-bit DIB of premultiplied BGRA, the form menus draw with its alpha.
HBITMAP iconBitmap(const MenuIcon& icon, int size) {
  // Empty pixels mean an icon whose data does not fit its size; the null result leaves the item
  // without a picture.
  const std::vector<std::uint8_t> rgba = scaledRgba(icon, size);
  if (rgba.empty()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  // The negative height puts the top row first in memory, the order `scaledRgba` writes. Rows of
  // 32-bit pixels need no padding, so one flat index serves both buffers.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Red and blue swap places on the way from RGBA to BGRA, and each colour is scaled by its alpha:
  // red 200 at alpha 128 becomes 200 * 128 / 255 = 100.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned alpha = rgba[i + 3];
    out[i + 0] = static_cast<std::uint8_t>(rgba[i + 2] * alpha / 255);
    out[i + 1] = static_cast<std::uint8_t>(rgba[i + 1] * alpha / 255);
    out[i + 2] = static_cast<std::uint8_t>(rgba[i + 0] * alpha / 255);
    out[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return bitmap;
}

// The position of the item in `parent` that opens `submenu`; -1 when none does.
int positionOf(HMENU parent, HMENU submenu) {
  // The count is -1 for an invalid menu handle, so the loop is skipped and the answer is -1 as
  // well.
  const int count = GetMenuItemCount(parent);
  for (int i = 0; i < count; ++i) {
    if (GetSubMenu(parent, i) == submenu) return i;
  }
  return -1;
}

}  // namespace

std::optional<UINT> virtualKeyOf(std::string_view key) {
  // The virtual-key codes of A to Z and 0 to 9 equal their ASCII codes. Lower-case letters are not
  // accepted.
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    return static_cast<UINT>(key[0]);
  }
  // A lone "F" has already been taken as a letter. "F5" gives VK_F1 + 5 - 1, which is VK_F5, while
  // "F0" and "F25" fall outside the range and give nothing.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    unsigned number = 0;
    for (const char digit : key.substr(1)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
    return std::nullopt;
  }
  for (const auto& [name, code] : kNamedKeys) {
    if (name == key) return code;
  }
  return std::nullopt;
}

std::uint8_t heldModifiers() {
  // The high bit of the key state means held down; the low bit is only the toggle state, as for
  // Caps Lock, and is masked away.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  std::uint8_t bits = 0;
  if (down(VK_SHIFT)) bits |= Accelerator::Shift;
  if (down(VK_CONTROL)) bits |= Accelerator::Control;
  if (down(VK_MENU)) bits |= Accelerator::Alt;
  if (down(VK_LWIN) || down(VK_RWIN)) bits |= Accelerator::Super;
  return bits;
}

std::wstring menuItemText(const MenuNode& node) {
  std::wstring text;
  for (const wchar_t c : widen(node.text)) {
    // '&' marks a mnemonic and a tab starts the right-aligned column: the page's are plain text.
    if (c == L'&') text += L'&';
    text += c == L'\t' ? L' ' : c;
  }
  // A submenu's accelerator is left out because `commandFor` skips submenus: the text would
  // promise a key that does nothing.
  if (node.accelerator && node.kind != MenuKind::Submenu) {
    text += L'\t';
    text += widen(acceleratorText(*node.accelerator));
  }
  return text;
}

std::vector<std::uint8_t> scaledRgba(const MenuIcon& icon, int size) {
  // The byte count must match the dimensions before the loops below index into the pixels without
  // further checks.
  if (size <= 0 || icon.width == 0 || icon.height == 0 ||
      rgbaByteCount(icon.width, icon.height) != icon.rgba.size()) {
    return {};
  }
  const auto target = static_cast<std::size_t>(size);
  std::vector<std::uint8_t> out(target * target * 4);
  for (std::size_t y = 0; y < target; ++y) {
    // Target row y covers source rows top up to, but not including, bottom. Shrinking 32 rows to
    // 16, row 3 covers 6 and 7. Enlarging 16 to 32, row 0 would cover none (0 to 0), so the
    // maximum forces at least one row, and `count` below cannot be zero. Columns work the same
    // way.
    const std::size_t top = y * icon.height / target;
    const std::size_t bottom = std::max(top + 1, (y + 1) * icon.height / target);
    for (std::size_t x = 0; x < target; ++x) {
      const std::size_t left = x * icon.width / target;
      const std::size_t right = std::max(left + 1, (x + 1) * icon.width / target);
      // Colours weighted by their alpha, so transparent pixels lend the edge none of theirs.
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::size_t sy = top; sy < bottom; ++sy) {
        for (std::size_t sx = left; sx < right; ++sx) {
          const std::uint8_t* pixel = &icon.rgba[(sy * icon.width + sx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{pixel[c]} * pixel[3];
          sum[3] += pixel[3];
        }
      }
      // Colours are divided by the summed alpha, but alpha by the number of pixels. One opaque red
      // pixel beside a fully transparent one gives red 65025 / 255 = 255 and alpha 255 / 2 = 127:
      // still pure red, half as opaque. An alpha sum of zero would divide by zero, so such a pixel
      // becomes transparent black.
      const std::uint64_t count = (bottom - top) * (right - left);
      std::uint8_t* pixel = &out[(y * target + x) * 4];
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : sum[c] / sum[3]);
      }
      pixel[3] = static_cast<std::uint8_t>(sum[3] / count);
    }
  }
  return out;
}

RenderedMenu::RenderedMenu(std::shared_ptr<MenuNode> root, Kind kind,
                           std::shared_ptr<const MenuActions> actions, int iconSize)
    : root_(std::move(root)),
      actions_(std::move(actions)),
      iconSize_(iconSize),
      handle_(kind == Kind::Bar ? CreateMenu() : CreatePopupMenu()) {
  // The root has no item of its own, only a menu it fills. With this entry, an `update` of the
  // root redraws the whole top level.
  holders_[root_.get()] = handle_;
  fill(handle_, *root_);
}

// Destroying a menu destroys its submenus; nothing may show it any more.
RenderedMenu::~RenderedMenu() {
  // This runs before the members are destroyed, so the bitmaps outlive the menu that shows them.
  // Windows does not free item bitmaps along with a menu.
  if (handle_) DestroyMenu(handle_);
}

// Ids run from 1 to 32767 and then wrap to 1, passing over those still in use. 0 is never handed
// out as an id; it is returned when all are taken.
UINT RenderedMenu::newCommand() {
  // Ids of items drawn again are not reused at once, so a late WM_COMMAND for the old item
  // finds nothing rather than another item.
  for (UINT tries = 0; tries < kLastCommand; ++tries) {
    const UINT id = nextCommand_;
    nextCommand_ = nextCommand_ == kLastCommand ? 1 : nextCommand_ + 1;
    if (!commands_.contains(id)) return id;
  }
  return 0;
}

// Fills `info` for one item, for insertion and update alike. `info` points into `text`, so the
// caller must keep `text` alive and unchanged until the menu call is made. The bitmap field is in
// the mask even without an icon, so an item that loses its icon has it cleared.
void RenderedMenu::describe(const MenuNode& node, UINT id, MENUITEMINFOW& info,
                            std::wstring& text) {
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_BITMAP;
  info.wID = id;
  info.fType = MFT_STRING;
  info.fState = node.enabled ? MFS_ENABLED : MFS_DISABLED;
  if (node.kind == MenuKind::Check && node.checked) info.fState |= MFS_CHECKED;
  text = menuItemText(node);
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  info.hbmpItem = nullptr;
  bitmaps_.erase(id);
  if (node.kind == MenuKind::Icon && node.icon) {
    if (HBITMAP bitmap = iconBitmap(*node.icon, iconSize_)) {
      bitmaps_[id].reset(bitmap);
      info.hbmpItem = bitmap;
    }
  }
}

// Appends the items of `holder` to `into`. The order in which waiting submenus are filled does not
// matter, since each appends only to its own menu.
void RenderedMenu::fill(HMENU into, const MenuNode& holder) {
  // Submenus wait in a list rather than on the stack, however deep the page nests them.
  std::vector<std::pair<HMENU, const MenuNode*>> pending{{into, &holder}};
  while (!pending.empty()) {
    const auto [menu, from] = pending.back();
    pending.pop_back();
    for (const std::shared_ptr<MenuNode>& node : from->items) {
      MENUITEMINFOW info{};
      std::wstring text;
      if (isSeparator(*node)) {
        // A separator gets no id and no record, so `update` cannot find one; it changes only when
        // the menu holding it is refilled.
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        info.fType = MFT_SEPARATOR;
      } else {
        const UINT id = newCommand();
        describe(*node, id, info, text);
        commands_[id] = {node, menu};
        items_[node.get()] = id;
        if (node->kind == MenuKind::Submenu) {
          // Attached while still empty and filled on a later round. Once inserted, the submenu
          // belongs to its parent menu and is destroyed with it.
          HMENU submenu = CreatePopupMenu();
          info.fMask |= MIIM_SUBMENU;
          info.hSubMenu = submenu;
          holders_[node.get()] = submenu;
          pending.emplace_back(submenu, node.get());
        }
      }
      InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
    }
  }
}

void RenderedMenu::clear(HMENU menu) {
  // Forget everything drawn in `menu` and below it; DeleteMenu destroys the submenus.
  std::vector<HMENU> gone{menu};
  // The list grows while it is walked, which is how deeper levels are reached; an index survives
  // the reallocation that would invalidate an iterator.
  for (std::size_t i = 0; i < gone.size(); ++i) {
    const int count = GetMenuItemCount(gone[i]);
    for (int at = 0; at < count; ++at) {
      if (HMENU sub = GetSubMenu(gone[i], at)) gone.push_back(sub);
    }
  }
  const auto inside = [&](HMENU candidate) {
    return std::find(gone.begin(), gone.end(), candidate) != gone.end();
  };
  for (auto it = commands_.begin(); it != commands_.end();) {
    if (inside(it->second.parent)) {
      bitmaps_.erase(it->first);
      it = commands_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = holders_.begin(); it != holders_.end();) {
    // `menu` itself keeps its entry, because it is only emptied and will be filled again; the
    // submenus below it are destroyed.
    it = it->second != menu && inside(it->second) ? holders_.erase(it) : std::next(it);
  }
  // Must follow the purge of `commands_`, since an item is dropped exactly when its command is
  // gone.
  for (auto it = items_.begin(); it != items_.end();) {
    it = commands_.contains(it->second) ? std::next(it) : items_.erase(it);
  }
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
}

// Redraws the node's own item first, then the contents of the menu it fills. A root has only the
// second part, a plain item only the first, a submenu both. A node not drawn here changes nothing.
void RenderedMenu::update(const MenuNode& node) {
  const auto item = items_.find(&node);
  if (item != items_.end()) {
    const Entry& entry = commands_.at(item->second);
    MENUITEMINFOW info{};
    std::wstring text;
    describe(node, item->second, info, text);
    const auto holder = holders_.find(&node);
    if (holder != holders_.end()) {
      // The submenu's item is found by the handle it opens, at its present position. `describe`
      // leaves the submenu out of the mask, so the item keeps the one it has.
      const int position = positionOf(entry.parent, holder->second);
      if (position >= 0) SetMenuItemInfoW(entry.parent, static_cast<UINT>(position), TRUE, &info);
    } else {
      SetMenuItemInfoW(entry.parent, item->second, FALSE, &info);
    }
  }
  if (const auto holder = holders_.find(&node); holder != holders_.end()) {
    HMENU menu = holder->second;
    clear(menu);
    fill(menu, node);
  }
}

void RenderedMenu::setIconSize(int size) {
  if (size == iconSize_) return;
  iconSize_ = size;
  for (const auto& [id, entry] : commands_) {
    const std::shared_ptr<MenuNode> node = entry.node.lock();
    if (!node || node->kind != MenuKind::Icon || !node->icon) continue;
    HBITMAP bitmap = iconBitmap(*node->icon, iconSize_);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = bitmap;
    SetMenuItemInfoW(entry.parent, id, FALSE, &info);
    // The old bitmap goes only now that the menu no longer shows it.
    if (bitmap) {
      bitmaps_[id].reset(bitmap);
    } else {
      bitmaps_.erase(id);
    }
  }
}

// A node can outlive its place in the model when something else still holds it, so being alive is
// not enough: it must also still be found under the root.
bool RenderedMenu::enabled(UINT id) const {
  const auto found = commands_.find(id);
  if (found == commands_.end()) return false;
  const std::shared_ptr<MenuNode> node = found->second.node.lock();
  return node && node->enabled && node->kind != MenuKind::Submenu && root_->contains(*node);
}

bool RenderedMenu::activate(UINT id) {
  if (!enabled(id)) return false;
  // The model may drop the item while its handler runs.
  const std::shared_ptr<MenuNode> node = commands_.at(id).node.lock();
  // The handler may replace the window's menu and so destroy this object. The local copy keeps the
  // callbacks alive, and no member is touched after the call.
  const std::shared_ptr<const MenuActions> actions = actions_;
  if (node->kind == MenuKind::Predefined) {
    actions->onPredefined(*node);
  } else {
    actions->onItem(*node);
  }
  return true;
}

// When several items share an accelerator, the lowest id wins, as the map is walked in id order. A
// key name `virtualKeyOf` does not know compares unequal to every key.
UINT RenderedMenu::commandFor(UINT virtualKey, std::uint8_t modifiers) const {
  for (const auto& [id, entry] : commands_) {
    const std::shared_ptr<MenuNode> node = entry.node.lock();
    if (!node || !node->accelerator || node->kind == MenuKind::Submenu) continue;
    if (node->accelerator->modifiers != modifiers) continue;
    if (virtualKeyOf(node->accelerator->key) == virtualKey) return id;
  }
  return 0;
}

}  // namespace trellis::win32
