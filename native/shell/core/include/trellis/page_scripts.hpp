// The shell's core page API: defines the global object with core.invoke and the module
// wrappers. Static text, the first of a context's global scripts.
#pragma once

#include <string_view>

namespace trellis {

extern const std::string_view kCorePageScript;

}  // namespace trellis
