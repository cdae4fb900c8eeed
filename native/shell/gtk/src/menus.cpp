// The Linux backend's menus and tray icons: window menu bars (drawn as the core's WindowMenus
// says), popups over a web view, status-notifier tray icons, and the platform actions
// of predefined items.
#include <memory>
#include <string>

#include "backend.hpp"
#include "gobject_ptr.hpp"
#include "menu_render.hpp"
#include "tray_icons.hpp"
#include "window_host.hpp"

namespace trellis::gtk {
namespace {

// A window that is not realized has no GdkWindow yet and counts as not fullscreen.
bool isFullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
}

// Only the fields the item carries are set. The dialog is shown without a nested loop, so this
// returns at once and the dialog destroys itself on its first response, closing included.
void showAbout(const MenuNode& item, GtkWindow* parent) {
  const AboutMetadata& about = item.about;
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* box = GTK_ABOUT_DIALOG(dialog);
  if (about.name) gtk_about_dialog_set_program_name(box, about.name->c_str());
  if (about.version) gtk_about_dialog_set_version(box, about.version->c_str());
  if (about.comments) gtk_about_dialog_set_comments(box, about.comments->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
  if (about.website) gtk_about_dialog_set_website(box, about.website->c_str());
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// A null view, as when the item was chosen from a tray icon, makes this a no-op.
void editPage(WebKitWebView* view, const char* command) {
  if (view) webkit_web_view_execute_editing_command(view, command);
}

// Freeing the event also drops the reference it holds on its window, which is why popupTrigger
// takes one.
struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

// GTK places a popup and takes its grab from the event that asked for it. A page asks through
// a command, not an input event, so the popup gets a press of the pointer over `surface` now.
std::unique_ptr<GdkEvent, EventFree> popupTrigger(GdkWindow* surface) {
  std::unique_ptr<GdkEvent, EventFree> event(gdk_event_new(GDK_BUTTON_PRESS));
  event->button.window = GDK_WINDOW(g_object_ref(surface));
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = GDK_BUTTON_SECONDARY;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  if (seat) gdk_event_set_device(event.get(), gdk_seat_get_pointer(seat));
  return event;
}

}  // namespace

void GtkBackend::PopupRelease::operator()(GtkMenu* menu) const { WidgetDestroy{}(menu); }

// The window is remembered by label, not by pointer, so an item chosen after the window has gone
// finds no host. The backend itself is captured as a plain pointer and must outlive the menus
// drawn with these actions.
std::shared_ptr<const MenuActions> GtkBackend::actionsFor(std::string window,
                                                          MenuActivated onItem) {
  return std::make_shared<MenuActions>(MenuActions{
      std::move(onItem),
      [this, window = std::move(window)](const MenuNode& item) { perform(item, window); }});
}

// A window with no menu to show passes null for both, so no actions are built for it.
void GtkBackend::drawWindowMenu(WindowHost& host) {
  const ShownMenu& shown = menus_.shown(host.label());
  host.showMenu(shown.menu, shown.menu ? actionsFor(host.label(), shown.onActivate) : nullptr);
}

Expected<void> GtkBackend::setWindowMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                                         MenuActivated onActivate) {
  WindowHost* host = hosts_.find(window);
  // Checked before anything is recorded, so an unknown label leaves the stored menus as they were.
  if (!host) return unknownWindow(window);
  menus_.setOwn(window, std::move(menu), std::move(onActivate));
  drawWindowMenu(*host);
  return {};
}

// Stores the application's menu, then redraws just the windows whose labels setApp hands back.
Expected<void> GtkBackend::setAppMenu(std::shared_ptr<MenuNode> menu, MenuActivated onActivate) {
  for (const std::string& label :
       menus_.setApp(std::move(menu), std::move(onActivate), hosts_.labels())) {
    if (WindowHost* host = hosts_.find(label)) drawWindowMenu(*host);
  }
  return {};
}

Expected<void> GtkBackend::popupMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                                     std::optional<LogicalPosition> at, MenuActivated onActivate) {
  WindowHost* host = hosts_.find(window);
  if (!host || !host->view()) return unknownWindow(window);
  GtkWidget* view = GTK_WIDGET(host->view());
  // An unmapped view may have no GdkWindow, which popupTrigger and the placement below rely on.
  if (!gtk_widget_get_mapped(view)) {
    return Error{"window " + std::string(window) + " is not shown, so nothing can pop up over it"};
  }
  GtkWidget* popup = gtk_menu_new();
  renderMenuItems(GTK_MENU_SHELL(popup), *menu, actionsFor(std::string(window), onActivate),
                  nullptr);
  // GTK 3 widgets start hidden. For a menu this shows the items only; the menu itself appears with
  // the popup call.
  gtk_widget_show_all(popup);
  // Only one popup is open at a time; the one before goes now.
  popup_.reset(GTK_MENU(g_object_ref_sink(popup)));
  gtk_menu_attach_to_widget(popup_.get(), view, nullptr);
  const auto trigger = popupTrigger(gtk_widget_get_window(view));
  if (!at) {
    gtk_menu_popup_at_pointer(popup_.get(), trigger.get());
    return {};
  }
  // The rectangle is relative to the view's drawing surface, which may be its window's.
  GtkAllocation allocation{};
  // A view without a GdkWindow of its own draws on its parent's, so its offset there is added.
  // With the view at (0, 30), a request for (10.7, 20) becomes (10, 50), as fractions are cut off;
  // a view with its own window keeps (10, 20).
  if (!gtk_widget_get_has_window(view)) gtk_widget_get_allocation(view, &allocation);
  const GdkRectangle point{allocation.x + static_cast<int>(at->x),
                           allocation.y + static_cast<int>(at->y), 1, 1};
  // Puts the menu's top left corner on the point; GTK may still move it to fit the screen.
  gtk_menu_popup_at_rect(popup_.get(), gtk_widget_get_window(view), &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return {};
}

// Only marks what shows the node and schedules one redraw from the main loop. Ten changes in a row
// to one menu therefore cost a single redraw, since labels and ids are kept once and a pending
// redraw_ stops a second source from being added.
void GtkBackend::menuChanged(const MenuNode& node) {
  for (const auto& host : hosts_) {
    if (host->menu() && host->menu()->contains(node)) staleWindowMenus_.insert(host->label());
  }
  if (trays_) {
    for (std::string& id : trays_->holding(node)) staleTrayMenus_.insert(std::move(id));
  }
  if (redraw_ || (staleWindowMenus_.empty() && staleTrayMenus_.empty())) return;
  redraw_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto& backend = *static_cast<GtkBackend*>(self);
        // Cleared before redrawing, so a change made during the redraw can schedule another pass.
        // GLib removes the source on return, so the old id must not be kept.
        backend.redraw_ = 0;
        backend.redrawChangedMenus();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkBackend::redrawChangedMenus() {
  // Taking the set out first leaves the member empty for marks that arrive while this loop runs. A
  // window closed since it was marked is simply not found.
  for (const std::string& label : std::exchange(staleWindowMenus_, {})) {
    if (WindowHost* host = hosts_.find(label)) host->redrawMenu();
  }
  for (const std::string& id : std::exchange(staleTrayMenus_, {})) {
    if (trays_) trays_->redrawMenu(id);
  }
}

// The tray set is created on first use. Its items act with an empty window label, so those that
// need a window do nothing, while ShowAll, Quit and About still work.
Expected<void> GtkBackend::showTray(const TraySpec& spec, TrayCallbacks callbacks) {
  if (!trays_) {
    trays_ = std::make_unique<TrayIcons>([this](const MenuNode& item) { perform(item, {}); });
  }
  return trays_->show(spec, std::move(callbacks));
}

Expected<void> GtkBackend::removeTray(std::string_view id) {
  if (!trays_) return Error{"no tray icon with id `" + std::string(id) + "`"};
  return trays_->remove(id);
}

// Carries out a predefined item for the window its menu belongs to. An empty or unknown label
// gives null pointers here, so the cases that need a window test for one first.
void GtkBackend::perform(const MenuNode& item, std::string_view window) {
  // GTK closes no window while a popup holds the grab.
  if (popup_) gtk_menu_popdown(popup_.get());
  WindowHost* host = window.empty() ? nullptr : hosts_.find(window);
  GtkWindow* gtkWindow = host ? host->window() : nullptr;
  WebKitWebView* view = host ? host->view() : nullptr;
  switch (item.predefined) {
    case PredefinedItem::Separator:
      break;
    case PredefinedItem::Copy:
      editPage(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Cut:
      editPage(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Paste:
      editPage(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      editPage(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedItem::Undo:
      editPage(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      editPage(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::Minimize:
      if (gtkWindow) gtk_window_iconify(gtkWindow);
      break;
    case PredefinedItem::Maximize:
      // The item has nobody to report a failure to, so the result is dropped.
      if (host) (void)toggleMaximize(window);
      break;
    case PredefinedItem::Fullscreen:
      // Toggles on the state GDK reports, so it also follows a change made through the window
      // manager.
      if (gtkWindow && isFullscreen(gtkWindow)) {
        gtk_window_unfullscreen(gtkWindow);
      } else if (gtkWindow) {
        gtk_window_fullscreen(gtkWindow);
      }
      break;
    case PredefinedItem::Hide:
      if (gtkWindow) gtk_widget_hide(GTK_WIDGET(gtkWindow));
      break;
    case PredefinedItem::ShowAll:
      for (const auto& each : hosts_) gtk_widget_show(GTK_WIDGET(each->window()));
      break;
    case PredefinedItem::CloseWindow:
      if (host) host->close();
      break;
    case PredefinedItem::Quit:
      // Each window closes as if by its close button; the last one ends the loop.
      for (const auto& each : hosts_) each->close();
      break;
    case PredefinedItem::About:
      showAbout(item, gtkWindow);
      break;
  }
}

}  // namespace trellis::gtk
