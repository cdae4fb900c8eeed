// The Trellis window shell as a program sees it: a builder that collects plugins and the
// program's command handler, and the application it builds from an AppContext and runs.
// Commands reach plugins and the handler as CommandCall values; each call is answered exactly
// once through its Responder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/context.hpp"
#include "trellis/expected.hpp"
#include "trellis/listeners.hpp"
#include "trellis/payload.hpp"
#include "trellis/policy.hpp"

namespace trellis {

class Backend;
class Bridge;
class AppServices;

// Sends one reply envelope to the calling page: {"ok": <value>} or {"err": "<text>"}.
using ReplyFn = std::function<void(const nlohmann::json& envelope)>;

// The one answer of one call. Answering twice is a programming error; a call that leaves its
// handler unanswered is answered with an error by the destructor, so no page promise hangs.
class Responder {
 public:
  explicit Responder(ReplyFn send) : send_(std::move(send)) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(nlohmann::json value);
  void reject(std::string message);
  // Resolves with the value, or rejects with the error's text: how a command's result reaches
  // the page.
  void settle(Expected<nlohmann::json> result);
  bool answered() const { return answered_; }

 private:
  void answer(nlohmann::json envelope);

  ReplyFn send_;
  bool answered_ = false;
};

// One command call that passed the access check, as a plugin or the program's handler sees it.
struct CommandCall {
  std::string_view
      name;  // the full command key as the page gave it ("greet", "plugin:window|title")
  const Payload& payload;
  std::span<const CommandGrant* const> grants;  // what the access check resolved; may be empty
  std::string_view window;                      // label of the calling window
  std::string_view webview;                     // label of the calling web view
  Responder& responder;
  AppServices& services;
};

// The program's command handler: answers a call it knows and returns true, or returns false and
// leaves the call untouched (the shell then answers "Command <name> not found").
using CommandHandler = std::function<bool(CommandCall&)>;

// A named command set reached as "plugin:<name>|<command>". The built-in modules are plugins too.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Added at document start of every top frame, after the context's global scripts, in
  // registration order. Static text.
  virtual std::vector<std::string_view> initScripts() const { return {}; }
  // `command` is the part of the key after "|". Answers and returns true, or returns false for a
  // command this plugin does not have, leaving the call unanswered.
  virtual bool handle(std::string_view command, CommandCall& call) = 0;
};

// Native objects handed to pages by id (images, menus); "plugin:resources|close" drops them.
class ResourceTable {
 public:
  struct Resource {
    virtual ~Resource() = default;
  };

  std::uint32_t add(std::unique_ptr<Resource> resource);
  Resource* get(std::uint32_t id) const;
  template <class T>
  T* getAs(std::uint32_t id) const {
    return dynamic_cast<T*>(get(id));
  }
  // False when no resource has that id.
  bool close(std::uint32_t id);

 private:
  std::map<std::uint32_t, std::unique_ptr<Resource>> resources_;
  std::uint32_t nextId_ = 1;
};

// Data a command leaves for a page to fetch later through the bridge's channel-data command,
// instead of putting it into its reply. Each entry belongs to the web view it was made for and
// can be fetched once, by that web view only.
class ChannelTable {
 public:
  std::uint32_t put(std::string_view webview, nlohmann::json data);
  std::optional<nlohmann::json> take(std::string_view webview, std::uint32_t id);
  // Everything left for the web view and not taken.
  void removeWebview(std::string_view webview);

 private:
  struct Entry {
    std::string webview;
    nlohmann::json data;
  };
  std::map<std::uint32_t, Entry> entries_;
  std::uint32_t nextId_ = 1;
};

// What plugins and modules reach while they answer a call. Lives as long as the App.
class AppServices {
 public:
  AppServices(AppContext context, std::unique_ptr<Backend> backend);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  const AppContext& context() const { return context_; }
  Backend& backend() { return *backend_; }
  ResourceTable& resources() { return resources_; }
  ChannelTable& channels() { return channels_; }
  // Page-event listeners: registered through the event module, reached by every module that
  // raises events (menu activations, tray clicks).
  ListenerList& pageListeners() { return pageListeners_; }
  // App-level listeners (the app module's).
  ListenerList& appListeners() { return appListeners_; }

  // The document a web view showed is gone (it navigated to another, or the view closed): its
  // listeners and the channel data it did not take go with it.
  void forgetDocument(std::string_view webview);

 private:
  AppContext context_;
  std::unique_ptr<Backend> backend_;
  ResourceTable resources_;
  ChannelTable channels_;
  ListenerList pageListeners_;
  ListenerList appListeners_;
};

struct AppState;

class App {
 public:
  explicit App(std::unique_ptr<AppState> state);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the backend's event loop: creates the windows the settings mark for creation when the
  // loop is ready, and ends the process with status 0 when the last window closes, or with 101
  // after writing the failure's line to standard error.
  [[noreturn]] void run();
  // The same loop, returning the exit status instead of ending the process; the fatal line is
  // written all the same. For backends whose loop returns (headless) and for tests.
  int exec();

  AppServices& services();
  Bridge& bridge();
  // The per-run invocation key pages must send with each call.
  std::string_view invocationKey() const;

 private:
  std::unique_ptr<AppState> state_;
};

class Builder {
 public:
  // The shell's built-in modules, no other plugin, and a command handler that knows no command.
  static Builder defaults();

  // Registers `plugin`, replacing a registered plugin of the same name.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invokeHandler(CommandHandler handler);

  // Builds on `backend`, which the program chose for its platform (or a test, headless).
  Expected<App> build(AppContext context, std::unique_ptr<Backend> backend) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
};

}  // namespace trellis
