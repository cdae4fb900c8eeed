// One window of the program with its one web view, its bridge channel and what the engine tells
// us about the page it shows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "live_view.hpp"
#include "menu_render.hpp"
#include "trellis/backend.hpp"

namespace trellis::gtk {

class WindowHost {
 public:
  struct Callbacks {
    MessageHandler onMessage;
    // The view committed a navigation to another document, or went away with its window.
    std::function<void(std::string_view webview)> onDocumentGone;
    // The window is gone (closed by the user or destroyed).
    std::function<void(WindowHost&)> onDestroyed;
    // A C++ exception escaped a handler; the loop must end with it.
    std::function<void(std::string)> onFatal;
    // Where the page's web notifications go; null for none.
    DesktopNotifier* notifier = nullptr;
  };

  // Builds the window and its view; `parent` may be null. Shows the window when the settings
  // say so and starts loading the first address.
  WindowHost(const WindowSpec& spec, WebKitWebContext* context, std::string invocationKey,
             GtkWindow* parent, Callbacks callbacks);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_.get(); }
  WebKitWebView* view() const { return view_; }
  const LocalRequestHandler& serveLocal() const { return serveLocal_; }
  const WindowSettings& settings() const { return settings_; }

  // The URL of the document the view shows: the engine's URI as of the last committed load (or
  // same-origin change since). Never the address of a load still in progress, so a page that
  // starts navigating to another origin cannot borrow that origin for its calls.
  const std::string& pageUrl() const { return committedUrl_; }

  // Closes the window as if the user had clicked its close button.
  void close();

  // Draws `menu` as the window's menu bar above the view, its accelerators bound to the window;
  // a null menu takes the bar away. Drawing again replaces the bar.
  void showMenu(std::shared_ptr<MenuNode> menu, std::shared_ptr<const MenuActions> actions);
  // Draws the menu it shows again, from the model as it is now.
  void redrawMenu();
  const std::shared_ptr<MenuNode>& menu() const { return menu_; }
  // The bar now in the window's widget tree, or null.
  GtkMenuBar* menuBar() const { return menuBar_; }

 private:
  struct PendingReply;
  friend struct PendingReply;

  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void onUriChanged(WebKitWebView* view, GParamSpec*, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer);
  static void onDestroy(GtkWidget*, gpointer self);

  void handleMessage(JSCValue* value, WebKitScriptMessageReply* reply);
  // Keeps an unanswered reply alive: letting the engine free it would settle the page's promise.
  void holdUnanswered(WebKitScriptMessageReply* reply);

  std::string label_;
  WindowSettings settings_;
  LocalRequestHandler serveLocal_;
  Callbacks callbacks_;
  std::string committedUrl_;
  bool loadInProgress_ = false;

  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<GtkWindow> window_;
  GtkBox* box_ = nullptr;          // the menu bar over the view; owned by the window
  WebKitWebView* view_ = nullptr;  // owned by the window's widget tree
  GtkMenuBar* menuBar_ = nullptr;  // owned by the box
  GObjectPtr<GtkAccelGroup> accelerators_;
  std::shared_ptr<MenuNode> menu_;
  std::shared_ptr<const MenuActions> menuActions_;
  std::unique_ptr<LiveView> live_;
  std::deque<WebKitScriptMessageReply*> unanswered_;
  // Lets replies that outlive this host find out it is gone.
  std::shared_ptr<WindowHost*> self_;
};

}  // namespace trellis::gtk
