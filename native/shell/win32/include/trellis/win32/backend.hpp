// The Windows backend of the Trellis shell.
#pragma once

#include <memory>

#include "trellis/backend.hpp"

namespace trellis::win32 {

std::unique_ptr<Backend> makeBackend();

}  // namespace trellis::win32
