// What the modules read about windows, web views, monitors and the pointer. GTK reports logical
// pixels; every figure handed out is physical (logical times the scale factor).
#include <algorithm>

#include "backend.hpp"
#include "window_host.hpp"

namespace trellis::gtk {
namespace {

// The sign is kept: a position left of or above the origin, say logical -10 at scale 2, comes out
// as -20.
std::int32_t physical(int logical, int scale) { return logical * scale; }
// Sizes are unsigned, so a negative logical size is raised to 0 before the cast. Without that, -1
// at scale 2 would turn into 4294967294.
std::uint32_t physicalSize(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * scale);
}

// Either sign is enough for Dark: the prefer-dark setting, or a theme name ending in exactly
// "-dark". "Adwaita-dark" gives Dark even with the setting off.
Theme currentTheme() {
  gboolean preferDark = FALSE;
  GCharPtr themeName;
  gchar* name = nullptr;
  // g_object_get() returns a newly allocated copy of the string, so themeName takes it over and
  // frees it. The name may still be null, hence the test before the suffix check.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark,
               "gtk-theme-name", &name, nullptr);
  themeName.reset(name);
  const bool darkTheme = themeName && g_str_has_suffix(themeName.get(), "-dark");
  return preferDark || darkTheme ? Theme::Dark : Theme::Light;
}

// Origins are scaled as well as sizes, by this monitor's own factor: a monitor at logical 1920,0
// with scale 2 is reported at 3840,0.
MonitorFacts monitorFacts(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  MonitorFacts facts;
  // GDK may know no model; the name then keeps its default, since a std::string must not be
  // assigned from null.
  if (const char* model = gdk_monitor_get_model(monitor)) facts.name = model;
  facts.position = {physical(geometry.x, scale), physical(geometry.y, scale)};
  facts.size = {physicalSize(geometry.width, scale), physicalSize(geometry.height, scale)};
  facts.workAreaPosition = {physical(work.x, scale), physical(work.y, scale)};
  facts.workAreaSize = {physicalSize(work.width, scale), physicalSize(work.height, scale)};
  facts.scaleFactor = scale;
  facts.primary = gdk_monitor_is_primary(monitor);
  return facts;
}

}  // namespace

Expected<WindowFacts> GtkBackend::windowFacts(std::string_view label) const {
  WindowHost* host = hosts_.find(label);
  if (!host) return unknownWindow(label);
  GtkWindow* window = host->window();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  const WindowSettings& settings = host->settings();

  WindowFacts facts;
  facts.label = host->label();
  if (const char* title = gtk_window_get_title(window)) facts.title = title;
  facts.scaleFactor = scale;

  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  facts.innerSize = {physicalSize(width, scale), physicalSize(height, scale)};
  // A fallback for a window that has no GdkWindow yet; the frame extents below replace it once
  // there is one.
  facts.outerSize = facts.innerSize;
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    int x = 0;
    int y = 0;
    // The origin is that of the surface itself, while the frame extents take in the window
    // manager's decorations. The inner and outer positions therefore differ by the borders and
    // title bar it draws.
    gdk_window_get_origin(surface, &x, &y);
    facts.innerPosition = {physical(x, scale), physical(y, scale)};
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    facts.outerPosition = {physical(frame.x, scale), physical(frame.y, scale)};
    facts.outerSize = {physicalSize(frame.width, scale), physicalSize(frame.height, scale)};
    const GdkWindowState state = gdk_window_get_state(surface);
    facts.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    facts.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    facts.alwaysOnTop = state & GDK_WINDOW_STATE_ABOVE;
  } else {
    // Not realised yet (hidden from the start): where GTK will put it.
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    facts.innerPosition = facts.outerPosition = {physical(x, scale), physical(y, scale)};
    // Without a surface there are no state bits to read, so the requested setting stands in;
    // minimized and fullscreen keep their defaults.
    facts.alwaysOnTop = settings.alwaysOnTop;
  }
  facts.focused = gtk_window_is_active(window);
  facts.maximized = gtk_window_is_maximized(window);
  facts.decorated = gtk_window_get_decorated(window);
  facts.resizable = gtk_window_get_resizable(window);
  // GTK 3 windows have no property for these two, so the settings are the source. toggleMaximize()
  // goes by the same maximizable setting.
  facts.maximizable = settings.maximizable;
  facts.minimizable = settings.minimizable;
  facts.closable = gtk_window_get_deletable(window);
  facts.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  facts.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  facts.theme = currentTheme();
  return facts;
}

std::vector<WebviewFacts> GtkBackend::webviews() const {
  std::vector<WebviewFacts> all;
  for (const std::string& label : windowLabels()) {
    // The label comes from the same hosts_ a moment earlier, and the loop relies on it being
    // found: the pointer is used without a test.
    WindowHost* host = hosts_.find(label);
    if (!host->view()) continue;
    GtkWidget* view = GTK_WIDGET(host->view());
    const int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    // Before the first layout GTK reports a 1x1 allocation at -1,-1; the view fills its window.
    if (!gtk_widget_get_realized(view)) {
      allocation.x = allocation.y = 0;
      // These are logical figures too, so they go through the scaling below: 800x600 at scale 2 is
      // reported as 1600x1200.
      gtk_window_get_size(host->window(), &allocation.width, &allocation.height);
    }
    // A view goes by its window's label, which is also how emit() finds it, so the same string
    // fills both fields.
    all.push_back(
        {label,
         label,
         {physical(allocation.x, scale), physical(allocation.y, scale)},
         {physicalSize(allocation.width, scale), physicalSize(allocation.height, scale)}});
  }
  return all;
}

std::vector<MonitorFacts> GtkBackend::monitors() const {
  std::vector<MonitorFacts> all;
  GdkDisplay* display = gdk_display_get_default();
  // No display gives an empty list, not an error.
  if (!display) return all;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) all.push_back(monitorFacts(gdk_display_get_monitor(display, i)));
  return all;
}

Expected<PhysicalPosition> GtkBackend::cursorPosition() const {
  GdkDisplay* display = gdk_display_get_default();
  // Each link in the chain may be null, and a null is passed down to the one check on the pointer.
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Error{"no pointer device"};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The scale is that of the monitor under the pointer: logical 100,50 on a monitor with scale 2
  // becomes 200,100. With no monitor found the figures pass unscaled.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PhysicalPosition{physical(x, scale), physical(y, scale)};
}

}  // namespace trellis::gtk
