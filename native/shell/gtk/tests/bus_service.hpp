// A stand-in for a desktop service on the test's private session bus: a connection of its own
// (so the program's calls reach it through the bus daemon, as they would reach the desktop's),
// one interface registered from introspection XML at an object path, and a well-known name
// owned for it.
#pragma once

#include <gio/gio.h>

#include "gobject_ptr.hpp"

namespace trellis::gtk::test {

class BusService {
 public:
  // `xml` holds one interface; `vtable` must outlive the service and is called with `self`.
  // Throws when there is no session bus or the interface cannot be registered.
  BusService(const char* xml, const char* path, const char* name,
             const GDBusInterfaceVTable& vtable, void* self);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // False until the bus has granted the name.
  bool owned() const { return owned_; }
  GDBusConnection* connection() const { return connection_.get(); }

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint registration_ = 0;
  guint ownership_ = 0;
  bool owned_ = false;
};

}  // namespace trellis::gtk::test
