// The Linux backend of the Trellis shell: GTK 3 windows with one WebKitGTK web view each.
#pragma once

#include <memory>

#include "trellis/backend.hpp"
#include "trellis/opener.hpp"

namespace trellis::gtk {

// Opens the display; fails when there is none. `opener` is how URLs and files are opened (the
// desktop's handlers in the program, a recording one in tests).
Expected<std::unique_ptr<Backend>> makeBackend(std::unique_ptr<SystemOpener> opener);

}  // namespace trellis::gtk
