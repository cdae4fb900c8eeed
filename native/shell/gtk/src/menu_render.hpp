// Turns the core's menu model into GTK menu widgets. The widgets are a picture of the model at
// one moment: whoever shows them renders again when the model changes.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "trellis/menu.hpp"

namespace trellis::gtk {

// Appends one widget per item of `menu` to `shell`, submenus included. Accelerators of items
// are bound in `accelerators` when given (a window's menu bar), else only shown.
void renderMenuItems(GtkMenuShell* shell, const MenuNode& menu,
                     const std::shared_ptr<const MenuActions>& actions,
                     GtkAccelGroup* accelerators);

// The GDK key and modifiers of an accelerator; false for a key GDK does not know.
bool gdkAccelerator(const Accelerator& accelerator, guint& key, GdkModifierType& modifiers);

}  // namespace trellis::gtk
