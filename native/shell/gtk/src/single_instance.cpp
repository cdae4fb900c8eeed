#include "trellis/gtk/single_instance.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "gobject_ptr.hpp"

namespace trellis::gtk {
namespace {

// The part of the interface that GLib's own applications answer and desktops call on a
// D-Bus-activatable application; a later launch needs only Activate.
constexpr char kApplicationInterface[] = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// The bus daemon's RequestName flag and answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// The hand-over waits this long for the running instance, which answers from its main loop.
constexpr gint kActivateTimeoutMs = 5000;

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

struct ListFree {
  void operator()(GList* list) const { g_list_free(list); }
};

// "/io/vireon/app" for "io.vireon.app": the object path GLib derives from an identifier.
std::string objectPathOf(std::string_view appId) {
  std::string path = "/";
  for (const char c : appId) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

// What the launching environment handed this process for passing the focus on.
GVariant* platformData() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) {
    g_variant_builder_add(&builder, "{sv}", "activation-token", g_variant_new_string(token));
  }
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) {
    g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
  }
  return g_variant_builder_end(&builder);
}

void bringForward(const std::string& role, GVariant* platform) {
  const std::unique_ptr<GList, ListFree> windows(gtk_window_list_toplevels());
  for (GList* item = windows.get(); item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* windowRole = gtk_window_get_role(window);
    if (!windowRole || role != windowRole) continue;
    gtk_window_deiconify(window);
    // The launch's own token or startup id is what lets the window take the focus under a
    // focus-stealing-prevention policy; GTK also ends the launch's startup notification with it.
    const gchar* token = nullptr;
    if (g_variant_lookup(platform, "activation-token", "&s", &token) ||
        g_variant_lookup(platform, "desktop-startup-id", "&s", &token)) {
      gtk_window_set_startup_id(window, token);
    }
    gtk_window_present(window);
  }
}

}  // namespace

struct SingleInstance::Claim {
  GObjectPtr<GDBusConnection> bus;
  guint registration = 0;
  std::string window;

  ~Claim() {
    if (registration) g_dbus_connection_unregister_object(bus.get(), registration);
  }

  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self) {
    if (g_strcmp0(method, "Activate") == 0) {
      GVariant* platform = nullptr;
      g_variant_get(parameters, "(@a{sv})", &platform);
      const GVariantPtr owned(platform);
      bringForward(static_cast<Claim*>(self)->window, platform);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
};

SingleInstance::SingleInstance(std::unique_ptr<Claim> claim, bool handedOver)
    : claim_(std::move(claim)), handedOver_(handedOver) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Expected<SingleInstance> SingleInstance::claim(std::string_view appId, std::string window) {
  const std::string id(appId);
  g_set_prgname(id.c_str());
  // GTK derives the class from the program name when it opens the display ("Io.vireon.app"),
  // so the identifier is put back as the class right after; windows are made later.
  g_signal_connect_data(
      gdk_display_manager_get(), "display-opened",
      G_CALLBACK(+[](GdkDisplayManager*, GdkDisplay*, gpointer name) {
        gdk_set_program_class(static_cast<const char*>(name));
      }),
      g_strdup(id.c_str()), [](gpointer name, GClosure*) { g_free(name); }, GConnectFlags{});

  auto claim = std::make_unique<Claim>();
  claim->window = std::move(window);
  GErrorOut connectError;
  claim->bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, connectError.out()));
  if (!claim->bus) return SingleInstance(nullptr, false);

  // Answering before owning the name: the first call can arrive the moment it is ours.
  const std::string path = objectPathOf(appId);
  const std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
      g_dbus_node_info_new_for_xml(kApplicationInterface, nullptr));
  static const GDBusInterfaceVTable vtable{&Claim::onMethodCall, nullptr, nullptr, {}};
  GErrorOut registerError;
  claim->registration =
      g_dbus_connection_register_object(claim->bus.get(), path.c_str(), node->interfaces[0],
                                        &vtable, claim.get(), nullptr, registerError.out());
  if (!claim->registration) {
    return Error{std::string("cannot answer on the session bus: ") + registerError.message()};
  }

  GErrorOut requestError;
  const GVariantPtr request(g_dbus_connection_call_sync(
      claim->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", id.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, requestError.out()));
  if (!request) {
    return Error{"cannot claim " + id + " on the session bus: " + requestError.message()};
  }
  guint32 answer = 0;
  g_variant_get(request.get(), "(u)", &answer);
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    return SingleInstance(std::move(claim), false);
  }

  GErrorOut activateError;
  const GVariantPtr activated(g_dbus_connection_call_sync(
      claim->bus.get(), id.c_str(), path.c_str(), "org.freedesktop.Application", "Activate",
      g_variant_new("(@a{sv})", platformData()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kActivateTimeoutMs, nullptr, activateError.out()));
  if (!activated) {
    return Error{"another instance of " + id +
                 " runs but did not answer: " + activateError.message()};
  }
  return SingleInstance(nullptr, true);
}

}  // namespace trellis::gtk
