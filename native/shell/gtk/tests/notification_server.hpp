// A stand-in for the desktop's notification service on the test's private session bus: owns
// org.freedesktop.Notifications on a connection of its own, records what it is asked to show,
// and can click a notification's action the way the desktop would.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace trellis::gtk::test {

class NotificationServer {
 public:
  struct Shown {
    std::uint32_t id;
    std::string sender;  // the unique bus name that asked
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, ...
  };

  // False from ready() until the bus has granted the name.
  NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  bool ready() const { return bus_.owned(); }
  const std::vector<Shown>& shown() const { return shown_; }
  // Emits ActionInvoked for `id` with `key`, as the desktop does when the user chooses it.
  void invoke(std::uint32_t id, const std::string& key);

 private:
  static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self);

  static const GDBusInterfaceVTable kVtable;

  std::vector<Shown> shown_;
  BusService bus_;
};

}  // namespace trellis::gtk::test
