// The shell as the program assembles it (its context, policy, command registry and page scripts),
// its window on the fixture's local page. With `--round-trips`, that page calls `greet` through
// the page API; with `--round-trips --remote`, the same call comes from a page on the dashboard's
// origin, which the policy refuses.
#include <cstring>

#include "probe_common.hpp"
#include "run_application.hpp"
#include "trellis/gtk/backend.hpp"
#include "trellis/gtk/system_opener.hpp"
#include "vireon/context.hpp"
#include "widgets.hpp"

namespace trellis::gtk::test {
const AssetTable& fixtureAssets();
}

namespace {

using namespace trellis;

constexpr const char* kGreet = "() => window.__TRELLIS__.core.invoke('greet', { name: 'Ada' })";
// A refusal is the expected answer; a greeting would mean the policy let a remote page through,
// and the thrown error makes the probe fail rather than report a figure.
constexpr const char* kRefusedGreet =
    "() => window.__TRELLIS__.core.invoke('greet', { name: 'Ada' }).then("
    "() => { throw new Error('a remote page was answered'); }, () => {})";

enum class Mode { Startup, LocalRoundTrips, RemoteRoundTrips };

Mode gMode = Mode::Startup;

void onFirstLoad(WebKitWebView* view) {
  switch (gMode) {
    case Mode::Startup:
      gtk::bench::reportLoadedAndExit();
    case Mode::LocalRoundTrips:
      gtk::bench::reportRoundTripsAndExit(view, kGreet);
      return;
    case Mode::RemoteRoundTrips:
      // The page's content comes from memory; only its address makes it the dashboard's.
      gtk::bench::whenLoaded(view, [](WebKitWebView* remote) {
        gtk::bench::reportRoundTripsAndExit(remote, kRefusedGreet);
      });
      webkit_web_view_load_html(view, "<!doctype html><title>remote</title>",
                                "https://vireon.io/dashboard");
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (gtk::bench::wantsRoundTrips(argc, argv)) {
    gMode = argc > 2 && std::strcmp(argv[2], "--remote") == 0 ? Mode::RemoteRoundTrips
                                                              : Mode::LocalRoundTrips;
  }
  Expected<AppContext> context = vireon::buildAppContext(gtk::test::fixtureAssets());
  if (!context) return 1;
  context->settings.windows.at(0).url = {WebviewUrl::App{"index.html"}};
  auto backend = gtk::makeBackend(gtk::makeSystemOpener());
  if (!backend) return 1;
  Expected<App> app = vireon::productBuilder().build(std::move(*context), std::move(*backend));
  if (!app) return 1;
  // The view appears when the loop starts; watch its first load from then on.
  g_idle_add(
      [](gpointer) -> gboolean {
        WebKitWebView* view = gtk::test::findWebView("main");
        if (!view) return G_SOURCE_CONTINUE;
        gtk::bench::whenLoaded(view, onFirstLoad);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  return app->exec();
}
