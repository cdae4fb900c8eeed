// Compiled into each program that links the backend rather than into its archive: the core
// calls makeBackend from its own archive, which the linker reads after this one.
#include "trellis/win32/backend.hpp"

namespace trellis {

Expected<std::unique_ptr<Backend>> makeBackend() { return win32::newBackend(); }

}  // namespace trellis
