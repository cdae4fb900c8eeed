// The backend the program runs on, chosen by the platform file built into the executable
// (backend_linux.cpp or backend_windows.cpp). Tests and probes pass the headless one instead.
#pragma once

#include <memory>

#include "trellis/backend.hpp"
#include "trellis/expected.hpp"

namespace vireon {

trellis::Expected<std::unique_ptr<trellis::Backend>> makePlatformBackend();

}  // namespace vireon
