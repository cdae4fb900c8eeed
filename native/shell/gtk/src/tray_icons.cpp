#include "tray_icons.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "gobject_ptr.hpp"

namespace trellis::gtk {
namespace {

const char* scrollDirection(GdkScrollDirection direction) {
  switch (direction) {
    case GDK_SCROLL_UP:
      return "Up";
    case GDK_SCROLL_DOWN:
      return "Down";
    case GDK_SCROLL_LEFT:
      return "Left";
    case GDK_SCROLL_RIGHT:
      return "Right";
    case GDK_SCROLL_SMOOTH:
      break;
  }
  return "Smooth";
}

void removeFile(const std::optional<std::filesystem::path>& file) {
  if (file) g_remove(file->c_str());
}

}  // namespace

struct TrayIcons::Icon {
  GObjectPtr<AppIndicator> indicator;
  TraySpec spec;
  TrayCallbacks callbacks;
  OwnedWidget<GtkMenu> menu;  // what the indicator shows
  std::optional<std::filesystem::path> iconFile;

  ~Icon() {
    g_signal_handlers_disconnect_by_data(indicator.get(), this);
    // Unregisters the item from the tray before its icon file goes.
    indicator.reset();
    menu.reset();
    removeFile(iconFile);
  }

  static void onScroll(AppIndicator*, gint delta, GdkScrollDirection direction, gpointer self) {
    auto& icon = *static_cast<Icon*>(self);
    icon.callbacks.onIconEvent(
        {{"type", "Scroll"}, {"delta", delta}, {"direction", scrollDirection(direction)}});
  }
};

// The indicator library fetches the session bus asynchronously and, when it is set up before
// that fetch has finished, was seen to never register its item. With the process's shared
// connection already made, the fetch finds it at once.
TrayIcons::TrayIcons(std::function<void(const MenuNode&)> onPredefined)
    : onPredefined_(std::move(onPredefined)),
      bus_(adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))) {}

TrayIcons::~TrayIcons() {
  icons_.clear();
  if (privateFolder_) g_rmdir(privateFolder_->c_str());
}

Expected<std::filesystem::path> TrayIcons::writeIcon(
    const MenuIcon& icon, const std::optional<std::filesystem::path>& folder) {
  std::filesystem::path into;
  if (folder) {
    // Only the user may read what goes in: the folder is made private when we make it.
    if (g_mkdir_with_parents(folder->c_str(), 0700) != 0) {
      return Error{"cannot make the tray icon folder " + folder->string()};
    }
    into = *folder;
  } else {
    if (!privateFolder_) {
      GErrorOut error;
      GCharPtr made(g_dir_make_tmp("trellis-tray-XXXXXX", error.out()));
      if (!made) return Error{std::string("cannot make a tray icon folder: ") + error.message()};
      privateFolder_ = std::filesystem::path(made.get());
    }
    into = *privateFolder_;
  }
  // A new name for every picture: trays cache icons by file name.
  const std::filesystem::path file =
      into / ("tray-" + std::to_string(getpid()) + "-" + std::to_string(nextFile_++) + ".png");
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  GErrorOut error;
  if (!pixbuf || !gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", error.out(), nullptr)) {
    return Error{"cannot write the tray icon " + file.string() + ": " + error.message()};
  }
  return file;
}

Expected<void> TrayIcons::show(const TraySpec& spec, TrayCallbacks callbacks) {
  // What the status-notifier tray cannot show is refused rather than dropped: it has no
  // tooltip, draws icons as given, and its host always opens the menu on a left click.
  if (spec.tooltip) return notOnThisPlatform("a tray icon tooltip");
  if (spec.iconAsTemplate) return notOnThisPlatform("a template tray icon");
  if (!spec.menuOnLeftClick) {
    return notOnThisPlatform("a tray icon that keeps its menu closed on a left click");
  }
  auto found = icons_.find(spec.id);
  const bool fresh = found == icons_.end();
  Icon* icon = fresh ? nullptr : found->second.get();

  // The file is written first: a failure leaves the icon as it was.
  std::optional<std::filesystem::path> newFile;
  const bool iconChanged = fresh || spec.tempDir != icon->spec.tempDir ||
                           (spec.icon.has_value() != icon->spec.icon.has_value()) ||
                           (spec.icon && spec.icon->rgba != icon->spec.icon->rgba);
  if (iconChanged && spec.icon) {
    auto written = writeIcon(*spec.icon, spec.tempDir);
    if (!written) return written.error();
    newFile = std::move(written).value();
  }

  if (fresh) {
    auto made = std::make_unique<Icon>();
    made->indicator =
        adopt(app_indicator_new(spec.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    g_signal_connect(made->indicator.get(), APP_INDICATOR_SIGNAL_SCROLL_EVENT,
                     G_CALLBACK(Icon::onScroll), made.get());
    icon = made.get();
    icons_.emplace(spec.id, std::move(made));
  }
  AppIndicator* indicator = icon->indicator.get();
  const bool menuChanged = fresh || spec.menu != icon->spec.menu;
  icon->spec = spec;
  icon->callbacks = std::move(callbacks);

  const std::string title = spec.title.value_or("");
  if (iconChanged) {
    removeFile(icon->iconFile);
    icon->iconFile = newFile;
    app_indicator_set_icon_full(indicator, newFile ? newFile->c_str() : "", title.c_str());
  }
  app_indicator_set_title(indicator, spec.title ? title.c_str() : nullptr);
  app_indicator_set_label(indicator, title.c_str(), "");
  if (menuChanged) drawMenu(*icon);
  app_indicator_set_status(
      indicator, spec.visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  return {};
}

void TrayIcons::drawMenu(Icon& icon) {
  // The indicator always gets a menu: without one it never registers with the tray.
  GtkWidget* menu = gtk_menu_new();
  if (icon.spec.menu) {
    auto actions =
        std::make_shared<MenuActions>(MenuActions{icon.callbacks.onMenuItem, onPredefined_});
    renderMenuItems(GTK_MENU_SHELL(menu), *icon.spec.menu, actions, nullptr);
  }
  gtk_widget_show_all(menu);
  // The old menu goes only once the indicator has let go of it.
  OwnedWidget<GtkMenu> previous = std::exchange(icon.menu, own(GTK_MENU(menu)));
  app_indicator_set_menu(icon.indicator.get(), icon.menu.get());
}

Expected<void> TrayIcons::remove(std::string_view id) {
  const auto found = icons_.find(id);
  if (found == icons_.end()) return Error{"no tray icon with id `" + std::string(id) + "`"};
  icons_.erase(found);
  return {};
}

std::vector<std::string> TrayIcons::holding(const MenuNode& node) const {
  std::vector<std::string> ids;
  for (const auto& [id, icon] : icons_) {
    if (icon->spec.menu && icon->spec.menu->contains(node)) ids.push_back(id);
  }
  return ids;
}

void TrayIcons::redrawMenu(std::string_view id) {
  const auto found = icons_.find(id);
  if (found != icons_.end()) drawMenu(*found->second);
}

}  // namespace trellis::gtk
