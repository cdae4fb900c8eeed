/*
 * Builds GTK menu widgets from a menu model and routes clicks on them back to callbacks. The
 * renderer walks the model tree, makes a widget for each item by its kind, and connects items
 * other than submenus and separators to one shared handler. That handler holds the model item
 * weakly and the callbacks by shared ownership, so a widget may outlive the item it shows.
 * Accelerators are translated to GDK keys on the way, then either bound in the caller's group or
 * only drawn on the label.
 */
#include "menu_render.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "trellis/exception_barrier.hpp"
#include "trellis/image_limits.hpp"

namespace trellis::gtk {
namespace {

// Menu icons are drawn at the size GTK gives small menu images.
constexpr int kIconSize = 16;

// The model's key names beside GDK's. A name missing here goes to GDK unchanged, as "F5" does. The
// lookup does not stop at a match, so a GDK name must not equal the left side of a later row that
// maps it to something else.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kKeyNames = {{
    {"Enter", "Return"},        {"Space", "space"},        {"Tab", "Tab"},
    {"Backspace", "BackSpace"}, {"Delete", "Delete"},      {"Escape", "Escape"},
    {"Insert", "Insert"},       {"Home", "Home"},          {"End", "End"},
    {"PageUp", "Page_Up"},      {"PageDown", "Page_Down"}, {"Up", "Up"},
    {"Down", "Down"},           {"Left", "Left"},          {"Right", "Right"},
    {"Plus", "plus"},           {"Minus", "minus"},        {"Comma", "comma"},
    {"Period", "period"},       {"Slash", "slash"},        {"Backslash", "backslash"},
    {"Semicolon", "semicolon"}, {"Quote", "apostrophe"},   {"Backquote", "grave"},
}};

// What an item's "activate" handler needs; freed with the widget.
struct Activation {
  // Weak, so a widget still on screen does not keep alive an item the model has dropped.
  std::weak_ptr<MenuNode> node;
  std::shared_ptr<const MenuActions> actions;
};

void onActivate(GtkMenuItem*, gpointer data) {
  const auto& activation = *static_cast<Activation*>(data);
  // The model may have dropped the item since this picture of it was drawn.
  const std::shared_ptr<MenuNode> node = activation.node.lock();
  if (!node) return;
  // GTK's C code calls this handler, so an exception must not leave it; a failure becomes a logged
  // warning.
  runCaught(
      [&] {
        if (node->kind == MenuKind::Predefined) {
          activation.actions->onPredefined(*node);
        } else {
          activation.actions->onItem(*node);
        }
      },
      [](const std::string& failure) {
        g_warning("menu item handler failed: %s", failure.c_str());
      },
      "unknown exception");
}

