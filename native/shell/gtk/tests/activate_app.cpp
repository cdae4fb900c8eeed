// Activates a running application the way any other process on the session bus can, with a
// startup id of a given length in its platform data:
//   activate-app <app-id> <startup-id-bytes>
// Exits 0 once the application has answered, 1 with the bus's error otherwise.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: activate-app <app-id> <startup-id-bytes>\n");
    return 2;
  }
  const std::string id = argv[1];
  std::string path = "/" + id;
  for (char& c : path) c = c == '.' ? '/' : c == '-' ? '_' : c;
  const std::string startupId(std::strtoul(argv[2], nullptr, 10), 'x');

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GVariant* reply = nullptr;
  if (bus) {
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    for (const char* key : {"desktop-startup-id", "activation-token"}) {
      g_variant_builder_add(&platform, "{sv}", key, g_variant_new_string(startupId.c_str()));
    }
    reply =
        g_dbus_connection_call_sync(bus, id.c_str(), path.c_str(), "org.freedesktop.Application",
                                    "Activate", g_variant_new("(a{sv})", &platform), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  }
  if (!reply) {
    std::fprintf(stderr, "activate-app: %s\n", error->message);
    return 1;
  }
  g_variant_unref(reply);
  g_object_unref(bus);
  return 0;
}
