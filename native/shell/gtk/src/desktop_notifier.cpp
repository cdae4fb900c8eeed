#include "desktop_notifier.hpp"

#include <memory>

namespace trellis::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// What a pending Notify call needs once the service answers with the notification's id.
struct PendingShow {
  DesktopNotifier* notifier;
  std::function<void(std::string_view)> onAction;
};

}  // namespace

DesktopNotifier::DesktopNotifier() : cancellable_(adopt(g_cancellable_new())) {}

DesktopNotifier::~DesktopNotifier() {
  g_cancellable_cancel(cancellable_.get());
  if (bus_) {
    if (actionSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), actionSubscription_);
    if (closedSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), closedSubscription_);
  }
}

bool DesktopNotifier::connect() {
  if (bus_) return true;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bus_ = adopt(bus);
  // Only the service's own signals count: the bus daemon matches the well-known name against
  // the sender's unique name, so no other client can click a notification for the user.
  actionSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onSignal, this, nullptr);
  closedSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  return true;
}

void DesktopNotifier::show(Notification notification) {
  if (!connect()) return;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& [key, label] : notification.actions) {
    g_variant_builder_add(&actions, "s", key.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", notification.appName.c_str(), 0u, "",
                    notification.summary.c_str(), notification.body.c_str(), &actions, &hints, -1);
  auto* pending = new PendingShow{this, std::move(notification.onAction)};
  g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         onShown, pending);
}

void DesktopNotifier::onShown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
  GErrorOut error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // Cancelled means the notifier is gone; any other error means nothing was shown.
  if (!reply) return;
  std::uint32_t id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  if (pending->onAction) pending->notifier->waiting_[id] = std::move(pending->onAction);
}

void DesktopNotifier::onSignal(GDBusConnection*, const char*, const char*, const char*,
                               const char* signal, GVariant* parameters, gpointer self) {
  auto& notifier = *static_cast<DesktopNotifier*>(self);
  std::uint32_t id = 0;
  if (std::string_view(signal) == "ActionInvoked" &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    const auto found = notifier.waiting_.find(id);
    if (found == notifier.waiting_.end()) return;
    // Copied: the handler may show another notification, which can change the map.
    const auto onAction = found->second;
    onAction(key);
  } else if (std::string_view(signal) == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    notifier.waiting_.erase(id);
  }
}

}  // namespace trellis::gtk
