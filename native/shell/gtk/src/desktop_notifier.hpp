// Desktop notifications through the session's org.freedesktop.Notifications service, with the
// user's clicks on them handed back to whoever sent them.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"

namespace trellis::gtk {

class DesktopNotifier {
 public:
  // The key of the action a click on the notification's body invokes.
  static constexpr std::string_view kDefaultAction = "default";

  struct Notification {
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;  // key, label
    // The user chose the action with this key; called at most once per action choice.
    std::function<void(std::string_view key)> onAction;
  };

  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Sends it without waiting; without a session bus or notification service it is dropped (the
  // desktop has nowhere to show it).
  void show(Notification notification);

 private:
  bool connect();
  static void onShown(GObject* bus, GAsyncResult* result, gpointer data);
  static void onSignal(GDBusConnection*, const char* sender, const char* path,
                       const char* interface, const char* signal, GVariant* parameters,
                       gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  unsigned actionSubscription_ = 0;
  unsigned closedSubscription_ = 0;
  std::map<std::uint32_t, std::function<void(std::string_view)>> waiting_;  // by notification id
};

}  // namespace trellis::gtk
