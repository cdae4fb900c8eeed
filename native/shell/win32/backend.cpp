// The Windows backend as far as this build goes: it probes for the web-view runtime when its
// loop starts and shows the missing-runtime dialog, but it has no web view yet. Every window
// creation therefore fails with a clear error, which ends the program with its fatal line;
// nothing here pretends that a window exists.
#include <string>

#include "trellis/opener.hpp"
#include "trellis/win32/backend.hpp"
#include "trellis/win32/missing_runtime_dialog.hpp"
#include "trellis/win32/runtime_probe.hpp"

namespace trellis {
namespace {

constexpr std::string_view kNoWebview = "the Windows web view is not part of this build";

Error noWindow(std::string_view label) {
  return Error{"no window labelled \"" + std::string(label) + "\""};
}

class Win32Opener final : public SystemOpener {
 public:
  Expected<void> openUrl(std::string_view, std::optional<std::string_view>) override {
    return Error{std::string(kNoWebview)};
  }
  Expected<void> openPath(std::string_view, std::optional<std::string_view>) override {
    return Error{std::string(kNoWebview)};
  }
  Expected<void> revealItems(const std::filesystem::path&,
                             std::span<const std::filesystem::path>) override {
    return Error{std::string(kNoWebview)};
  }
};

class Win32Backend final : public Backend {
 public:
  // Nothing is served in-process until a web view exists.
  std::vector<std::string> localOrigins() const override { return {}; }

  Expected<void> run(RunHooks hooks) override {
    runtimeFound_ = win32::runtimeInstalled();
    // No window can be created, so once the start-up windows are handled there is nothing
    // left for a loop to wait on.
    return hooks.onReady();
  }

  Expected<void> createWindow(const WindowSpec&) override {
    if (!runtimeFound_) {
      win32::showMissingRuntimeDialog();
      return Error{std::string(win32::kMissingRuntimeError)};
    }
    return Error{std::string(kNoWebview)};
  }

  // No web view exists, so there is no page to deliver to.
  void emit(std::string_view, const nlohmann::json&) override {}

  std::vector<std::string> windowLabels() const override { return {}; }
  Expected<WindowFacts> windowFacts(std::string_view window) const override {
    return noWindow(window);
  }
  std::vector<WebviewFacts> webviews() const override { return {}; }
  std::vector<MonitorFacts> monitors() const override { return {}; }
  Expected<PhysicalPosition> cursorPosition() const override {
    return Error{std::string(kNoWebview)};
  }
  Expected<void> toggleMaximize(std::string_view window) override { return noWindow(window); }
  Expected<void> toggleDevtools(std::string_view webview) override {
    return Error{"no web view labelled \"" + std::string(webview) + "\""};
  }

  SystemOpener& systemOpener() override { return opener_; }

 private:
  bool runtimeFound_ = false;
  Win32Opener opener_;
};

}  // namespace

std::unique_ptr<Backend> win32::newBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace trellis
