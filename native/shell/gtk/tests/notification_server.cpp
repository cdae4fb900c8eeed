#include "notification_server.hpp"

#include <memory>
#include <stdexcept>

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

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

}  // namespace

NotificationServer::NotificationServer() {
  GErrorOut error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) throw std::runtime_error(std::string("no session bus: ") + error.message());
  connection_ = adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection_) throw std::runtime_error(std::string("no bus connection: ") + error.message());
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
      g_dbus_node_info_new_for_xml(kXml, error.out()));
  if (!node) throw std::runtime_error(error.message());
  static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection_.get(), kPath, node->interfaces[0],
                                                    &vtable, this, nullptr, error.out());
  if (!registration_) throw std::runtime_error(error.message());
  ownership_ = g_bus_own_name_on_connection(
      connection_.get(), kInterface, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<NotificationServer*>(self)->owned_ = true;
      },
      nullptr, this, nullptr);
}

NotificationServer::~NotificationServer() {
  g_bus_unown_name(ownership_);
  g_dbus_connection_unregister_object(connection_.get(), registration_);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

void NotificationServer::invoke(std::uint32_t id, const std::string& key) {
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, "ActionInvoked",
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
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    Shown shown{
        static_cast<std::uint32_t>(server.shown_.size() + 1), sender, app, summary, body, {}};
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) shown.actions.emplace_back(action);
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    server.shown_.push_back(shown);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* capabilities[] = {"actions", "body", nullptr};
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
