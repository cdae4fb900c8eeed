/*
 * Carries start-up through in a fixed order: builder, context on its own thread, backend, app,
 * event loop. A failure at any checked step ends in fatal(), so each later step can use the
 * earlier results without testing them again. The steps arrive as a StartupSteps value, which lets
 * the same sequence run with replaced parts.
 */
#include "run_application.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

#include "command_registry.hpp"
#include "context_thread.hpp"
#include "trellis/opener_plugin.hpp"
#include "trellis/shell.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"

namespace vireon {
namespace {

[[noreturn]] void fatal(std::string_view line) {
  std::cerr << line << std::endl;
  // std::exit skips the destructors of the caller's locals, so nothing held on the stack is
  // released here.
  std::exit(kFatalExitStatus);
}

}  // namespace

StartupSteps productSteps(BackendFactory makeBackend) {
  return {
      runOnContextThread,
      [] { return buildAppContext(embeddedAssets()); },
      std::move(makeBackend),
  };
}

trellis::Builder productBuilder() {
  trellis::Builder builder = trellis::Builder::defaults();
  builder.plugin(std::make_unique<trellis::OpenerPlugin>(
      trellis::OpenerPlugin::Options{.interceptLinks = true}));
  // The closure owns the registry and hands back dispatch's result, which is false when the name
  // is not one of its own.
  builder.invokeHandler([registry = CommandRegistry{}](trellis::CommandCall& call) {
    return registry.dispatch(call);
  });
  return builder;
}

void runApplication(BackendFactory makeBackend) {
  runApplicationWith(productSteps(std::move(makeBackend)));
}

void runApplicationWith(const StartupSteps& steps) {
  trellis::Builder builder = productBuilder();

  // Filled on the context thread; the main thread reads it only after the thread has ended.
  std::optional<trellis::Expected<trellis::AppContext>> built;
  const trellis::Expected<void> ran = steps.runOnContextThread([&built, &steps] {
    try {
      built.emplace(steps.buildContext());
    } catch (const std::exception&) {
      // Out of memory while building: reported below like any failed build.
      built.reset();
    }
  });
  if (!ran) fatal(std::string(kThreadFailedPrefix) + ran.error().message);
  // Emptiness is tested first because dereferencing an empty optional is undefined. It is empty
  // after a caught exception, and holds an error when buildContext reported one.
  if (!built || !*built) fatal(kContextFailedLine);

  trellis::Expected<std::unique_ptr<trellis::Backend>> backend = steps.makeBackend();
  if (!backend) fatal(std::string(kBuildFailedPrefix) + backend.error().message);
  trellis::Expected<trellis::App> app =
      std::move(builder).build(std::move(built->value()), std::move(*backend));
  if (!app) fatal(std::string(kBuildFailedPrefix) + app.error().message);
  // This function is declared [[noreturn]], so run() must end the process itself.
  app->run();
}

}  // namespace vireon
