/*
 * Ties one WebKit view to a LiveController in both directions. Signal handlers report navigations,
 * commits, failures, a dead web process and network changes to the controller, which acts on the
 * view through the overrides such as load(), showPage() and startTimer(). Permissions and web
 * notifications are settled here, by decidePermission() on the current and the start address, and
 * are refused while the failure page is shown. Signal and timer callbacks hold a plain pointer to
 * the LiveView, so the destructor must detach them; notification callbacks can come later than
 * that and hold self_ weakly.
 */
#include "live_view.hpp"

#include <algorithm>
#include <memory>

#include "load_failures.hpp"
#include "local_scheme.hpp"
#include "trellis/live/permissions.hpp"
#include "trellis/start_url.hpp"

namespace trellis::gtk {
namespace {

// A request for camera and microphone together is also for a video device, so it is judged as
// Camera. Types not listed fall through to Other, so each request has a kind to decide on.
PermissionKind kindOf(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    return webkit_user_media_permission_is_for_video_device(
               WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
               ? PermissionKind::Camera
               : PermissionKind::Microphone;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return PermissionKind::MediaKeySystem;
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return PermissionKind::StorageAccess;
  }
  return PermissionKind::Other;
}

// The address is null until something has been loaded, and a std::string must not be built from
// null.
std::string currentUrl(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

LiveController::Setup setupOf(const WindowSpec& spec, ReconnectSchedule::Delays delays) {
  LiveController::Setup setup;
  // Worked out the same way as startUrl_, so the controller and the permission checks go by the
  // same start address.
  setup.startUrl = startUrl(spec.settings.url, kLocalOrigin);
  if (auto local = originOf(kLocalOrigin)) setup.localOrigins.push_back(std::move(*local));
  setup.productName = std::string(spec.productName);
  setup.iconPng = spec.largeIconPng;
  if (spec.liveTexts) setup.texts = spec.liveTexts;
  setup.delays = delays;
  return setup;
}

}  // namespace

// controller_ receives *this while the members declared after it, retryTimer_, network_ and self_,
// are not yet initialised. Its constructor may keep the reference but must not call back into it:
// a timer started then would lose its id when retryTimer_ is set to 0.
LiveView::LiveView(const WindowSpec& spec, WebKitWebView* view, GtkWindow* window,
                   DesktopNotifier* notifier, GNetworkMonitor* network,
                   ReconnectSchedule::Delays delays)
    : view_(view),
      window_(window),
      notifier_(notifier),
      productName_(spec.productName),
      startUrl_(startUrl(spec.settings.url, kLocalOrigin)),
      controller_(setupOf(spec, delays), *this),
      network_(retain(network)),
      self_(std::make_shared<LiveView*>(this)) {
  // The signal reports changes only, so the controller is told the present state first.
  controller_.networkChanged(g_network_monitor_get_network_available(network_.get()));
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(onShowNotification), this);
  // The id is kept because the monitor can outlive this object, and the destructor needs it to
  // disconnect just this handler.
  networkHandler_ =
      g_signal_connect(network_.get(), "network-changed", G_CALLBACK(onNetworkChanged), this);
}

// Dropping self_ first makes every weak pointer in the notification callbacks expire before the
// rest is taken apart. The view must still exist here, as its handlers are disconnected from it.
LiveView::~LiveView() {
  self_.reset();
  stopTimer();
  g_signal_handler_disconnect(network_.get(), networkHandler_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void LiveView::load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void LiveView::showPage(const std::string& html, const std::string& address) {
  // The alternative content of the address: no history entry, and a reload loads that address.
  webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), nullptr);
}

// Our page stands in at the failed address itself, so reloading it loads that address in its
// place.
void LiveView::replacePage(const std::string&) { webkit_web_view_reload(view_); }

void LiveView::reload() { webkit_web_view_reload(view_); }

// At most one retry is pending: a new one replaces the old. The delay is capped to what a guint
// holds, so 5000000000 ms becomes 4294967295 instead of wrapping round to a much shorter wait.
void LiveView::startTimer(std::chrono::milliseconds delay) {
  stopTimer();
  retryTimer_ = g_timeout_add(static_cast<guint>(std::min<long long>(delay.count(), G_MAXUINT)),
                              onRetryDue, this);
}

// Zero stands for no timer, which makes a repeated call harmless; GLib complains when asked to
// remove a source that has already gone.
void LiveView::stopTimer() {
  if (retryTimer_) g_source_remove(retryTimer_);
  retryTimer_ = 0;
}

gboolean LiveView::onRetryDue(gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // Cleared before the controller is told, because timerFired() may start the next timer. Clearing
  // afterwards would wipe the new id, and stopTimer() could no longer cancel it.
  live.retryTimer_ = 0;
  live.controller_.timerFired();
  return G_SOURCE_REMOVE;
}

gboolean LiveView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // The controller's answer goes back to WebKit: true keeps the engine's own error page away,
  // false lets it appear.
  return live.controller_.failed(reasonOf(error), uri ? uri : "", error->message);
}

