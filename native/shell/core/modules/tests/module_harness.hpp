// Runs built-in module commands the way the bridge does, on the headless backend: the test sets
// the facts of its windows and reads back what the modules asked of it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "trellis/headless.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules::testing {

class ModuleHarness {
 public:
  explicit ModuleHarness(AppContext context = {}) {
    auto backend = std::make_unique<HeadlessBackend>();
    backend_ = backend.get();
    services_ = std::make_unique<AppServices>(std::move(context), std::move(backend));
  }

  HeadlessBackend& backend() { return *backend_; }
  AppServices& services() { return *services_; }

  // Opens a window with one web view of the same label, and gives it `facts`.
  void openWindow(const WindowFacts& facts, std::string_view webview = {}) {
    if (!backend_->openWindow(facts.label, "trellis://localhost/index.html", webview)) {
      ADD_FAILURE() << "cannot open window " << facts.label;
    }
    backend_->setWindowFacts(facts.label, facts);
  }

  // The reply envelope: {"ok": value} or {"err": text}; null when the module does not know the
  // command.
  nlohmann::json call(Plugin& module, std::string_view command, Payload payload = {},
                      std::string_view window = "main", std::string_view webview = "main") {
    nlohmann::json envelope;
    {
      Responder responder([&](const nlohmann::json& reply) { envelope = reply; });
      CommandCall call{command, payload, {}, window, webview, responder, *services_};
      if (!module.handle(command, call)) return nullptr;
    }
    return envelope;
  }

 private:
  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<AppServices> services_;
};

inline nlohmann::json ok(nlohmann::json value) { return {{"ok", std::move(value)}}; }
inline nlohmann::json err(std::string text) { return {{"err", std::move(text)}}; }

}  // namespace trellis::modules::testing
