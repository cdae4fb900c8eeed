// Windows on GTK, URLs and files opened by the desktop.
#include "platform_backend.hpp"
#include "trellis/gtk/backend.hpp"
#include "trellis/gtk/system_opener.hpp"

namespace vireon {

trellis::Expected<std::unique_ptr<trellis::Backend>> makePlatformBackend() {
  return trellis::gtk::makeBackend(trellis::gtk::makeSystemOpener());
}

}  // namespace vireon
