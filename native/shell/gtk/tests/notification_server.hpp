// A stand-in for the desktop's notification service on the test's private session bus: owns
// org.freedesktop.Notifications on a connection of its own, records what it is asked to show,
// keeps track of which notifications are on the screen (a request that names one of them
// replaces it, a close request takes it away), and can click a notification's action the way
// the desktop would. Like the desktops' own services, it reads markup in a body.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace trellis::gtk::test {

class NotificationServer {
 public:
  struct Shown {
    std::uint32_t id;
    std::uint32_t replaces;  // as asked: 0 for a new one
    std::string sender;      // the unique bus name that asked
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, ...
    std::string desktopEntry;          // the hint, or empty
  };

  // False from ready() until the bus has granted the name.
  NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  bool ready() const { return bus_.owned(); }
  const std::vector<Shown>& shown() const { return shown_; }
  // The ids of the notifications on the screen now.
  const std::set<std::uint32_t>& onScreen() const { return onScreen_; }
  // Emits ActionInvoked for `id` with `key`, as the desktop does when the user chooses it.
  void invoke(std::uint32_t id, const std::string& key);

 private:
  static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self);

  static const GDBusInterfaceVTable kVtable;

  std::vector<Shown> shown_;
  std::set<std::uint32_t> onScreen_;
  std::uint32_t lastId_ = 0;
  BusService bus_;
};

}  // namespace trellis::gtk::test
