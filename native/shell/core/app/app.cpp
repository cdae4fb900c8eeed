/*
 * Assembles an application and runs it. The builder checks its input and turns a context, a
 * backend, plugins and a command handler into an App, which owns a single AppState on the heap.
 * Running gives the backend a set of callbacks: through them page messages reach the bridge, the
 * startup windows are created and a webview's registrations are dropped. The callbacks and the
 * request handlers refer to that state instead of copying it, so it must stay alive for as long as
 * the backend may call them.
 */
#include <cstdlib>
#include <iostream>
#include <set>

#include "app_state.hpp"
#include "trellis/start_url.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {
namespace {

// The local origin a window's own pages load from: a backend that serves both http and https
// forms loads them over https when the window asks for it.
std::string_view pageOrigin(const WindowSettings& window,
                            const std::vector<std::string>& localOrigins) {
  // The result is a view into localOrigins or empty, so the vector must outlive it.
  if (localOrigins.empty()) return {};
  if (window.useHttpsScheme) {
    for (const std::string& origin : localOrigins) {
      if (origin.starts_with("https://")) return origin;
    }
  }
  // Also reached when https was asked for but the backend offers no such origin.
  return localOrigins.front();
}

// Serves one window's requests on whichever local origin the request came in on.
LocalRequestHandler localRequestHandler(const AppContext& context, const WindowSettings& window,
                                        std::vector<std::string> localOrigins) {
  // Has to be worked out before the lambda's captures, which move localOrigins away.
  std::string allowedOrigin =
      windowOrigin(startUrl(window.url, pageOrigin(window, localOrigins)), window.useHttpsScheme);
  // The assets are captured by reference, so the context must outlive the handler; the origins and
  // the allowed origin belong to the handler itself.
  return [&assets = context.assets, origins = std::move(localOrigins),
          allowedOrigin = std::move(allowedOrigin)](std::string_view url) {
    // The first origin serves as the fallback for a URL that starts with none of them.
    std::string_view servedOn = origins.empty() ? std::string_view() : origins.front();
    for (const std::string& origin : origins) {
      if (url.starts_with(origin)) servedOn = origin;
    }
    return serveLocalRequest(assets, servedOn, url, allowedOrigin);
  };
}

}  // namespace

AppServices::AppServices(AppContext context, std::unique_ptr<Backend> backend)
    : context_(std::move(context)), backend_(std::move(backend)) {}

AppServices::~AppServices() = default;

// Clears all three tables together, so nothing registered by that webview is left behind in one of
// them.
void AppServices::forgetDocument(std::string_view webview) {
  pageListeners_.removeWebview(webview);
  appListeners_.removeWebview(webview);
  channels_.removeWebview(webview);
}

// The bridge's initialiser asks services for the backend and keeps working with services, so
// services must be declared before bridge: members are initialised in order of declaration.
AppState::AppState(AppContext context, std::unique_ptr<Backend> backend, std::string invocationKey,
                   PluginMap plugins, CommandHandler handler, std::vector<std::string_view> scripts)
    : services(std::move(context), std::move(backend)),
      bridge(std::move(invocationKey), services.backend().localOrigins(), services,
             std::move(plugins), std::move(handler)),
      initScripts(std::move(scripts)) {}

Expected<void> AppState::createStartupWindows() {
  const AppContext& context = services.context();
  for (const WindowSettings& window : context.settings.windows) {
    // Windows with create switched off are only described in the settings and not opened at
    // startup.
    if (!window.create) continue;
    const WindowSpec spec{window,
                          context.defaultWindowIcon,
                          initScripts,
                          localRequestHandler(context, window, services.backend().localOrigins()),
                          context.settings.appId,
                          context.settings.displayName
                              ? std::string_view(*context.settings.displayName)
                              : std::string_view(window.title),
                          context.liveTexts,
                          context.largeIconPng};
    // The first failure ends the loop; windows created before it are not undone here.
    if (Expected<void> created = services.backend().createWindow(spec); !created) {
      return Error{"Failed to setup app: " + created.error().message};
    }
  }
  return {};
}

App::App(std::unique_ptr<AppState> state) : state_(std::move(state)) {}
// Defaulted here, where AppState is a complete type, as unique_ptr needs in order to delete it.
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppServices& App::services() { return state_->services; }
Bridge& App::bridge() { return state_->bridge; }
std::string_view App::invocationKey() const { return state_->bridge.invocationKey(); }

int App::exec() {
  // The callbacks capture the heap-held state and not this object, so they do not depend on where
  // the App itself lives.
  AppState& state = *state_;
  RunCallbacks callbacks{
      state.bridge.invocationKey(),
      [&state](const PageMessage& message, ReplyFn reply) {
        state.bridge.onMessage(message, std::move(reply));
      },
      [&state] { return state.createStartupWindows(); },
      [&state](std::string_view webview) { state.services.forgetDocument(webview); },
  };
  // Failure of the backend is printed and becomes the exit code 101; a normal end gives 0.
  if (Expected<void> ran = state.services.backend().run(std::move(callbacks)); !ran) {
    std::cerr << ran.error().message << std::endl;
    return 101;
  }
  return 0;
}

// Does not return. std::exit does not unwind the stack, so automatic objects of the callers are
// not destroyed; exec() is the way to get the code back instead.
void App::run() { std::exit(exec()); }

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  for (std::unique_ptr<Plugin>& registered : plugins_) {
    // A plugin with a known name takes the earlier one's place in the list, so names stay unique
    // and the order of the init scripts is kept.
    if (registered->name() == plugin->name()) {
      registered = std::move(plugin);
      return *this;
    }
  }
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invokeHandler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

// Callable only on an rvalue, because it moves the plugins and the handler out of the builder.
Expected<App> Builder::build(AppContext context, std::unique_ptr<Backend> backend) && {
  if (!backend) return Error{"no window backend"};
  std::set<std::string_view> labels;
  for (const WindowSettings& window : context.settings.windows) {
    // insert() reports false in second when the label is already there. The set holds views into
    // the context, which is moved only after the last use of the set.
    if (!labels.insert(window.label).second) {
      return Error{"two windows are labelled \"" + window.label + "\""};
    }
  }
  Expected<std::string> key = newInvocationKey();
  if (!key) return Error{"no invocation key: " + key.error().message};

  std::vector<std::string_view> initScripts;
  // The global scripts come first, followed by those of the plugins in order of registration.
  if (context.settings.injectGlobalApi) initScripts = context.globalScripts;
  PluginMap plugins;
  for (std::unique_ptr<Plugin>& plugin : plugins_) {
    for (const std::string_view script : plugin->initScripts()) initScripts.push_back(script);
    // The name is copied before the plugin is moved into the map. emplace() would ignore a second
    // plugin of the same name, but plugin() has already ruled that out.
    const std::string name(plugin->name());
    plugins.emplace(name, std::move(plugin));
  }
  // Drops the null pointers that the moves left behind.
  plugins_.clear();

  return App(std::make_unique<AppState>(std::move(context), std::move(backend), std::move(*key),
                                        std::move(plugins), std::move(handler_),
                                        std::move(initScripts)));
}

}  // namespace trellis
