// The Windows backend: a Win32 message loop, one WebHost per window, and what the modules ask of
// the platform (window and monitor facts, the system opener).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime_loader.hpp"
#include "trellis/backend.hpp"
#include "trellis/open_windows.hpp"
#include "trellis/opener.hpp"
#include "web_host.hpp"

namespace trellis::win32 {

class Win32Backend final : public Backend {
 public:
  Win32Backend(RuntimeSearch search, std::unique_ptr<SystemOpener> opener);
  ~Win32Backend() override;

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

 private:
  void newWindowRequested(WebHost& host, std::string_view url);

  RuntimeSearch search_;
  std::unique_ptr<SystemOpener> opener_;
  RunHooks hooks_;
  std::optional<std::wstring> runtimeVersion_;
  bool running_ = false;
  // Declared before the hosts: the runtime's code must stay loaded while any of its objects live.
  std::vector<LoadedLibrary> runtimeLibraries_;
  // Windows closed from inside their own window procedure are swept once the loop has them back;
  // the last one to close, or a fatal error, quits the loop.
  OpenWindows<WebHost> hosts_;
};

}  // namespace trellis::win32
