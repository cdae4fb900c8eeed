// The short-lived thread the application context is built on: a fixed name and an 8 MiB stack,
// both set through the OS thread API because std::thread can set neither. The build is deep,
// recursive work (parsing and resolving the compiled-in data), and the main thread's stack is
// whatever the platform gives it (1 MiB on Windows), so the build gets a stack of a size we
// choose instead. The name is what a debugger or a crash report shows for the thread, so a
// failure during the build is recognisable as one.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "trellis/expected.hpp"

namespace vireon {

inline constexpr std::string_view kContextThreadName = "vireon-generated-context-creator";
static_assert(kContextThreadName.size() == 32);
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `body` on a new thread named kContextThreadName with a kContextThreadStackBytes stack and
// waits for it to end. The error is the OS's text when the thread cannot be started.
trellis::Expected<void> runOnContextThread(std::function<void()> body);

}  // namespace vireon
