/*
 * Connects to the session bus, exports the interface and then requests the name. Connection,
 * parsing and registration failures throw from the constructor, while the bus's answer on the name
 * arrives later through the main loop and sets the flag behind owned().
 */
#include "bus_service.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace trellis::gtk::test {
namespace {

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

}  // namespace

BusService::BusService(const char* xml, const char* path, const char* name,
                       const GDBusInterfaceVTable& vtable, void* self) {
  GErrorOut error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) throw std::runtime_error(std::string("no session bus: ") + error.message());
  // Opening the address directly gives this object a private connection, where g_bus_get_sync
  // would return the one shared across the process.
  connection_ = adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection_) throw std::runtime_error(std::string("no bus connection: ") + error.message());
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
      g_dbus_node_info_new_for_xml(xml, error.out()));
  if (!node) throw std::runtime_error(error.message());
  registration_ = g_dbus_connection_register_object(connection_.get(), path, node->interfaces[0],
                                                    &vtable, self, nullptr, error.out());
  if (!registration_) throw std::runtime_error(error.message());
  // Requested only after registration, so a caller that sees the name already finds the object
  // behind it.
  ownership_ = g_bus_own_name_on_connection(
      connection_.get(), name, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer service) {
        static_cast<BusService*>(service)->owned_ = true;
      },
      nullptr, this, nullptr);
}

// Teardown runs in reverse, because releasing the name and the object needs the connection still
// open.
BusService::~BusService() {
  g_bus_unown_name(ownership_);
  g_dbus_connection_unregister_object(connection_.get(), registration_);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

}  // namespace trellis::gtk::test