// Gives null when the pixel data does not match the stated size; the item is then drawn without an
// image. Other sizes are stretched to 16 by 16 whatever their proportions: a 64 by 32 icon, with
// rows of 256 bytes, comes out square.
GObjectPtr<GdkPixbuf> iconPixbuf(const MenuIcon& icon) {
  // Within the image budget, the sizes and the row length also fit the ints GdkPixbuf takes.
  if (trellis::rgbaByteCount(icon.width, icon.height) != icon.rgba.size()) return nullptr;
  // Copies the pixels, so the pixbuf stays valid after the model's icon is gone.
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  if (icon.width == kIconSize && icon.height == kIconSize) return pixbuf;
  return adopt(gdk_pixbuf_scale_simple(pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
}

// A menu item of a label that shows its accelerator, with an image before it when given.
GtkWidget* labelledItem(const std::string& text, GdkPixbuf* image) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* label = gtk_accel_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  // The label displays the accelerators of the widget it is tied to, so without this a bound key
  // would not show.
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  if (!image) {
    gtk_container_add(GTK_CONTAINER(item), label);
    return item;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(image), FALSE, FALSE, 0);
  // The label goes in last, which is where addAccelerator looks for it.
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

GtkWidget* itemWidget(const MenuNode& node) {
  switch (node.kind) {
    case MenuKind::Check: {
      GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
      // Before any handler is connected: setting the state emits "activate".
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
      return item;
    }
    case MenuKind::Icon: {
      GObjectPtr<GdkPixbuf> image = node.icon ? iconPixbuf(*node.icon) : nullptr;
      return labelledItem(node.text, image.get());
    }
    case MenuKind::Predefined:
      if (node.predefined == PredefinedItem::Separator) return gtk_separator_menu_item_new();
      return labelledItem(node.text, nullptr);
    case MenuKind::Menu:
    case MenuKind::Submenu:
    case MenuKind::Item:
      break;
  }
  return labelledItem(node.text, nullptr);
}

// With a group, the key activates the item and the label picks the accelerator up from it. Without
// one, the key is only written on the label. A key GDK does not know leaves the item with no
// accelerator at all.
void addAccelerator(GtkWidget* item, const Accelerator& accelerator, GtkAccelGroup* accelerators) {
  guint key = 0;
  GdkModifierType modifiers{};
  if (!gdkAccelerator(accelerator, key, modifiers)) return;
  if (accelerators) {
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    return;
  }
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_BOX(child)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    child = GTK_WIDGET(g_list_last(children)->data);
    g_list_free(children);
  }
  if (GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
}

}  // namespace

bool gdkAccelerator(const Accelerator& accelerator, guint& key, GdkModifierType& modifiers) {
  std::string name = accelerator.key;
  if (name.size() == 1) {
    // GDK has separate key values for "a" and "A". Shift travels in the modifiers, so the letter
    // itself is lowered.
    name[0] = static_cast<char>(g_ascii_tolower(name[0]));
  } else {
    for (const auto& [canonical, gdkName] : kKeyNames) {
      if (canonical == name) name = gdkName;
    }
  }
  key = gdk_keyval_from_name(name.c_str());
  // By now key has been overwritten while modifiers has not, so callers must use neither after a
  // false.
  if (key == GDK_KEY_VoidSymbol || key == 0) return false;
  int bits = 0;
  if (accelerator.modifiers & Accelerator::Shift) bits |= GDK_SHIFT_MASK;
  if (accelerator.modifiers & Accelerator::Control) bits |= GDK_CONTROL_MASK;
  if (accelerator.modifiers & Accelerator::Alt) bits |= GDK_MOD1_MASK;
  if (accelerator.modifiers & Accelerator::Super) bits |= GDK_SUPER_MASK;
  modifiers = static_cast<GdkModifierType>(bits);
  return true;
}

void renderMenuItems(GtkMenuShell* shell, const MenuNode& menu,
                     const std::shared_ptr<const MenuActions>& actions,
                     GtkAccelGroup* accelerators) {
  // Submenus wait in a list rather than on the stack, which stays flat however the page nests
  // its menus.
  std::vector<std::pair<GtkMenuShell*, const MenuNode*>> pending{{shell, &menu}};
  // Submenus are filled last found first, which does not change what is seen: items are appended
  // in model order to their own parent's shell. The plain node pointers hold as long as the caller
  // keeps the tree unchanged during the walk.
  while (!pending.empty()) {
    const auto [into, from] = pending.back();
    pending.pop_back();
    for (const std::shared_ptr<MenuNode>& node : from->items) {
      GtkWidget* item = nullptr;
      if (node->kind == MenuKind::Submenu) {
        item = gtk_menu_item_new_with_label(node->text.c_str());
        GtkWidget* submenu = gtk_menu_new();
        // The group works in a window only once it is added to that window, which is left to the
        // caller.
        if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        pending.emplace_back(GTK_MENU_SHELL(submenu), node.get());
      } else {
        item = itemWidget(*node);
        if (node->accelerator) addAccelerator(item, *node->accelerator, accelerators);
        const bool separator =
            node->kind == MenuKind::Predefined && node->predefined == PredefinedItem::Separator;
        if (!separator) {
          g_signal_connect_data(
              item, "activate", G_CALLBACK(onActivate), new Activation{node, actions},
              [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
              GConnectFlags{});
        }
      }
      gtk_widget_set_sensitive(item, node->enabled);
      // Tests and accessibility tools find items by the page's id.
      gtk_widget_set_name(item, node->id.c_str());
      gtk_menu_shell_append(into, item);
    }
  }
}

}  // namespace trellis::gtk
