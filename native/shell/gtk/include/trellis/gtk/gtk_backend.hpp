// The Linux backend: GTK 3 windows with one WebKitGTK web view each, on GLib's main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/backend.hpp"
#include "trellis/opener.hpp"

namespace trellis::gtk {

// The desktop's own handlers: GIO for URLs and files, the file manager's D-Bus interface for
// revealing items. Never a shell command line.
std::unique_ptr<SystemOpener> desktopOpener();

class WindowHost;
class WebContexts;

class GtkBackend final : public Backend {
 public:
  // Opens the display; fails when there is none. `opener` is how URLs and files are opened
  // (the desktop's handlers in the program, a recording one in tests).
  static Expected<std::unique_ptr<GtkBackend>> create(std::unique_ptr<SystemOpener> opener);
  ~GtkBackend() override;

  // Backend
  std::vector<std::string> localOrigins() const override;
  Expected<void> run(RunHooks hooks) override;
  Expected<void> createWindow(const WindowSpec& spec) override;
  void emit(std::string_view webview, const nlohmann::json& event) override;
  std::vector<std::string> windowLabels() const override;
  Expected<WindowFacts> windowFacts(std::string_view window) const override;
  std::vector<WebviewFacts> webviews() const override;
  std::vector<MonitorFacts> monitors() const override;
  Expected<PhysicalPosition> cursorPosition() const override;
  Expected<void> toggleMaximize(std::string_view window) override;
  Expected<void> toggleDevtools(std::string_view webview) override;
  SystemOpener& systemOpener() override { return *opener_; }

  // For the end-to-end tests and benchmarks that drive real pages: the widgets of a window
  // that is open now, or null.
  WebKitWebView* webView(std::string_view label) const;
  GtkWindow* gtkWindow(std::string_view label) const;

 private:
  explicit GtkBackend(std::unique_ptr<SystemOpener> opener);

  WindowHost* find(std::string_view label) const;
  void windowDestroyed(WindowHost& host);
  void fail(std::string message);
  void quit();

  std::unique_ptr<SystemOpener> opener_;
  std::unique_ptr<WebContexts> contexts_;
  std::vector<std::unique_ptr<WindowHost>> hosts_;   // in creation order
  std::vector<std::unique_ptr<WindowHost>> closed_;  // freed once their signals have returned
  RunHooks hooks_;
  GMainLoop* loop_ = nullptr;  // while run() runs
  guint ready_ = 0;            // pending start-up callback
  guint sweep_ = 0;            // pending release of closed windows
  std::optional<std::string> fatal_;
};

}  // namespace trellis::gtk
