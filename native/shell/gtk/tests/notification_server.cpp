/*
 * Plays a desktop's notification service: bus calls arrive in onCall, which answers them and
 * records what was asked for a test to read back. Each Notify adds an entry to shown_, so that
 * list is a history, while onScreen_ holds only the ids not yet closed. Signals go the other way,
 * from invoke and from a successful close, over the connection bus_ holds.
 */
#include "notification_server.hpp"

namespace trellis::gtk::test {
namespace {

constexpr const char* kXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

// Both property slots are null because kXml declares no properties.
const GDBusInterfaceVTable NotificationServer::kVtable = {onCall, nullptr, nullptr, {}};

// `this` comes back as self in onCall. bus_ is the last member, so the records exist before it is
// set up and are destroyed after it.
NotificationServer::NotificationServer() : bus_(kXml, kPath, kInterface, kVtable, this) {}

// The null destination broadcasts the signal. The id is not checked against onScreen_, and a click
// does not take the notification away.
void NotificationServer::invoke(std::uint32_t id, const std::string& key) {
  g_dbus_connection_emit_signal(bus_.connection(), nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", id, key.c_str()), nullptr);
}

void NotificationServer::onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
  auto& server = *static_cast<NotificationServer*>(self);
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    // The & formats borrow their strings from parameters, and Shown then copies them; the two
    // iterators are allocated and must be freed here.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    // An id is reused only while it is on the screen. On a fresh server, Notify with 0 gives 1,
    // replacing 1 gives 1 again, and once 1 is closed, replacing 1 gives 2.
    const std::uint32_t id = server.onScreen_.contains(replaces) ? replaces : ++server.lastId_;
    server.onScreen_.insert(id);
    Shown shown{id, replaces, sender, app, summary, body, {}, {}};
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) shown.actions.emplace_back(action);
    g_variant_iter_free(actions);
    const gchar* hint = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(hints, "{&sv}", &hint, &value)) {
      if (g_strcmp0(hint, "desktop-entry") == 0 &&
          g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        shown.desktopEntry = g_variant_get_string(value, nullptr);
      }
      // g_variant_iter_next hands out a new reference to value each time, whether or not the hint
      // is used.
      g_variant_unref(value);
    }
    g_variant_iter_free(hints);
    server.shown_.push_back(shown);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
  } else if (g_strcmp0(method, "CloseNotification") == 0) {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    // erase returns 0 for an unknown or already closed id; then no signal goes out, but the call
    // still succeeds.
    if (server.onScreen_.erase(id)) {
      constexpr guint32 kClosedByCall = 3;
      g_dbus_connection_emit_signal(server.bus_.connection(), nullptr, kPath, kInterface,
                                    "NotificationClosed", g_variant_new("(uu)", id, kClosedByCall),
                                    nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* capabilities[] = {"actions", "body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(^as)", const_cast<gchar**>(capabilities)));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "test", "trellis", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace trellis::gtk::test
