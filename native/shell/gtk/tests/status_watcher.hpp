// A stand-in for the desktop's status-notifier watcher on the test's private session bus. The
// tray library registers its items with whoever owns the watcher's well-known name; this one
// owns it on a bus connection of its own, records each registration, and reads an item's
// properties over the bus the way a tray host would.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "bus_service.hpp"
#include "session.hpp"

namespace trellis::gtk::test {

class StatusWatcher {
 public:
  struct Item {
    std::string sender;  // the registering connection's unique bus name
    std::string path;    // the item's object path
  };

  // Owns org.kde.StatusNotifierWatcher; false from ready() until the bus has granted the name.
  StatusWatcher();
  StatusWatcher(const StatusWatcher&) = delete;
  StatusWatcher& operator=(const StatusWatcher&) = delete;

  bool ready() const { return bus_.owned(); }
  const std::vector<Item>& items() const { return items_; }

  // Reads property `name` of org.kde.StatusNotifierItem of `item` through the bus, spinning the
  // session's loop until the answer comes; the error text when the item does not answer.
  Expected<GVariantPtr> property(Session& session, const Item& item, const char* name);
  // Calls `method` of org.kde.StatusNotifierItem on `item` as a tray host would for a click or
  // a scroll on the icon; the error text when the item does not answer.
  Expected<void> call(Session& session, const Item& item, const char* method, GVariant* args);

 private:
  static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self);
  static GVariant* onGet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* property, GError**, gpointer self);

  static const GDBusInterfaceVTable kVtable;

  std::vector<Item> items_;
  BusService bus_;
};

}  // namespace trellis::gtk::test
