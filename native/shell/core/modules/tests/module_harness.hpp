// Runs built-in module commands the way the bridge does, against a backend whose facts the test
// sets and whose event deliveries it records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/backend.hpp"
#include "trellis/opener.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules::testing {

class NoOpener final : public SystemOpener {
 public:
  Expected<void> openUrl(std::string_view, std::optional<std::string_view>) override {
    return Error{"not in tests"};
  }
  Expected<void> openPath(std::string_view, std::optional<std::string_view>) override {
    return Error{"not in tests"};
  }
  Expected<void> revealItems(const std::filesystem::path&,
                             std::span<const std::filesystem::path>) override {
    return Error{"not in tests"};
  }
};

class FakeBackend final : public Backend {
 public:
  std::vector<WindowFacts> windows;
  std::vector<WebviewFacts> webviewList;
  std::vector<MonitorFacts> monitorList;
  std::optional<PhysicalPosition> cursor;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  std::vector<std::string> maximizeToggles;
  std::vector<std::string> devtoolsToggles;
  // What the menu and tray modules asked for, as a rendering backend would keep it.
  std::map<std::string, std::shared_ptr<MenuNode>> windowMenus;
  std::shared_ptr<MenuNode> appMenu;
  MenuActivated onActivate;  // of the last menu shown
  struct Popup {
    std::string window;
    std::shared_ptr<MenuNode> menu;
    std::optional<LogicalPosition> at;
  };
  std::vector<Popup> popups;
  std::vector<const MenuNode*> changed;
  std::map<std::string, TraySpec> trays;
  std::map<std::string, TrayCallbacks> trayCallbacks;
  // When set, showTray refuses with this text, as a platform refuses what it cannot show.
  std::optional<std::string> trayRefusal;

  std::vector<std::string> localOrigins() const override { return {"trellis://localhost"}; }
  Expected<void> run(RunHooks) override { return {}; }
  Expected<void> createWindow(const WindowSpec&) override { return {}; }
  void emit(std::string_view webview, const nlohmann::json& event) override {
    emitted.emplace_back(std::string(webview), event);
  }
  std::vector<std::string> windowLabels() const override {
    std::vector<std::string> labels;
    for (const WindowFacts& w : windows) labels.push_back(w.label);
    return labels;
  }
  Expected<WindowFacts> windowFacts(std::string_view label) const override {
    for (const WindowFacts& w : windows) {
      if (w.label == label) return w;
    }
    return Error{"no window labelled `" + std::string(label) + "`"};
  }
  std::vector<WebviewFacts> webviews() const override { return webviewList; }
  std::vector<MonitorFacts> monitors() const override { return monitorList; }
  Expected<PhysicalPosition> cursorPosition() const override {
    if (cursor) return *cursor;
    return Error{"no pointer"};
  }
  Expected<void> toggleMaximize(std::string_view window) override {
    maximizeToggles.emplace_back(window);
    return {};
  }
  Expected<void> toggleDevtools(std::string_view webview) override {
    devtoolsToggles.emplace_back(webview);
    return {};
  }
  SystemOpener& systemOpener() override { return opener_; }

  Expected<void> setWindowMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                               MenuActivated activated) override {
    if (!windowFacts(window)) return Error{"no window labelled `" + std::string(window) + "`"};
    windowMenus[std::string(window)] = std::move(menu);
    onActivate = std::move(activated);
    return {};
  }
  Expected<void> setAppMenu(std::shared_ptr<MenuNode> menu, MenuActivated activated) override {
    appMenu = std::move(menu);
    onActivate = std::move(activated);
    return {};
  }
  Expected<void> popupMenu(std::string_view window, std::shared_ptr<MenuNode> menu,
                           std::optional<LogicalPosition> at, MenuActivated activated) override {
    popups.push_back({std::string(window), std::move(menu), at});
    onActivate = std::move(activated);
    return {};
  }
  void menuChanged(const MenuNode& node) override { changed.push_back(&node); }
  Expected<void> showTray(const TraySpec& spec, TrayCallbacks callbacks) override {
    if (trayRefusal) return Error{*trayRefusal};
    trays[spec.id] = spec;
    trayCallbacks[spec.id] = std::move(callbacks);
    return {};
  }
  Expected<void> removeTray(std::string_view id) override {
    if (trays.erase(std::string(id)) == 0) return Error{"no tray " + std::string(id)};
    trayCallbacks.erase(std::string(id));
    return {};
  }

 private:
  NoOpener opener_;
};

class ModuleHarness {
 public:
  explicit ModuleHarness(AppContext context = {}) {
    auto backend = std::make_unique<FakeBackend>();
    backend_ = backend.get();
    runtime_ = std::make_unique<Runtime>(std::move(context), std::move(backend));
  }

  FakeBackend& backend() { return *backend_; }
  Runtime& runtime() { return *runtime_; }

  // The reply envelope: {"ok": value} or {"err": text}; null when the module does not know the
  // command.
  nlohmann::json call(Plugin& module, std::string_view command, Payload payload = {},
                      std::string_view window = "main", std::string_view webview = "main") {
    nlohmann::json envelope;
    {
      Responder responder([&](const nlohmann::json& reply) { envelope = reply; });
      CommandCall call{command, payload, {}, window, webview, responder, *runtime_};
      if (!module.handle(command, call)) return nullptr;
    }
    return envelope;
  }

 private:
  FakeBackend* backend_ = nullptr;
  std::unique_ptr<Runtime> runtime_;
};

inline nlohmann::json ok(nlohmann::json value) { return {{"ok", std::move(value)}}; }
inline nlohmann::json err(std::string text) { return {{"err", std::move(text)}}; }

}  // namespace trellis::modules::testing
