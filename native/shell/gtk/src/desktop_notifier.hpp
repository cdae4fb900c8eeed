// Desktop notifications through the session's org.freedesktop.Notifications service, with the
// user's clicks on them handed back to whoever sent them. Written against the service itself
// rather than through the application object's notifications, because GLib 2.74 loses a
// replacement or a withdrawal made before the service has answered the previous request for the
// same notification: three quick sends of one id became three notifications, and a withdrawal
// right after a send closed nothing.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "trellis/live/notification_limiter.hpp"

namespace trellis::gtk {

class DesktopNotifier {
 public:
  // The key of the action a click on the notification's body invokes.
  static constexpr std::string_view kDefaultAction = "default";
  // Longer texts are cut: a notification is a glance, and a page chooses them.
  static constexpr std::size_t kMaxSummaryBytes = 256;
  static constexpr std::size_t kMaxBodyBytes = 2048;

  struct Notification {
    std::string appName;
    std::string summary;  // plain text, as is the body: markup in either is shown as written
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;  // key, label
    // The user chose the action with this key; called at most once per action choice.
    std::function<void(std::string_view key)> onAction;
    // A page's notifications name its origin, which may show only so many (NotificationLimiter);
    // the program's own leave it empty.
    std::string origin{};
    // One with the same origin and tag replaces the one shown before it.
    std::string tag{};
  };

  // One show(), for withdraw().
  struct Shown {
    std::string slot;
    std::uint64_t serial = 0;
  };

  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Sends it without waiting. Nothing when its origin has shown too many lately, or without a
  // session bus (the desktop has nowhere to show it).
  std::optional<Shown> show(Notification notification);
  // Takes it off the desktop, unless a later one with its tag has replaced it.
  void withdraw(const Shown& shown);

 private:
  // What the desktop shows for one tag (or one untagged notification).
  struct Slot {
    std::uint32_t id = 0;              // the service's, once it has answered
    std::uint64_t serial = 0;          // of the show() now in it
    bool asking = false;               // a Notify is on its way: its answer carries the id
    std::optional<Notification> next;  // shown meanwhile, sent with the id once it comes
    bool closeWhenAnswered = false;
    std::function<void(std::string_view)> onAction;
  };
  // Slots remembered at once: the oldest idle one is forgotten (not closed) beyond them.
  static constexpr std::size_t kMaxSlots = 64;

  bool connect();
  void askCapabilities();
  void send(const std::string& key, Slot& slot, const Notification& notification);
  void close(std::uint32_t id);
  void makeRoom();
  static void onCapabilities(GObject* bus, GAsyncResult* result, gpointer data);
  static void onShown(GObject* bus, GAsyncResult* result, gpointer data);
  static void onSignal(GDBusConnection*, const char* sender, const char* path,
                       const char* interface, const char* signal, GVariant* parameters,
                       gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  unsigned actionSubscription_ = 0;
  unsigned closedSubscription_ = 0;
  // Whether the service reads markup in the body; until it has said, texts are escaped.
  std::optional<bool> markup_;
  bool askingCapabilities_ = false;
  NotificationLimiter limiter_;
  std::map<std::string, Slot> slots_;
  std::map<std::uint32_t, std::string> byId_;  // the service's id: its slot
  std::uint64_t serial_ = 0;
};

}  // namespace trellis::gtk
