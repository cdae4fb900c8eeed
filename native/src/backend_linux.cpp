// Windows on GTK, URLs and files opened by the desktop.
#include "platform_backend.hpp"
#include "trellis/gtk/gtk_backend.hpp"

namespace vireon {

trellis::Expected<std::unique_ptr<trellis::Backend>> makePlatformBackend() {
  auto backend = trellis::gtk::GtkBackend::create(trellis::gtk::desktopOpener());
  if (!backend) return backend.error();
  return std::unique_ptr<trellis::Backend>(std::move(*backend));
}

}  // namespace vireon
