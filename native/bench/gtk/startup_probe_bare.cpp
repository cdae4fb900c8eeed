// The least a GTK + WebKitGTK program does to show the same local page: one window, one view,
// the page served from memory on the same scheme, the same engine sandbox.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "probe_common.hpp"
#include "trellis/assets.hpp"

namespace trellis::gtk::test {
const AssetTable& fixtureAssets();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // Static, since the scheme callback captures nothing and the streams still read these bytes
  // after it returns.
  static const auto page = trellis::lookup(trellis::gtk::test::fixtureAssets(), "/index.html");
  if (!page) return 1;

  WebKitWebContext* context = webkit_web_context_new();
  // Has to be set before the context starts its first web process.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(
      context, "trellis",
      [](WebKitURISchemeRequest* request, gpointer) {
        // The stream neither copies nor frees the bytes, and the request's path plays no part in
        // the answer.
        GInputStream* stream = g_memory_input_stream_new_from_data(
            page->data(), static_cast<gssize>(page->size()), nullptr);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()),
                                         "text/html");
        // The request holds its own reference to the stream, so this one can go.
        g_object_unref(stream);
      },
      nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Connected before the load starts. The memory is read inside this handler, at the moment the
  // load finishes, and the process ends there, so gtk_main below is left without returning.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event) {
                     if (event == WEBKIT_LOAD_FINISHED) trellis::gtk::bench::reportLoadedAndExit();
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "trellis://localhost/index.html");
  gtk_main();
  return 0;
}
