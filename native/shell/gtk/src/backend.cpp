/*
 * Runs the shell's windows on GLib's main loop. makeBackend opens the display, then run() starts
 * the loop and calls onReady from inside it; createWindow uses the callbacks that run() stored. A
 * destroyed window is first closed in `hosts_` and freed later from an idle callback, and `hosts_`
 * ends the loop through quit(). The pending callbacks are kept as source ids, zero when there is
 * none, so that the destructor can cancel them.
 */
#include "backend.hpp"

#include "desktop_notifier.hpp"
#include "downloads.hpp"
#include "local_scheme.hpp"
#include "tray_icons.hpp"
#include "trellis/browsing_data.hpp"
#include "trellis/json_write.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/start_url.hpp"
#include "web_contexts.hpp"
#include "window_host.hpp"

namespace trellis::gtk {
namespace {

// Lets a unique_ptr drop the loop's reference when run() returns.
struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

}  // namespace

Expected<std::unique_ptr<Backend>> makeBackend(std::unique_ptr<SystemOpener> opener) {
  // Unlike gtk_init, this reports a missing display instead of ending the process. It must succeed
  // before the constructor touches the toolkit.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  return std::unique_ptr<Backend>(new GtkBackend(std::move(opener)));
}

GtkBackend::GtkBackend(std::unique_ptr<SystemOpener> opener)
    : opener_(std::move(opener)),
      contexts_(std::make_unique<WebContexts>([this](WebKitWebView* view) {
        // A context may serve several windows, so the request's view is matched to its window at
        // the time of the call. A view that no window in `hosts_` has gets null.
        for (const auto& host : hosts_) {
          if (host->view() == view) return &host->serveLocal();
        }
        return static_cast<const LocalRequestHandler*>(nullptr);
      })),
      notifier_(std::make_unique<DesktopNotifier>()),
      downloads_(
          std::make_unique<Downloads>(Downloads::Setup{*opener_, *notifier_, userDownloadsFolder})),
      hosts_([this] { quit(); }) {}

GtkBackend::~GtkBackend() {
  // Nothing may call back into this object once it is gone.
  if (sweep_) g_source_remove(sweep_);
  // The start-up callback zeroes its id when it runs, so a non-zero id still names a live source;
  // removing one that is gone would make GLib complain.
  if (ready_) g_source_remove(ready_);
  if (redraw_) g_source_remove(redraw_);
  trays_.reset();
  popup_.reset();
  // Windows first: their views belong to the contexts.
  hosts_.clear();
  // Let go of while the opener and the notifier it was set up with still exist.
  downloads_.reset();
}

std::vector<std::string> GtkBackend::localOrigins() const { return {std::string(kLocalOrigin)}; }

Expected<void> GtkBackend::run(RunCallbacks callbacks) {
  // Kept in the object because windows made later take their message callbacks and invocation key
  // from here.
  callbacks_ = std::move(callbacks);
  std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  loop_ = loop.get();
  // onReady runs from an idle source so that the loop is already running by then: a
  // g_main_loop_quit made before g_main_loop_run has no effect.
  ready_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto& backend = *static_cast<GtkBackend*>(self);
        // Returning G_SOURCE_REMOVE ends this source, so the id is cleared first and the
        // destructor will not remove it again.
        backend.ready_ = 0;
        backend.hosts_.started(backend.callbacks_.onReady());
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  // Cleared before the loop is released on return, so a later quit() does nothing instead of using
  // a dead pointer.
  loop_ = nullptr;
  return hosts_.finish();
}

Expected<void> GtkBackend::createWindow(const WindowSpec& spec) {
  const WindowSettings& settings = spec.settings;
  // Asked before anything is built, so a refusal leaves nothing behind. There are two layers: an
  // error means refused, while a null pointer inside a success means a window without a parent.
  Expected<WindowHost*> parent = hosts_.admit(settings);
  if (!parent) return parent.error();
  auto folders =
      browsingDataFolders(settings, perUserFolders(spec.appId, modules::processDirectorySources()));
  if (!folders) return folders.error();
  WebKitWebContext* context = contexts_->contextFor(*folders, settings.proxyUrl);
  // The context is watched before the window and its view are created in it.
  downloads_->watch(context, spec.liveTexts ? *spec.liveTexts : kEnglishLiveTexts, spec.productName,
                    startUrl(settings.url, kLocalOrigin));
  WindowHost::Callbacks callbacks{
      callbacks_.onMessage,
      callbacks_.onDocumentGone,
      [this](WindowHost& host) { windowDestroyed(host); },
      [this](std::string message) { hosts_.fail(std::move(message)); },
      notifier_.get(),
  };
  WindowHost& host = hosts_.add(
      std::make_unique<WindowHost>(spec, context, callbacks_.invocationKey,
                                   *parent ? (*parent)->window() : nullptr, std::move(callbacks)));
  // Needs the host to be in place already, as the menu is drawn into its window.
  if (menus_.showsMenu(host.label())) drawWindowMenu(host);
  return {};
}

void GtkBackend::windowDestroyed(WindowHost& host) {
  // Still inside the window's own destroy signal: free it once the loop is back in control.
  if (!hosts_.close(host)) return;
  menus_.closed(host.label());
  // One pending sweep is enough for several windows that close before it runs, so a second is not
  // scheduled.
  if (!sweep_) {
    sweep_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer self) -> gboolean {
          auto& backend = *static_cast<GtkBackend*>(self);
          backend.sweep_ = 0;
          backend.hosts_.sweep();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

// Does nothing unless run() is in progress.
void GtkBackend::quit() {
  if (loop_) g_main_loop_quit(loop_);
}

void GtkBackend::emit(std::string_view webview, const nlohmann::json& event) {
  WindowHost* host = hosts_.find(webview);
  // An event for a window that is gone or has no view is dropped without an error. The script's
  // own result is ignored too, as no completion callback is given.
  if (!host || !host->view()) return;
  const std::string script = eventDeliveryScript(event);
  webkit_web_view_evaluate_javascript(host->view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::vector<std::string> GtkBackend::windowLabels() const { return hosts_.labels(); }

// Restoring is allowed for any maximized window, but maximizing needs both the setting and a
// resizable window. When that is not met nothing changes and the call still succeeds.
Expected<void> GtkBackend::toggleMaximize(std::string_view label) {
  WindowHost* host = hosts_.find(label);
  if (!host) return unknownWindow(label);
  GtkWindow* window = host->window();
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else if (host->settings().maximizable && gtk_window_get_resizable(window)) {
    gtk_window_maximize(window);
  }
  return {};
}

Expected<void> GtkBackend::toggleDevtools(std::string_view label) {
  WindowHost* host = hosts_.find(label);
  if (!host || !host->view()) return unknownWebview(label);
  WebKitWebView* view = host->view();
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
    return Error{"devtools are not enabled for webview " + std::string(label)};
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own only while it is loaded, so this tells open from
  // closed without a flag kept here.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return {};
}

}  // namespace trellis::gtk
