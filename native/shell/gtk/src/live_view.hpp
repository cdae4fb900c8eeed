// One web view on the core's LiveController (the failure page, reconnection, reloads after the web
// process dies, navigations to the local origin), plus the permission table and web notifications
// on the desktop.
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
#include "trellis/live/live_controller.hpp"

namespace trellis::gtk {

class LiveView : private LiveActions {
 public:
  // `view` and `window` must outlive this; `notifier` may be null (no web notifications).
  // `network` says whether the system is online and when that changes (the program passes GIO's
  // default monitor); failed loads are tried again after `delays`.
  LiveView(const WindowSpec& spec, WebKitWebView* view, GtkWindow* window,
           DesktopNotifier* notifier, GNetworkMonitor* network, ReconnectSchedule::Delays delays);
  ~LiveView() override;
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Loads the view's first page.
  void open() { controller_.open(); }
  // Whether the document in the view is the failure page. It gets no native answer at all.
  bool showsFailurePage() const { return controller_.showsFailurePage(); }

 private:
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                               gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, const char* uri, GTlsCertificate*,
                              GTlsCertificateFlags errors, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                     gpointer self);
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean onRetryDue(gpointer self);

  void load(const std::string& url) override;
  void showPage(const std::string& html, const std::string& address) override;
  void replacePage(const std::string& url) override;
  void reload() override;
  void startTimer(std::chrono::milliseconds delay) override;
  void stopTimer() override;

  WebKitWebView* view_;
  GtkWindow* window_;
  DesktopNotifier* notifier_;
  std::string productName_;
  std::string startUrl_;  // the address the window was opened on
  LiveController controller_;
  guint retryTimer_ = 0;
  GObjectPtr<GNetworkMonitor> network_;
  gulong networkHandler_ = 0;
  // Lets notification clicks that come after this is gone find out.
  std::shared_ptr<LiveView*> self_;
};

}  // namespace trellis::gtk
