// The least a GTK + WebKitGTK program does to show the same local page: one window, one view,
// the page served from memory on the same scheme, the same engine sandbox, and one message
// handler with reply that answers the greeting. The floor both benchmarks compare the shell to.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "probe_common.hpp"
#include "trellis/assets.hpp"

namespace trellis::gtk::test {
const AssetTable& fixtureAssets();
}

namespace {

// Expects an object with payload.name and answers before returning, so the reply needs no extra
// reference. A name of Ada gives "Hello, Ada! You've been greeted from C++!".
gboolean greet(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
               gpointer) {
  // The two properties, the text and the answer are owned here, hence the matching releases before
  // the return.
  JSCValue* payload = jsc_value_object_get_property(message, "payload");
  JSCValue* name = jsc_value_object_get_property(payload, "name");
  char* text = jsc_value_to_string(name);
  const std::string greeting = "Hello, " + std::string(text) + "! You've been greeted from C++!";
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), greeting.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  g_object_unref(name);
  g_object_unref(payload);
  // TRUE tells WebKit that the reply has been dealt with and stops further handlers.
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before gtk_init, which may take options out of argv.
  const bool roundTrips = trellis::gtk::bench::wantsRoundTrips(argc, argv);
  gtk_init(&argc, &argv);
  // Static so that the captureless scheme callback can reach it and its bytes outlive the streams
  // that read them.
  static const auto page = trellis::lookup(trellis::gtk::test::fixtureAssets(), "/index.html");
  if (!page) return 1;

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(
      context, "trellis",
      [](WebKitURISchemeRequest* request, gpointer) {
        // No destroy function, as the stream borrows the bytes of page. The request's path is not
        // looked at, so any address on the scheme gets this page.
        GInputStream* stream = g_memory_input_stream_new_from_data(
            page->data(), static_cast<gssize>(page->size()), nullptr);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()),
                                         "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name must match both the signal detail below and messageHandlers.bare in the script.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(greet), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  // Both properties can be set at construction alone, so they are passed together here.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  // Either callback is connected before the load starts, so its finish cannot be missed.
  if (roundTrips) {
    trellis::gtk::bench::whenLoaded(WEBKIT_WEB_VIEW(view), [](WebKitWebView* loaded) {
      trellis::gtk::bench::reportRoundTripsAndExit(
          loaded,
          "() => window.webkit.messageHandlers.bare.postMessage("
          "{ cmd: 'greet', payload: { name: 'Ada' } })");
    });
  } else {
    trellis::gtk::bench::whenLoaded(
        WEBKIT_WEB_VIEW(view), [](WebKitWebView*) { trellis::gtk::bench::reportLoadedAndExit(); });
  }
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "trellis://localhost/index.html");
  gtk_main();
  return 0;
}
