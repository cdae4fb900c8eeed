// The widgets of a shell window, found through GTK itself: every window the backend opens is a
// toplevel whose role is its label, holding its one web view and, when it has one, its menu bar.
// For tests and benchmarks that drive real pages; the backend's own interface has no such hooks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace trellis::gtk::test {

// The open window labelled `label`, or null.
GtkWindow* findWindow(std::string_view label);
// Its web view, or null (no such window, or its view is not in it yet).
WebKitWebView* findWebView(std::string_view label);
// Its menu bar, or null.
GtkMenuBar* findMenuBar(std::string_view label);
// The popup menu open over its web view (only one is at a time), or null.
GtkMenu* findPopup(std::string_view label);

}  // namespace trellis::gtk::test
