#include "live_view.hpp"

#include <memory>

#include "local_scheme.hpp"
#include "trellis/concat.hpp"
#include "trellis/live/permissions.hpp"
#include "trellis/start_url.hpp"

namespace trellis::gtk {
namespace {

LoadFailureReason reasonOf(const GError* error) {
  if (error->domain == WEBKIT_POLICY_ERROR) {
    // The answer is being saved as a file, or a decision of ours (a link handed to the system
    // opener, a refused new window) stopped the load: neither is the service failing.
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ||
                   error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE
               ? LoadFailureReason::BecameDownload
               : LoadFailureReason::Cancelled;
  }
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return LoadFailureReason::Cancelled;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureReason::NameNotResolved;
  if (error->domain == G_TLS_ERROR) return LoadFailureReason::CertificateRejected;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailureReason::ConnectionRefused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailureReason::TimedOut;
      case G_IO_ERROR_CONNECTION_CLOSED:  // the same code as G_IO_ERROR_BROKEN_PIPE
        return LoadFailureReason::ConnectionReset;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return LoadFailureReason::NoNetwork;
      default:
        break;
    }
  }
  return LoadFailureReason::Other;
}

std::string certificateProblems(GTlsCertificateFlags errors) {
  const std::pair<GTlsCertificateFlags, std::string_view> names[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "issuer not trusted"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "issued for another host"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "invalid"},
  };
  std::string out = "TLS certificate rejected:";
  for (const auto& [flag, name] : names) {
    if (errors & flag) out.append(" ").append(name).append(";");
  }
  if (out.back() == ';') out.pop_back();
  return out;
}

std::string_view terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "The web process crashed.";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "The web process exceeded its memory limit.";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "The web process was terminated.";
}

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

std::string currentUrl(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

LiveView::LiveView(const WindowSpec& spec, WebKitWebView* view, GtkWindow* window,
                   DesktopNotifier* notifier, GNetworkMonitor* network,
                   ReconnectSchedule::Delays delays)
    : view_(view),
      window_(window),
      notifier_(notifier),
      productName_(spec.productName),
      iconPixels_(spec.icon.rgba.begin(), spec.icon.rgba.end()),
      icon_{spec.icon.width, spec.icon.height, iconPixels_},
      texts_(spec.liveTexts ? *spec.liveTexts : kEnglishLiveTexts),
      startUrl_(startUrl(spec.settings.url, kLocalOrigin)),
      reconnect_(delays),
      network_(retain(network)),
      self_(std::make_shared<LiveView*>(this)) {
  if (auto local = originOf(kLocalOrigin)) localOrigins_.push_back(std::move(*local));
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(onShowNotification), this);
  networkHandler_ =
      g_signal_connect(network_.get(), "network-changed", G_CALLBACK(onNetworkChanged), this);
}

LiveView::~LiveView() {
  self_.reset();
  cancelRetry();
  g_signal_handler_disconnect(network_.get(), networkHandler_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void LiveView::show(FailureKind kind, const std::string& failedUrl, std::string_view reason) {
  committing_ = kind;
  const std::string html = failurePageHtml({productName_, icon_, kind, reason, failedUrl, texts_});
  // Standing in for the failed address: no history entry, and a native reload loads that
  // address again.
  webkit_web_view_load_alternate_html(view_, html.c_str(), failedUrl.c_str(), nullptr);
  if (retriesByItself(kind)) {
    scheduleRetry(reconnect_.failed(LiveClock::now()));
  } else {
    cancelRetry();
  }
}

void LiveView::scheduleRetry(LiveClock::time_point due) {
  cancelRetry();
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(due - LiveClock::now()).count();
  retryTimer_ = g_timeout_add(static_cast<guint>(std::max<long long>(wait, 0)), onRetryDue, this);
}

void LiveView::cancelRetry() {
  if (retryTimer_) g_source_remove(retryTimer_);
  retryTimer_ = 0;
}

gboolean LiveView::onRetryDue(gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  live.retryTimer_ = 0;
  live.reconnect_.attempted();
  live.retry();
  return G_SOURCE_REMOVE;
}

void LiveView::retry() { webkit_web_view_reload(view_); }

gboolean LiveView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  LoadFailureReason reason = reasonOf(error);
  if (reason != LoadFailureReason::Cancelled && reason != LoadFailureReason::BecameDownload &&
      !g_network_monitor_get_network_available(live.network_.get())) {
    reason = LoadFailureReason::NoNetwork;
  }
  const std::string failedUrl = uri ? uri : "";
  const auto kind = failurePageFor(reason, failedUrl, live.localOrigins_);
  if (!kind) return FALSE;
  live.show(*kind, failedUrl, error->message);
  return TRUE;
}

gboolean LiveView::onTlsFailed(WebKitWebView*, const char* uri, GTlsCertificate*,
                               GTlsCertificateFlags errors, gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // Never an exception for the certificate: the page offers Retry only.
  live.show(FailureKind::NotSecure, uri ? uri : "", certificateProblems(errors));
  return TRUE;
}

void LiveView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  live.shown_ = live.committing_;
  live.committing_.reset();
  if (!live.shown_) {
    live.reconnect_.succeeded();
    live.cancelRetry();
  }
}

void LiveView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                   gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  switch (live.crashes_.crashed(LiveClock::now())) {
    case CrashAction::Reload:
      live.retry();
      break;
    case CrashAction::ShowFailurePage:
      live.show(FailureKind::Crashed, currentUrl(live.view_), terminationText(reason));
      break;
  }
}

gboolean LiveView::onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  const bool allowed = !live.shown_ && decidePermission(kindOf(request), currentUrl(live.view_),
                                                        live.startUrl_) == PermissionAnswer::Allow;
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean LiveView::onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                      gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  // The permission was checked when it was granted; the page may have gone elsewhere since.
  if (!live.notifier_ || live.shown_ ||
      decidePermission(PermissionKind::Notifications, currentUrl(live.view_), live.startUrl_) !=
          PermissionAnswer::Allow) {
    webkit_notification_close(notification);
    return TRUE;
  }
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const char* tag = webkit_notification_get_tag(notification);
  std::shared_ptr<WebKitNotification> kept(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                                           g_object_unref);
  const auto origin = originOf(currentUrl(live.view_));
  const auto shown = live.notifier_->show({
      live.productName_,
      title ? title : "",
      body ? body : "",
      {{std::string(DesktopNotifier::kDefaultAction), live.productName_}},
      [alive = std::weak_ptr<LiveView*>(live.self_), kept](std::string_view key) {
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
    std::weak_ptr<LiveView*> alive;
    DesktopNotifier::Shown shown;
  };
  g_signal_connect_data(
      notification, "closed", G_CALLBACK(+[](WebKitNotification*, gpointer data) {
        const auto& closing = *static_cast<Closing*>(data);
        if (const auto host = closing.alive.lock()) (*host)->notifier_->withdraw(closing.shown);
      }),
      new Closing{live.self_, *shown},
      [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); }, GConnectFlags{});
  return TRUE;
}

void LiveView::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  auto& live = *static_cast<LiveView*>(self);
  if (available && live.shown_ && retriesByItself(*live.shown_)) {
    live.scheduleRetry(live.reconnect_.networkBack(LiveClock::now()));
  }
}

}  // namespace trellis::gtk
