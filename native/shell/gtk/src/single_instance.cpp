#include "trellis/gtk/single_instance.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

#include "gobject_ptr.hpp"

namespace trellis::gtk {
namespace {

// Startup-notification ids and activation tokens are short printable ASCII (a host, a process,
// a time stamp). A bus peer can send anything in their place, and the toolkit hands them to the
// display as they are: a long one makes the X server refuse the request, which ends the program.
constexpr std::size_t kMaxStartupIdBytes = 256;

bool plausibleStartupId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxStartupIdBytes &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// What of a launch's platform data may reach the toolkit: the startup id only, and only when it
// is plausible. GTK 3 reads the X11 key on both display kinds, so a Wayland launch's activation
// token goes under it when there is no startup id.
GVariant* checkedPlatformData(GVariant* platform) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const char* key : {"desktop-startup-id", "activation-token"}) {
    const char* id = nullptr;
    if (g_variant_lookup(platform, key, "&s", &id) && plausibleStartupId(id)) {
      g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
      break;
    }
  }
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

GApplicationClass* toolkitClass = nullptr;

void beforeEmit(GApplication* app, GVariant* platform) {
  const GVariantPtr checked(checkedPlatformData(platform));
  toolkitClass->before_emit(app, checked.get());
}

void afterEmit(GApplication* app, GVariant* platform) {
  const GVariantPtr checked(checkedPlatformData(platform));
  toolkitClass->after_emit(app, checked.get());
}

// The launching side: GTK 3 passes on the X11 startup id only; a Wayland launch's token too.
void addPlatformData(GApplication* app, GVariantBuilder* builder) {
  toolkitClass->add_platform_data(app, builder);
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (token && plausibleStartupId(token)) {
    g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
  }
}

// The toolkit's application object with every launch's platform data checked before the toolkit
// reads it.
GType checkedApplicationType() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_APPLICATION, "TrellisGtkApplication", sizeof(GtkApplicationClass),
      [](gpointer klass, gpointer) {
        toolkitClass = G_APPLICATION_CLASS(g_type_class_peek_parent(klass));
        GApplicationClass* app = G_APPLICATION_CLASS(klass);
        app->before_emit = beforeEmit;
        app->after_emit = afterEmit;
        app->add_platform_data = addPlatformData;
      },
      sizeof(GtkApplication), nullptr, GTypeFlags{});
  return type;
}

struct ListFree {
  void operator()(GList* list) const { g_list_free(list); }
};

// The toolkit has already given the display the launch's startup id, which is what lets the
// window take the focus under a focus-stealing-prevention policy.
void bringForward(const std::string& role) {
  const std::unique_ptr<GList, ListFree> windows(gtk_window_list_toplevels());
  for (GList* item = windows.get(); item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* windowRole = gtk_window_get_role(window);
    if (!windowRole || role != windowRole) continue;
    gtk_window_deiconify(window);
    gtk_window_present(window);
  }
}

}  // namespace

struct SingleInstance::Claim {
  GObjectPtr<GApplication> app;
  std::string window;
};

SingleInstance::SingleInstance(std::unique_ptr<Claim> claim, bool handedOver)
    : claim_(std::move(claim)), handedOver_(handedOver) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Expected<SingleInstance> SingleInstance::claim(std::string_view appId, std::string_view displayName,
                                               std::string window) {
  const std::string id(appId);
  g_set_prgname(id.c_str());
  g_set_application_name(std::string(displayName).c_str());
  // GTK derives the class from the program name when it opens the display ("Io.vireon.app"),
  // so the identifier is put back as the class right after.
  g_signal_connect_data(
      gdk_display_manager_get(), "display-opened",
      G_CALLBACK(+[](GdkDisplayManager*, GdkDisplay*, gpointer name) {
        gdk_set_program_class(static_cast<const char*>(name));
      }),
      g_strdup(id.c_str()), [](gpointer name, GClosure*) { g_free(name); }, GConnectFlags{});
  // Opened here rather than by the application object, which ends the process without a word
  // of ours when there is no display.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};

  auto claim = std::make_unique<Claim>();
  claim->app =
      adopt(G_APPLICATION(g_object_new(checkedApplicationType(), "application-id", id.c_str(),
                                       "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr)));
  claim->window = std::move(window);
  // Connected before registering: an activation can arrive the moment the name is ours.
  g_signal_connect(claim->app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     bringForward(static_cast<Claim*>(self)->window);
                   }),
                   claim.get());
  GErrorOut error;
  if (!g_application_register(claim->app.get(), nullptr, error.out())) {
    return Error{"cannot register " + id + " on the session bus: " + error.message()};
  }
  if (!g_application_get_is_remote(claim->app.get()))
    return SingleInstance(std::move(claim), false);

  // With no arguments a remote instance's run activates the primary one, sends the request off
  // and lets go of the bus.
  g_application_run(claim->app.get(), 0, nullptr);
  return SingleInstance(nullptr, true);
}

}  // namespace trellis::gtk
