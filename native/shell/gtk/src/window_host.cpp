#include "window_host.hpp"

#include <utility>

#include "local_scheme.hpp"
#include "page_scripts.hpp"
#include "trellis/exception_barrier.hpp"
#include "trellis/json_write.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/url_origin.hpp"
#include "window_setup.hpp"

namespace trellis::gtk {
namespace {

// Unanswered replies kept per document. A frame that floods the channel with wrong-key messages
// must not grow memory without bound; past this many, the oldest is let go (its promise then
// settles with null, which tells the frame nothing it did not know).
constexpr std::size_t kMaxUnanswered = 1024;

void addScript(WebKitUserContentManager* content, const std::string& text) {
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Handlers are called from C; an exception must not unwind through GLib's frames.
template <class F>
void guarded(const std::function<void(std::string)>& onFatal, F&& body) {
  runCaught(std::forward<F>(body), onFatal, "unknown exception in a window handler");
}

}  // namespace

// The engine's reply handle for one message. Sending answers the page's promise; dropping it
// unsent hands it to the host to keep, because the engine would otherwise settle the promise.
struct WindowHost::PendingReply {
  WebKitScriptMessageReply* reply;  // our own reference
  GObjectPtr<JSCContext> context;   // where the reply value is built
  std::weak_ptr<WindowHost*> host;
  bool sent = false;

  void send(const nlohmann::json& envelope) {
    if (sent) return;
    sent = true;
    // JSON text, which the page's bridge parses: a string crosses to the web process far more
    // cheaply than an object, and the UI process's engine never has to build one.
    const std::string text = jsonText(envelope);
    auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }

  ~PendingReply() {
    if (!sent) {
      if (auto alive = host.lock()) {
        (*alive)->holdUnanswered(reply);
        return;
      }
    }
    webkit_script_message_reply_unref(reply);
  }
};

WindowHost::WindowHost(const WindowSpec& spec, WebKitWebContext* context, std::string invocationKey,
                       GtkWindow* parent, Callbacks callbacks)
    : label_(spec.settings.label),
      settings_(spec.settings),
      serveLocal_(spec.serveLocal),
      callbacks_(std::move(callbacks)),
      content_(adopt(webkit_user_content_manager_new())),
      self_(std::make_shared<WindowHost*>(this)) {
  addScript(content_.get(), documentStartScript(kEngineChannelScript, invocationKey, label_, label_,
                                                spec.initScripts));
  const std::string channel(kChannelName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                         channel.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(onScriptMessage), this);

  auto webSettings = adopt(webkit_settings_new());
  applyWebSettings(settings_, webSettings.get());
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_.get(), "settings",
                                       webSettings.get(), nullptr));
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(onUriChanged), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);

  // GTK owns top-level windows; the extra reference keeps the object valid until we let go.
  window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(box_, GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(box_));
  applyWindowSettings(settings_, {window_.get(), view_, parent, spec.icon});
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(onDestroy), this);

  live_ = std::make_unique<LiveView>(spec, view_, window_.get(), callbacks_.notifier,
                                     g_network_monitor_get_default(), ReconnectSchedule::Delays{});

  if (settings_.visible) {
    gtk_widget_show_all(GTK_WIDGET(window_.get()));
  } else {
    gtk_widget_show(GTK_WIDGET(box_));
    gtk_widget_show(GTK_WIDGET(view_));
  }
  live_->open();
}

WindowHost::~WindowHost() {
  self_.reset();
  live_.reset();
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  for (WebKitScriptMessageReply* reply : unanswered_) webkit_script_message_reply_unref(reply);
  if (view_) gtk_widget_destroy(GTK_WIDGET(window_.get()));  // not yet destroyed by the user
}

void WindowHost::close() { gtk_window_close(window_.get()); }

void WindowHost::showMenu(std::shared_ptr<MenuNode> menu,
                          std::shared_ptr<const MenuActions> actions) {
  menu_ = std::move(menu);
  menuActions_ = std::move(actions);
  redrawMenu();
}

void WindowHost::redrawMenu() {
  if (!view_) return;  // the window is being destroyed
  if (menuBar_) gtk_widget_destroy(GTK_WIDGET(menuBar_));
  menuBar_ = nullptr;
  if (accelerators_) gtk_window_remove_accel_group(window_.get(), accelerators_.get());
  accelerators_.reset();
  if (!menu_) return;
  accelerators_ = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window_.get(), accelerators_.get());
  menuBar_ = GTK_MENU_BAR(gtk_menu_bar_new());
  renderMenuItems(GTK_MENU_SHELL(menuBar_), *menu_, menuActions_, accelerators_.get());
  gtk_box_pack_start(box_, GTK_WIDGET(menuBar_), FALSE, FALSE, 0);
  gtk_widget_show_all(GTK_WIDGET(menuBar_));
}

gboolean WindowHost::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto& host = *static_cast<WindowHost*>(self);
  guarded(host.callbacks_.onFatal, [&] { host.handleMessage(value, reply); });
  return TRUE;
}

void WindowHost::handleMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  std::shared_ptr<PendingReply> pending(new PendingReply{
      webkit_script_message_reply_ref(reply), retain(jsc_value_get_context(value)), self_});
  // Our bridge posts each call as JSON text. Anything else was posted by a frame that does not
  // hold this run's key: dropped, the reply held unanswered.
  if (!jsc_value_is_string(value)) return;
  GCharPtr body(jsc_value_to_string(value));
  const PageMessage message{label_, label_, committedUrl_, body.get(),
                            live_ && live_->showsFailurePage()};
  callbacks_.onMessage(message, [pending = std::move(pending)](const nlohmann::json& envelope) {
    pending->send(envelope);
  });
}

void WindowHost::holdUnanswered(WebKitScriptMessageReply* reply) {
  unanswered_.push_back(reply);
  if (unanswered_.size() > kMaxUnanswered) {
    webkit_script_message_reply_unref(unanswered_.front());
    unanswered_.pop_front();
  }
}

void WindowHost::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& host = *static_cast<WindowHost*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      host.loadInProgress_ = true;
      break;
    case WEBKIT_LOAD_COMMITTED:
      host.loadInProgress_ = false;
      host.committedUrl_ = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
      // The document that was waiting on these is gone.
      for (WebKitScriptMessageReply* reply : host.unanswered_) {
        webkit_script_message_reply_unref(reply);
      }
      host.unanswered_.clear();
      if (host.callbacks_.onDocumentGone) {
        guarded(host.callbacks_.onFatal, [&] { host.callbacks_.onDocumentGone(host.label_); });
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      host.loadInProgress_ = false;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

void WindowHost::onUriChanged(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto& host = *static_cast<WindowHost*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  // Same-document changes (history.pushState, fragments) keep the origin; anything else waits
  // for its load to commit.
  if (uri && !host.loadInProgress_ && sameOrigin(uri, host.committedUrl_)) {
    host.committedUrl_ = uri;
  }
}

GtkWidget* WindowHost::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // No page opens a second web view; links meant for a new window go to the system opener
  // through the link-click handler instead.
  return nullptr;
}

gboolean WindowHost::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WindowHost::onDestroy(GtkWidget*, gpointer self) {
  auto& host = *static_cast<WindowHost*>(self);
  host.view_ = nullptr;  // destroyed with the window
  host.live_.reset();
  guarded(host.callbacks_.onFatal, [&] {
    if (host.callbacks_.onDocumentGone) host.callbacks_.onDocumentGone(host.label_);
    host.callbacks_.onDestroyed(host);
  });
}

}  // namespace trellis::gtk
