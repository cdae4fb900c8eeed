// Turns a window's settings into GTK and WebKitGTK calls. window_setup.cpp is the one place that
// names every field of WindowSettings and says what it does on Linux, or why it means nothing here.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "trellis/settings.hpp"

namespace trellis::gtk {

struct WindowParts {
  GtkWindow* window;
  WebKitWebView* view;
  GtkWindow* parent;  // the window named by `parent`, or null
  const Image& icon;
};

// Engine settings; must run before the view exists.
void applyWebSettings(const WindowSettings& settings, WebKitSettings* webSettings);

// Everything else, before the window is shown. Fields that other code applies (the data folder,
// the address, the label) are named here with where they take effect.
void applyWindowSettings(const WindowSettings& settings, const WindowParts& parts);

}  // namespace trellis::gtk
