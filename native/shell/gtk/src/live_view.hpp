// Keeps one web view useful when its page is not: the failure page with reconnection, reloads
// after the web process dies, the permission table, and web notifications on the desktop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_notifier.hpp"
#include "gobject_ptr.hpp"
#include "trellis/backend.hpp"
#include "trellis/live/failure_page.hpp"
#include "trellis/live/recovery.hpp"
#include "trellis/url_origin.hpp"

namespace trellis::gtk {

class LiveView {
 public:
  // `view` and `window` must outlive this; `notifier` may be null (no web notifications).
  // `network` says whether the system is online and when that changes (the program passes GIO's
  // default monitor); failed loads are tried again after `delays`.
  LiveView(const WindowSpec& spec, WebKitWebView* view, GtkWindow* window,
           DesktopNotifier* notifier, GNetworkMonitor* network, ReconnectSchedule::Delays delays);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Whether the document in the view is the failure page. It gets no native answer at all.
  bool showsFailurePage() const { return shown_.has_value(); }

 private:
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                               gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, const char* uri, GTlsCertificate*,
                              GTlsCertificateFlags errors, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                     gpointer self);
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean onRetryDue(gpointer self);

  void show(FailureKind kind, const std::string& failedUrl, std::string_view reason);
  void scheduleRetry(LiveClock::time_point due);
  void cancelRetry();
  void retry();
  std::string serviceUrl() const;

  WebKitWebView* view_;
  GtkWindow* window_;
  DesktopNotifier* notifier_;
  std::string productName_;
  std::vector<std::uint8_t> iconPixels_;
  Image icon_;
  const LiveTexts& texts_;
  std::string startUrl_;  // the address the window was opened on
  std::vector<UrlOrigin> localOrigins_;

  ReconnectSchedule reconnect_;
  CrashRecovery crashes_;
  guint retryTimer_ = 0;
  // The failure page: asked for (committing) and then shown.
  std::optional<FailureKind> committing_;
  std::optional<FailureKind> shown_;
  GObjectPtr<GNetworkMonitor> network_;
  gulong networkHandler_ = 0;
  // Lets notification clicks that come after this is gone find out.
  std::shared_ptr<LiveView*> self_;
};

}  // namespace trellis::gtk
