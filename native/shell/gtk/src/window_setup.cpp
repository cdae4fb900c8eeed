#include "window_setup.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <string>

#include "gobject_ptr.hpp"
#include "trellis/debug_build.hpp"

namespace trellis::gtk {
namespace {

GdkRGBA toRgba(const Color& color) {
  return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// The primary monitor's whole area, or only the part panels leave free.
GdkRectangle primaryMonitor(GtkWindow* window, bool workArea) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor && workArea) gdk_monitor_get_workarea(monitor, &area);
  if (monitor && !workArea) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

int px(double logical) { return static_cast<int>(logical + 0.5); }

void applyIcon(GtkWindow* window, const Image& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  // The pixels are static data of the executable; the pixbuf only points at them.
  GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_icon(window, pixbuf.get());
}

// Bounds of the client area: the window manager enforces them, so a user cannot drag past them.
void applySizeHints(GtkWindow* window, const WindowSettings& s) {
  GdkGeometry geometry{};
  int hints = 0;
  if (s.minWidth || s.minHeight) {
    geometry.min_width = s.minWidth ? px(*s.minWidth) : 1;
    geometry.min_height = s.minHeight ? px(*s.minHeight) : 1;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (s.maxWidth || s.maxHeight) {
    geometry.max_width = s.maxWidth ? px(*s.maxWidth) : INT_MAX / 2;
    geometry.max_height = s.maxHeight ? px(*s.maxHeight) : INT_MAX / 2;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
}

// Size and place: `x`/`y` only as a pair, else centred on the primary monitor when asked;
// `preventOverflow` then pulls size and place back inside the monitor's work area.
void applyGeometry(GtkWindow* window, const WindowSettings& s) {
  int width = px(s.width);
  int height = px(s.height);
  std::optional<GdkPoint> place;
  if (s.x && s.y) {
    place = GdkPoint{px(*s.x), px(*s.y)};
  } else if (s.center) {
    const GdkRectangle area = primaryMonitor(window, false);
    place = GdkPoint{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
  }
  if (s.preventOverflow) {
    OverflowMargin margin;
    if (const auto* given = std::get_if<OverflowMargin>(&*s.preventOverflow)) margin = *given;
    const bool wanted = std::holds_alternative<OverflowMargin>(*s.preventOverflow) ||
                        std::get<bool>(*s.preventOverflow);
    if (wanted) {
      const GdkRectangle work = primaryMonitor(window, true);
      const int maxWidth = std::max(1, work.width - static_cast<int>(margin.width));
      const int maxHeight = std::max(1, work.height - static_cast<int>(margin.height));
      width = std::min(width, maxWidth);
      height = std::min(height, maxHeight);
      if (place) {
        place->x = std::clamp(place->x, work.x, work.x + maxWidth - width);
        place->y = std::clamp(place->y, work.y, work.y + maxHeight - height);
      }
    }
  }
  gtk_window_set_default_size(window, width, height);
  if (place) gtk_window_move(window, place->x, place->y);
}

// GTK has no per-button switches for minimise and maximise; the window-manager functions of the
// realised window carry them.
void applyWindowFunctions(GtkWindow* window, const WindowSettings& s) {
  if (s.minimizable && s.maximizable) return;
  int disabled = 0;
  if (!s.minimizable) disabled |= GDK_FUNC_MINIMIZE;
  if (!s.maximizable) disabled |= GDK_FUNC_MAXIMIZE;
  if (!s.closable) disabled |= GDK_FUNC_CLOSE;
  if (!s.resizable) disabled |= GDK_FUNC_RESIZE;
  // With GDK_FUNC_ALL set, the other bits name what is taken away.
  auto* functions = new int(GDK_FUNC_ALL | disabled);
  g_signal_connect_data(
      window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        gdk_window_set_functions(gtk_widget_get_window(widget),
                                 GdkWMFunction(*static_cast<int*>(data)));
      }),
      functions, [](gpointer data, GClosure*) { delete static_cast<int*>(data); },
      GConnectFlags(0));
}

void applyZoomHotkeys(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                     if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
                     auto* view = WEBKIT_WEB_VIEW(widget);
                     const double level = webkit_web_view_get_zoom_level(view);
                     switch (event->keyval) {
                       case GDK_KEY_plus:
                       case GDK_KEY_equal:
                       case GDK_KEY_KP_Add:
                         webkit_web_view_set_zoom_level(view, std::min(level * 1.1, 5.0));
                         return TRUE;
                       case GDK_KEY_minus:
                       case GDK_KEY_KP_Subtract:
                         webkit_web_view_set_zoom_level(view, std::max(level / 1.1, 0.2));
                         return TRUE;
                       case GDK_KEY_0:
                       case GDK_KEY_KP_0:
                         webkit_web_view_set_zoom_level(view, 1.0);
                         return TRUE;
                       default:
                         return FALSE;
                     }
                   }),
                   nullptr);
}

}  // namespace

