/*
 * Plays both the watcher that tray items register with and the host that talks to them. onCall
 * records each registration in items_ as a bus name and object path; a test picks an item from
 * there and passes it to property or call, which send a D-Bus call through ask. Items answer on
 * the session's loop, so ask turns that loop until the reply is in.
 */
#include "status_watcher.hpp"


namespace trellis::gtk::test {
namespace {

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

}  // namespace

// The setter slot is null because the declared properties are all read-only.
const GDBusInterfaceVTable StatusWatcher::kVtable = {onCall, onGet, nullptr, {}};

StatusWatcher::StatusWatcher()
    : bus_(kWatcherXml, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kVtable, this) {}

void StatusWatcher::onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self) {
  auto& watcher = *static_cast<StatusWatcher*>(self);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // Items register by object path (on the caller's connection) or by a bus name of their own.
    if (service[0] == '/') {
      // Nothing looks for duplicates: an item that registers twice is listed twice.
      watcher.items_.push_back({sender, service});
    } else {
      // A name alone carries no path, so the conventional one is filled in. sender then holds the
      // name the item gave, not the caller's unique name.
      watcher.items_.push_back({service, "/StatusNotifierItem"});
    }
  }
  // Host registrations also end here, answered without being recorded.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusWatcher::onGet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer self) {
  auto& watcher = *static_cast<StatusWatcher*>(self);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
    return g_variant_new_boolean(TRUE);
  }
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // Reached for RegisteredStatusNotifierItems, the remaining declared property. Each entry joins
  // name and path: ":1.5" and "/StatusNotifierItem" give ":1.5/StatusNotifierItem". With no items,
  // the stated type still yields a valid empty array.
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("as"));
  for (const Item& item : watcher.items_) {
    g_variant_builder_add(&paths, "s", (item.sender + item.path).c_str());
  }
  return g_variant_builder_end(&paths);
}

namespace {

struct Answer {
  bool done = false;
  GVariantPtr value;
  std::string error;
};

// Asked asynchronously: the item answers from the same loop the test spins.
Answer ask(Session& session, GDBusConnection* connection, const StatusWatcher::Item& item,
           const char* interface, const char* method, GVariant* args) {
  Answer answer;
  g_dbus_connection_call(
      connection, item.sender.c_str(), item.path.c_str(), interface, method, args, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Answer*>(data);
        GErrorOut error;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
        // Set on failure too, so that an error ends the wait below.
        out.done = true;
        if (!reply) {
          out.error = error.message();
          return;
        }
        out.value = GVariantPtr(reply);
      },
      &answer);
  // Longer than the call's own 5000 ms limit, so a silent item normally ends in a D-Bus timeout
  // error, with "no answer" as the last resort.
  session.waitUntil([&] { return answer.done; }, 10s);
  if (!answer.done) answer.error = "no answer";
  return answer;
}

}  // namespace

Expected<GVariantPtr> StatusWatcher::property(Session& session, const Item& item,
                                              const char* name) {
  Answer answer = ask(session, bus_.connection(), item, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (!answer.value) return Error{answer.error};
  GVariant* inner = nullptr;
  // Get replies with the value boxed in a variant. Unboxing gives a new reference, so the result
  // outlives answer.
  g_variant_get(answer.value.get(), "(v)", &inner);
  return GVariantPtr(inner);
}

Expected<void> StatusWatcher::call(Session& session, const Item& item, const char* method,
                                   GVariant* args) {
  Answer answer = ask(session, bus_.connection(), item, "org.kde.StatusNotifierItem", method, args);
  // A method without results still replies with an empty tuple, which is not null, so a null value
  // means the call failed.
  if (!answer.value) return Error{answer.error};
  return {};
}

}  // namespace trellis::gtk::test
