// Owning handles for the C objects of GLib, GTK and WebKitGTK. Every object the backend keeps
// sits in one of these, so no path through the code can leak or double-free a reference.
#pragma once

#include <glib-object.h>
#include <gtk/gtk.h>

#include <memory>

namespace trellis::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A strong reference to a GObject of type T.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of our own to an object we were only lent ("transfer none").
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct WidgetDestroy {
  void operator()(gpointer widget) const {
    gtk_widget_destroy(GTK_WIDGET(widget));
    g_object_unref(widget);
  }
};
// A widget no container owns (a popup or tray menu): our reference, and destroyed when let go.
template <class T>
using OwnedWidget = std::unique_ptr<T, WidgetDestroy>;

// Takes a new, floating widget into an OwnedWidget.
template <class T>
OwnedWidget<T> own(T* widget) {
  return OwnedWidget<T>(static_cast<T*>(g_object_ref_sink(widget)));
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
// A string GLib allocated for us.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Receives a GError out-parameter and owns it afterwards: `GErrorOut err; f(..., err.out());`
class GErrorOut {
 public:
  GError** out() { return &raw_; }
  ~GErrorOut() {
    if (raw_) g_error_free(raw_);
  }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }

  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace trellis::gtk
