// Windows on the system web-view runtime.
#include "platform_backend.hpp"
#include "trellis/win32/backend.hpp"

namespace vireon {

trellis::Expected<std::unique_ptr<trellis::Backend>> makePlatformBackend() {
  return trellis::win32::makeBackend();
}

}  // namespace vireon