gboolean LiveView::onTlsFailed(WebKitWebView*, const char* uri, GTlsCertificate*,
                               GTlsCertificateFlags errors, gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // Never an exception for the certificate: the page offers Retry only.
  live.controller_.failed(LoadFailureReason::CertificateRejected, uri ? uri : "",
                          certificateProblems(errors));
  // Returning FALSE would make WebKit emit load-failed as well, and the controller would hear of
  // the same failure twice.
  return TRUE;
}

// The view's own load events are the top frame's only (its navigation decisions cover every frame
// alike). A load refused as it starts or is redirected ends before its answer can commit, and the
// document shown stays.
void LiveView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  LiveController& controller = static_cast<LiveView*>(self)->controller_;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      // The controller judges redirects as well as starts, so an address it refuses is also
      // stopped when a permitted one redirects to it. The flag tells it which of the two this is.
      if (!controller.navigationStarting(currentUrl(view), event == WEBKIT_LOAD_REDIRECTED)) {
        webkit_web_view_stop_loading(view);
      }
      break;
    case WEBKIT_LOAD_COMMITTED:
      // The engine does not tell its alternative content from a page it loaded.
      controller.committed(currentUrl(view), true);
      break;
    // WebKit sends this after failed loads too, so it says nothing about success; the commit and
    // the failure signals carry that.
    case WEBKIT_LOAD_FINISHED:
      break;
  }
}

// A navigation the page starts reaches the load events with the view still naming the document
// it leaves, so it is judged here, before it begins, by the address it asks for. The engine asks
// for sub-frames too: a remote document takes none of its frames to the local origin either.
gboolean LiveView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
  // FALSE leaves new-window and response decisions to other handlers or to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a definite refusal is acted on; a request without an address is left to the default
  // handling.
  if (!uri || static_cast<LiveView*>(self)->controller_.mayNavigateTo(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void LiveView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                   gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // The view outlives its web process, so its address can still be read here.
  live.controller_.processEnded(currentUrl(live.view_), terminationText(reason));
}

gboolean LiveView::onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // The failure page is shown under the address that failed, so by address alone it would pass for
  // the service and get its permissions. That is why showsFailurePage() is asked first.
  const bool allowed = !live.showsFailurePage() &&
                       decidePermission(kindOf(request), currentUrl(live.view_), live.startUrl_) ==
                           PermissionAnswer::Allow;
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // The request has been answered either way, and TRUE keeps WebKit's default handler from
  // answering it again.
  return TRUE;
}

gboolean LiveView::onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                      gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // The permission was checked when it was granted; the page may have gone elsewhere since.
  if (!live.notifier_ || live.showsFailurePage() ||
      decidePermission(PermissionKind::Notifications, currentUrl(live.view_), live.startUrl_) !=
          PermissionAnswer::Allow) {
    // Closing it lets the page know that nothing was shown, and TRUE stops WebKit from showing it
    // in its own way.
    webkit_notification_close(notification);
    return TRUE;
  }
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const char* tag = webkit_notification_get_tag(notification);
  // A click may come long after this handler has returned, so the callback holds a reference of
  // its own, released with the last copy of the callback.
  std::shared_ptr<WebKitNotification> kept(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                                           g_object_unref);
  // Passed on as scheme, "://" and host, with a colon and the port only if there is one: port
  // "8443" adds ":8443". An address with no origin gives an empty string.
  const auto origin = originOf(currentUrl(live.view_));
  const auto shown = live.notifier_->show({
      live.productName_,
      title ? title : "",
      body ? body : "",
      {{std::string(DesktopNotifier::kDefaultAction), live.productName_}},
      [alive = std::weak_ptr<LiveView*>(live.self_), kept](std::string_view key) {
        // self_ owns a pointer to the LiveView, not the LiveView itself. Locking it shows that the
        // object still exists but does not keep it alive.
        const auto host = alive.lock();
        if (!host || key != DesktopNotifier::kDefaultAction) return;
        gtk_window_present((*host)->window_);
        webkit_notification_clicked(kept.get());
      },
      origin
          ? origin->scheme + "://" + origin->host + (origin->port.empty() ? "" : ":" + origin->port)
          : "",
      tag ? tag : "",
  });
  if (!shown) {
    // Dropped: the page learns its notification is gone.
    webkit_notification_close(notification);
    return TRUE;
  }
  // The page's close() takes it off the desktop.
  struct Closing {
    // The page can close its notification after the LiveView has gone; the withdrawal is then
    // skipped.
    std::weak_ptr<LiveView*> alive;
    DesktopNotifier::Shown shown;
  };
  // Connected only after show() has succeeded, so the webkit_notification_close() calls above
  // never reach this handler. The Closing object belongs to the connection, whose destroy callback
  // deletes it. The plus sign turns the lambda into the plain function pointer that G_CALLBACK can
  // cast.
  g_signal_connect_data(
      notification, "closed", G_CALLBACK(+[](WebKitNotification*, gpointer data) {
        const auto& closing = *static_cast<Closing*>(data);
        // notifier_ cannot be null here: without one, the handler returned before making this
        // connection.
        if (const auto host = closing.alive.lock()) (*host)->notifier_->withdraw(closing.shown);
      }),
      new Closing{live.self_, *shown},
      [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); }, GConnectFlags{});
  return TRUE;
}

void LiveView::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  static_cast<LiveView*>(self)->controller_.networkChanged(available);
}

}  // namespace trellis::gtk
