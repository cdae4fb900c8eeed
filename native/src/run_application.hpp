// The program's start-up: assemble the shell, build the application context on its own thread,
// then hand over to the shell's event loop. Never returns; every fatal failure writes its line to
// standard error and ends the process with status 101.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "trellis/backend.hpp"
#include "trellis/context.hpp"
#include "trellis/expected.hpp"
#include "trellis/shell.hpp"

namespace vireon {

inline constexpr std::string_view kThreadFailedPrefix = "unable to create thread with 8MiB stack: ";
inline constexpr std::string_view kContextFailedLine =
    "generated application context failed during creation";
inline constexpr std::string_view kBuildFailedPrefix = "error while running trellis application: ";
inline constexpr int kFatalExitStatus = 101;

using BackendFactory = std::function<trellis::Expected<std::unique_ptr<trellis::Backend>>()>;

// The steps tests replace to reach the failure paths; runApplication uses the real ones.
struct StartupSteps {
  // Runs its argument on the context thread and waits for it; an error when no thread starts.
  std::function<trellis::Expected<void>(std::function<void()>)> runOnContextThread;
  std::function<trellis::Expected<trellis::AppContext>()> buildContext;
  // Called once the context is built; its failure ends start-up like a failed build.
  BackendFactory makeBackend;
};

// The real context thread and context, on the backend `makeBackend` makes.
StartupSteps productSteps(BackendFactory makeBackend);

// The shell as the program assembles it: the shell's defaults, the opener with link
// interception on, and the CommandRegistry as the command handler.
trellis::Builder productBuilder();

[[noreturn]] void runApplication(BackendFactory makeBackend);
[[noreturn]] void runApplicationWith(const StartupSteps& steps);

}  // namespace vireon
