// A small shell on the headless backend with a hand-made policy and an "echo" plugin, for the
// bridge's own rules independent of any product's policy.
#pragma once

#include <stdexcept>

#include "trellis/headless.hpp"
#include "trellis/shell.hpp"

namespace trellis::testing_support {

// Builds a grant limited by window and origin alone. With the default origin, local pages pass and
// remote ones are refused, as the bridge tests show.
inline CommandGrant grant(std::vector<std::string> windows, GrantOrigin origin = {}) {
  return CommandGrant{std::move(windows), {}, std::move(origin), std::nullopt};
}

// echo|say answers its payload; echo|stash leaves it as channel data; echo|throw throws;
// echo|silent forgets to answer; echo|reenter makes a nested call through the bridge.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  std::vector<std::string_view> initScripts() const override { return {"echo-init"}; }
  // Receives the part of the key after the bar, so "plugin:echo|say" arrives as "say". Returning
  // true means the call was taken, even if no answer was given; false makes the bridge report the
  // command as not found.
  bool handle(std::string_view command, CommandCall& call) override {
    if (command == "say") {
      // Bytes are answered with their count, since a reply is JSON; a JSON payload is returned
      // unchanged.
      if (call.payload.isBytes()) {
        call.responder.resolve(call.payload.bytes()->size());
      } else {
        call.responder.resolve(*call.payload.json());
      }
    } else if (command == "stash") {
      // The data is stored under the calling web view, and the page gets just the id with which to
      // fetch it.
      call.responder.resolve(call.services.channels().put(call.webview, *call.payload.json()));
    } else if (command == "throw") {
      throw std::runtime_error("boom");
    } else if (command == "silent") {
    } else if (command == "reenter") {
      // The cast is to a reference, so on another backend it throws std::bad_cast instead of
      // giving null.
      auto& backend = dynamic_cast<HeadlessBackend&>(call.services.backend());
      call.responder.resolve(backend.invoke(call.webview, "plugin:echo|say", "inner").value());
    } else {
      return false;
    }
    return true;
  }
};

inline AccessPolicy testPolicy(bool appCommandsListed = false) {
  AccessPolicy::Parts parts;
  // "unknown" is granted although EchoPlugin does not handle it, so tests can reach the not-found
  // answer behind the access check.
  for (const char* command : {"say", "stash", "throw", "silent", "reenter", "unknown"}) {
    parts.allowed[std::string("plugin:echo|") + command] = {grant({"main"})};
  }
  // The star admits any window label, so this grant depends on the address alone. EchoPlugin has
  // no such command, and a call that passes ends as not found.
  parts.allowed["plugin:echo|remote"] = {
      grant({"*"}, GrantOrigin{GrantOrigin::Kind::Remote, "https://ok.example/*"})};
  parts.allowed["plugin:absent|say"] = {grant({"main"})};
  parts.allowed["listed"] = {grant({"main"})};
  // When true, program commands need a grant like the "listed" one above; when false, they pass
  // from local pages without one.
  parts.appCommandsListed = appCommandsListed;
  return AccessPolicy(std::move(parts));
}

inline AppContext testContext(AccessPolicy policy = testPolicy()) {
  AppContext context;
  WindowSettings main;
  main.label = "main";
  main.title = "Test";
  // The window starts on a remote page that the echo grants do not cover, so a test has to
  // navigate to a local page before its calls can pass.
  main.url.target = WebviewUrl::External{"https://remote.example/start"};
  context.settings.windows.push_back(main);
  context.settings.injectGlobalApi = true;
  context.accessPolicy = std::move(policy);
  context.globalScripts = {"global-1", "global-2"};
  return context;
}

// `own` answers the program command "hello" and nothing else.
inline bool own(CommandCall& call) {
  // Returning false without touching the responder leaves the answer to the bridge, which reports
  // the command as not found.
  if (call.name != "hello" && call.name != "listed") return false;
  call.responder.resolve("hi");
  return true;
}

// Start-up is finished once construction succeeds: the app is built and exec has returned 0 with
// the windows open. Failures are thrown because a constructor has no other result to give.
struct TestShell {
  explicit TestShell(AppContext context = testContext()) {
    auto owned = std::make_unique<HeadlessBackend>();
    // The pointer is taken before the backend moves into the app, which then owns it. It must not
    // be used after app is gone.
    backend = owned.get();
    Builder builder;
    builder.plugin(std::make_unique<EchoPlugin>());
    builder.invokeHandler(own);
    Expected<App> built = std::move(builder).build(std::move(context), std::move(owned));
    if (!built) throw std::runtime_error(built.error().message);
    app.emplace(std::move(built.value()));
    if (app->exec() != 0) throw std::runtime_error("start-up windows failed");
  }

  // Optional because the app exists only after build succeeds inside the constructor body.
  std::optional<App> app;
  HeadlessBackend* backend = nullptr;
};

}  // namespace trellis::testing_support
