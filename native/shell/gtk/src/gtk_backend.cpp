/*
 * Starts GTK, runs the main loop, and creates, finds and closes the windows, which are addressed
 * by label. run() stores the hooks that createWindow() copies into each window, so windows are to
 * be created from onReady or later. Each window gets a browsing context from contexts_, and
 * downloads_ watches that context. A destroyed window comes back through windowDestroyed(), which
 * unregisters it at once and leaves the freeing to an idle callback. Closing the last window or
 * calling fail() ends the loop, and run() then returns the first failure, if there was one.
 */
#include "trellis/gtk/gtk_backend.hpp"

#include "data_folders.hpp"
#include "desktop_notifier.hpp"
#include "downloads.hpp"
#include "local_scheme.hpp"
#include "tray_icons.hpp"
#include "trellis/concat.hpp"
#include "trellis/json_write.hpp"
#include "trellis/start_url.hpp"
#include "web_contexts.hpp"
#include "window_host.hpp"

namespace trellis::gtk {
namespace {

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

}  // namespace

// gtk_init_check() returns false where gtk_init() would end the program, so a missing display
// becomes an ordinary error. It comes before the constructor, whose members may need GTK.
Expected<std::unique_ptr<GtkBackend>> makeBackend(std::unique_ptr<SystemOpener> opener) {
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  return std::unique_ptr<GtkBackend>(new GtkBackend(std::move(opener)));
}

// Members are initialised in the order the class declares them, whatever the order here.
// downloads_ dereferences opener_ and notifier_, so both must be declared before it.
GtkBackend::GtkBackend(std::unique_ptr<SystemOpener> opener)
    : opener_(std::move(opener)),
      contexts_(std::make_unique<WebContexts>([this](WebKitWebView* view) {
        // The owner is looked up at each call, so windows opened or closed later are taken into
        // account. Null means that no window has this view.
        for (const auto& host : hosts_) {
          if (host->view() == view) return &host->serveLocal();
        }
        // The lambda's return type is deduced, so both returns need the same type; a bare nullptr
        // would not compile.
        return static_cast<const LocalRequestHandler*>(nullptr);
      })),
      notifier_(std::make_unique<DesktopNotifier>()),
      downloads_(std::make_unique<Downloads>(
          Downloads::Setup{*opener_, *notifier_, userDownloadsFolder})) {}

GtkBackend::~GtkBackend() {
  // Nothing may call back into this object once it is gone.
  if (sweep_) g_source_remove(sweep_);
  // The callback zeroes ready_ when it runs, so a value here means the source is still queued,
  // holding a pointer to this object.
  if (ready_) g_source_remove(ready_);
  if (redraw_) g_source_remove(redraw_);
  trays_.reset();
  popup_.reset();
  // Windows first: their views belong to the contexts.
  hosts_.clear();
  // Built from *opener_ and *notifier_, so it goes while both still exist.
  downloads_.reset();
}

std::vector<std::string> GtkBackend::localOrigins() const { return {std::string(kLocalOrigin)}; }

Expected<void> GtkBackend::run(RunHooks hooks) {
  hooks_ = std::move(hooks);
  // A failure left from before must not become the result of this run.
  fatal_.reset();
  std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  // Borrowed, and set only while run() is active; quit() tests it, so outside a run it does
  // nothing.
  loop_ = loop.get();
  // onReady is called from inside the loop because g_main_loop_quit() has no effect on a loop that
  // has not started: a fail() or quit() made earlier would be lost.
  ready_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto& backend = *static_cast<GtkBackend*>(self);
        // Returning G_SOURCE_REMOVE ends this source, so its id is dropped first and the
        // destructor cannot remove it again.
        backend.ready_ = 0;
        if (Expected<void> ready = backend.hooks_.onReady(); !ready) {
          backend.fail(ready.error().message);
        } else if (backend.hosts_.empty()) {
          backend.quit();  // nothing could ever close, so nothing would end the loop
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  loop_ = nullptr;
  if (fatal_) return Error{*fatal_};
  return {};
}

Expected<void> GtkBackend::createWindow(const WindowSpec& spec) {
  const WindowSettings& settings = spec.settings;
  // The checks all come before a context is requested or a host added, so a refused spec leaves no
  // window behind.
  if (hosts_.find(settings.label)) {
    return Error{"a window labelled \"" + settings.label + "\" already exists"};
  }
  GtkWindow* parent = nullptr;
  if (settings.parent) {
    // A parent has to be open already, so windows must be created parents first.
    WindowHost* owner = hosts_.find(*settings.parent);
    if (!owner) return Error{"parent window not found: " + *settings.parent};
    parent = owner->window();
  }
  // Without an identifier the data would land loose in the user's data folder.
  if (spec.appId.empty() && !settings.incognito && !settings.dataDirectory) {
    return Error{"no application identifier to name the browsing-data folder after"};
  }
  auto base = userBaseFolders();
  // Only an incognito window can do without the base folder; it then gets a context with no data
  // folders. A window with its own dataDirectory still needs the base.
  if (!base && !settings.incognito) {
    return Error{concat({"no folder for the browsing data: ", base.error().message})};
  }
  WebKitWebContext* context = contexts_->contextFor(
      base ? dataFoldersFor(settings, spec.appId, *base) : std::nullopt, settings.proxyUrl);
  // Watching starts before the host exists, so the context is covered whatever the window loads
  // first.
  downloads_->watch(context, spec.liveTexts ? *spec.liveTexts : kEnglishLiveTexts, spec.productName,
                    startUrl(settings.url, kLocalOrigin));
  WindowHost::Callbacks callbacks{
      hooks_.onMessage,
      hooks_.onDocumentGone,
      [this](WindowHost& host) { windowDestroyed(host); },
      [this](std::string message) { fail(std::move(message)); },
      notifier_.get(),
  };
  WindowHost& host = hosts_.add(std::make_unique<WindowHost>(spec, context, hooks_.invocationKey,
                                                             parent, std::move(callbacks)));
  // A menu set before this window was opened has to be drawn here, as nothing else in this method
  // would give it one.
  if (appMenu_.menu) drawWindowMenu(host);
  return {};
}

void GtkBackend::windowDestroyed(WindowHost& host) {
  // Still inside the window's own destroy signal: free it once the loop is back in control.
  if (!hosts_.close(host)) return;
  if (const auto menu = windowMenus_.find(host.label()); menu != windowMenus_.end()) {
    windowMenus_.erase(menu);
  }
  // One sweep serves every window closed before it runs: a second close finds sweep_ set and
  // queues nothing.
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
  // The loop may end before the sweep runs; the destructor then removes the source and clears
  // hosts_ itself.
  if (hosts_.empty()) quit();
}

void GtkBackend::fail(std::string message) {
  // The first message wins, so a failure that follows from it cannot hide the cause.
  if (!fatal_) fatal_ = std::move(message);
  quit();
}

void GtkBackend::quit() {
  if (loop_) g_main_loop_quit(loop_);
}

void GtkBackend::emit(std::string_view webview, const nlohmann::json& event) {
  WindowHost* host = hosts_.find(webview);
  if (!host || !host->view()) return;
  // JSON is JavaScript, so the event goes in as a literal; the core page script delivers it.
  const std::string script =
      "(() => { const t = window.__TRELLIS__; if (t && t.core && t.core.__deliverEvent) "
      "t.core.__deliverEvent(" +
      jsonText(event) + "); })();";
  // With no callback given, neither the script's result nor an error in it comes back. A page
  // without the core script simply ignores the event.
  webkit_web_view_evaluate_javascript(host->view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::vector<std::string> GtkBackend::windowLabels() const { return hosts_.labels(); }

Expected<void> GtkBackend::toggleMaximize(std::string_view label) {
  WindowHost* host = hosts_.find(label);
  if (!host) return unknownWindow(label);
  GtkWindow* window = host->window();
  // A maximized window can be restored even if its settings forbid maximizing. When maximizing is
  // not allowed the call changes nothing and still succeeds.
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
  // The inspector has a web view of its own only while it is open, so this serves as the
  // open/closed state.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return {};
}

}  // namespace trellis::gtk