void applyWebSettings(const WindowSettings& s, WebKitSettings* web) {
  // userAgent
  if (s.userAgent) webkit_settings_set_user_agent(web, s.userAgent->c_str());
  // devtools: on in debug builds unless the window says otherwise.
  webkit_settings_set_enable_developer_extras(web, s.devtools.value_or(kDebugBuild));
  // javascriptDisabled
  webkit_settings_set_enable_javascript(web, !s.javascriptDisabled);
}

void applyWindowSettings(const WindowSettings& s, const WindowParts& parts) {
  GtkWindow* window = parts.window;
  WebKitWebView* view = parts.view;

  // label: names the window and its one web view in the backend's tables and the bridge, and
  // is its role, by which a second launch's hand-over finds it (single_instance.cpp).
  gtk_window_set_role(window, s.label.c_str());
  // create: the core creates only windows marked for creation; this code runs for those.
  // url: loaded by the backend once the view is in place (startUrl).
  // userAgent, devtools, javascriptDisabled: engine settings, applyWebSettings.
  // dragDropEnabled: without it nothing can be dropped onto the page.
  if (!s.dragDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(view));
  // center, x, y, width, height, preventOverflow: size and place.
  applyGeometry(window, s);
  // minWidth, minHeight, maxWidth, maxHeight: window-manager size hints.
  applySizeHints(window, s);
  // resizable
  gtk_window_set_resizable(window, s.resizable);
  // maximizable, minimizable: window-manager functions of the realised window.
  applyWindowFunctions(window, s);
  // closable
  gtk_window_set_deletable(window, s.closable);
  // title
  gtk_window_set_title(window, s.title.c_str());
  // fullscreen, maximized: GTK carries both into the first mapping.
  if (s.fullscreen) gtk_window_fullscreen(window);
  if (s.maximized) gtk_window_maximize(window);
  // focus: whether the window takes the focus when it appears.
  gtk_window_set_focus_on_map(window, s.focus && s.focusable);
  // focusable
  gtk_window_set_accept_focus(window, s.focusable);
  // transparent: an RGBA visual and a see-through page background.
  if (s.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // visible: the backend shows the window only when it is set.
  // decorations
  gtk_window_set_decorated(window, s.decorations);
  // alwaysOnBottom, alwaysOnTop
  gtk_window_set_keep_below(window, s.alwaysOnBottom);
  gtk_window_set_keep_above(window, s.alwaysOnTop);
  // visibleOnAllWorkspaces
  if (s.visibleOnAllWorkspaces) gtk_window_stick(window);
  // contentProtected: not meaningful on Linux; neither X11 nor Wayland lets a client keep its
  //    window out of screen captures.
  // skipTaskbar
  gtk_window_set_skip_taskbar_hint(window, s.skipTaskbar);
  // windowClassname: not meaningful on Linux; it names a registered Windows window class. The
  //    X11 class of every window comes from the program name.
  // theme: GTK's dark-variant preference, which applies to the whole process.
  if (s.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *s.theme == Theme::Dark, nullptr);
  }
  // titleBarStyle, trafficLightPosition, hiddenTitle, acceptFirstMouse,
  // tabbingIdentifier: not meaningful on Linux; macOS title-bar, click-through and tab
  //    grouping features with no counterpart in GTK 3.
  // additionalBrowserArgs: not meaningful on Linux; command-line switches of the Windows
  //    engine. This engine takes no command line.
  // shadow: not meaningful on Linux; the compositor draws shadows of decorated and
  //    undecorated windows alike.
  // windowEffects: not meaningful on Linux; Windows and macOS backdrop materials.
  // incognito, dataDirectory, proxyUrl: the engine context the view is created in
  //    (data_folders.cpp, web_contexts.cpp).
  // parent: the owner window, kept above this one by the window manager.
  if (parts.parent) gtk_window_set_transient_for(window, parts.parent);
  // zoomHotkeysEnabled: Ctrl with +, - and 0; the engine has no zoom keys of its own.
  if (s.zoomHotkeysEnabled) applyZoomHotkeys(view);
  // browserExtensionsEnabled: not meaningful on Linux; this engine loads no browser
  //    extensions, so there is nothing to switch on or off.
  // useHttpsScheme: not meaningful on Linux; the local origin is the custom scheme
  //    "trellis://localhost", a secure context already, with no http/https variant.
  // backgroundColor
  if (s.backgroundColor && !s.transparent) {
    const GdkRGBA color = toRgba(*s.backgroundColor);
    webkit_web_view_set_background_color(view, &color);
  }
  // backgroundThrottling: not meaningful on Linux; this engine's API offers no control over
  //    how it throttles hidden pages.
  // allowLinkPreview, disableInputAccessoryView, dataStoreIdentifier: not meaningful on
  //    Linux; macOS and iOS web-view features.
  // scrollBarStyle: not meaningful on Linux; the overlay style is the Windows engine's, and
  //    GTK's theme decides the scroll bars here.
  // activityName, createdByActivityName, requestedBySceneIdentifier: not meaningful on
  //    Linux; Android activities and iOS scenes.
  // generalAutofillEnabled: not meaningful on Linux; this engine has no form autofill to turn
  //    off.

  // The icon comes from the context, not from the window's settings.
  applyIcon(window, parts.icon);
}

}  // namespace trellis::gtk
