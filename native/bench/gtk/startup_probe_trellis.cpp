// The shell as the program assembles it, its window on the fixture's local page.
#include "probe_common.hpp"
#include "run_application.hpp"
#include "trellis/gtk/gtk_backend.hpp"
#include "vireon/context.hpp"

namespace trellis::gtk::test {
const AssetTable& fixtureAssets();
}

int main() {
  using namespace trellis;
  Expected<AppContext> context = vireon::buildAppContext(gtk::test::fixtureAssets());
  if (!context) return 1;
  context->settings.windows.at(0).url = {WebviewUrl::App{"index.html"}};
  auto backend = gtk::GtkBackend::create(gtk::desktopOpener());
  if (!backend) return 1;
  gtk::GtkBackend* shell = backend->get();
  Expected<App> app = vireon::productBuilder().build(std::move(*context), std::move(*backend));
  if (!app) return 1;
  // The view appears when the loop starts; watch its first load from then on.
  g_idle_add(
      [](gpointer data) -> gboolean {
        WebKitWebView* view = static_cast<gtk::GtkBackend*>(data)->webView("main");
        if (!view) return G_SOURCE_CONTINUE;
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                           if (event == WEBKIT_LOAD_FINISHED) {
                             trellis::gtk::bench::reportLoadedAndExit();
                           }
                         }),
                         nullptr);
        return G_SOURCE_REMOVE;
      },
      shell);
  return app->exec();
}
