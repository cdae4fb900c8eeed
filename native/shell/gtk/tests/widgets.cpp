/*
 * Finds windows in GTK's own list of toplevels by their role, then walks the widget tree below one
 * for its web view or menu bar. The other lookups start from findWindow, so its null becomes
 * theirs. Nothing is cached: each call looks at the widgets as they are now.
 */
#include "widgets.hpp"

#include <string>

namespace trellis::gtk::test {
namespace {

// The first widget of `type` below `widget`, depth first.
GtkWidget* findDescendant(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) {
    found = findDescendant(GTK_WIDGET(child->data), type);
  }
  // Only the list is the caller's to free; the widgets in it still belong to the container.
  g_list_free(children);
  return found;
}

}  // namespace

GtkWindow* findWindow(std::string_view label) {
  const std::string wanted(label);
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* role = gtk_window_get_role(window);
    // The null check comes before the comparison because a std::string must not be compared with a
    // null pointer.
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && role && wanted == role &&
        !gtk_widget_in_destruction(GTK_WIDGET(window))) {
      found = window;
    }
  }
  g_list_free(toplevels);
  return found;
}

WebKitWebView* findWebView(std::string_view label) {
  GtkWindow* window = findWindow(label);
  if (!window) return nullptr;
  GtkWidget* view = findDescendant(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW);
  return view ? WEBKIT_WEB_VIEW(view) : nullptr;
}

GtkMenuBar* findMenuBar(std::string_view label) {
  GtkWindow* window = findWindow(label);
  if (!window) return nullptr;
  GtkWidget* bar = findDescendant(GTK_WIDGET(window), GTK_TYPE_MENU_BAR);
  return bar ? GTK_MENU_BAR(bar) : nullptr;
}

GtkMenu* findPopup(std::string_view label) {
  WebKitWebView* view = findWebView(label);
  if (!view) return nullptr;
  // GTK owns this list, unlike the two above, so it is not freed.
  GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(view));
  GList* last = g_list_last(menus);
  return last ? GTK_MENU(last->data) : nullptr;
}

}  // namespace trellis::gtk::test
