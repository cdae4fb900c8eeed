// Windows on GTK, URLs and files opened by the desktop.
#include "platform_backend.hpp"
#include "trellis/gtk/gtk_backend.hpp"
#include "trellis/gtk/system_opener.hpp"

namespace vireon {

trellis::Expected<std::unique_ptr<trellis::Backend>> makePlatformBackend() {
  auto backend = trellis::gtk::makeBackend(trellis::gtk::makeSystemOpener());
  if (!backend) return backend.error();
  return std::unique_ptr<trellis::Backend>(std::move(*backend));
}

}  // namespace vireon
