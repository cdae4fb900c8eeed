// The live view and the network monitor it is handed: a load that fails while the monitor says
// there is no network gets the offline page, and the monitor reporting the network back brings a
// retry at once. A monitor of the test's own plays the system's.
#include "live_view.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "loopback_server.hpp"

namespace trellis::gtk {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// Turns the default main loop until `done` holds or `timeout` passes; whether it held.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return true;
}

void spinFor(std::chrono::milliseconds time) {
  spinUntil([] { return false; }, time);
}

// What `script` evaluates to in the page, as text ("" when it cannot run).
std::string pageText(WebKitWebView* view, const char* script) {
  struct Answer {
    bool done = false;
    std::string text;
  };
  // Shared with the callback, which may come after a wait here has given up.
  auto answer = std::make_shared<Answer>();
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Answer>> kept(static_cast<std::shared_ptr<Answer>*>(data));
        auto value = adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        if (value) (*kept)->text = GCharPtr(jsc_value_to_string(value.get())).get();
        (*kept)->done = true;
      },
      new std::shared_ptr<Answer>(answer));
  spinUntil([&] { return answer->done; }, 5s);
  return answer->text;
}

std::string failureShown(WebKitWebView* view) {
  return pageText(view, "document.documentElement.dataset.failure || ''");
}

// A GIO network monitor whose answer the test sets; it tells its listeners as the system's does.
struct TestMonitor {
  GObject parent;
  gboolean available;
};
struct TestMonitorClass {
  GObjectClass parent;
};

enum TestMonitorProperty { kAvailable = 1, kMetered, kConnectivity };

void test_monitor_initable_init(GInitableIface* iface) {
  iface->init = +[](GInitable*, GCancellable*, GError**) -> gboolean { return TRUE; };
}
void test_monitor_network_monitor_init(GNetworkMonitorInterface*) {}

G_DEFINE_TYPE_WITH_CODE(TestMonitor, test_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, test_monitor_initable_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR,
                                                  test_monitor_network_monitor_init))

void test_monitor_init(TestMonitor*) {}

void test_monitor_class_init(TestMonitorClass* type) {
  GObjectClass* object = G_OBJECT_CLASS(type);
  object->get_property = +[](GObject* self, guint property, GValue* value, GParamSpec*) {
    const gboolean available = reinterpret_cast<TestMonitor*>(self)->available;
    switch (property) {
      case kAvailable:
        g_value_set_boolean(value, available);
        break;
      case kMetered:
        g_value_set_boolean(value, FALSE);
        break;
      case kConnectivity:
        g_value_set_enum(value,
                         available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
        break;
    }
  };
  g_object_class_override_property(object, kAvailable, "network-available");
  g_object_class_override_property(object, kMetered, "network-metered");
  g_object_class_override_property(object, kConnectivity, "connectivity");
}

GObjectPtr<GNetworkMonitor> testMonitor(bool available) {
  auto monitor = adopt(G_NETWORK_MONITOR(g_object_new(test_monitor_get_type(), nullptr)));
  reinterpret_cast<TestMonitor*>(monitor.get())->available = available;
  return monitor;
}

// The system's network configuration changed; `available`: whether the network is there now.
void networkChanged(GNetworkMonitor* monitor, bool available) {
  reinterpret_cast<TestMonitor*>(monitor)->available = available;
  g_object_notify(G_OBJECT(monitor), "network-available");
  g_signal_emit_by_name(monitor, "network-changed", gboolean{available});
}

TEST(LiveView, OfflineWhileTheMonitorSaysSoAndRetriedAtOnceWhenItReportsTheNetworkBack) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  LoopbackServer server;
  server.page("/dashboard", "<!doctype html><title>dashboard</title>");
  server.stop();
  auto network = testMonitor(false);

  WindowSettings settings;
  settings.url = {WebviewUrl::External{server.url("/dashboard")}};
  const WindowSpec spec{settings, {}, {}, {}, "test", "Product", &kEnglishLiveTexts, {}};
  auto context = adopt(webkit_web_context_new_ephemeral());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get()));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  // Timed retries an hour apart: within the test, only the network coming back can bring one.
  auto live = std::make_unique<LiveView>(spec, view, GTK_WINDOW(window), nullptr, network.get(),
                                         ReconnectSchedule::Delays{1h, 1h});
  webkit_web_view_load_uri(view, server.url("/dashboard").c_str());

  // The service is down and the monitor knows no network: the user is told they are offline.
  ASSERT_TRUE(spinUntil([&] { return failureShown(view) == "offline"; }));
  EXPECT_EQ(pageText(view, "document.querySelector('h1').textContent"), kEnglishLiveTexts.offline);

  // The service is back, and the network changes but is still not there: nothing is tried.
  server.resume();
  networkChanged(network.get(), false);
  spinFor(500ms);
  EXPECT_EQ(server.hits("/dashboard"), 0);

  // The monitor reports the network back: tried at once, and the page comes.
  networkChanged(network.get(), true);
  EXPECT_TRUE(spinUntil([&] {
    const char* title = webkit_web_view_get_title(view);
    return title && std::string(title) == "dashboard";
  }));
  EXPECT_EQ(server.hits("/dashboard"), 1);

  live.reset();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace trellis::gtk
