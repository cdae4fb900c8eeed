// The backend the program links: windows on GTK, URLs and files opened by the desktop.
#include "trellis/gtk/gtk_backend.hpp"

namespace trellis {

Expected<std::unique_ptr<Backend>> makeBackend() {
  auto backend = gtk::GtkBackend::create(gtk::desktopOpener());
  if (!backend) return backend.error();
  return std::unique_ptr<Backend>(std::move(*backend));
}

}  // namespace trellis
