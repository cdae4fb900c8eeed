// The opener's system side on Linux: the desktop's default handlers through GIO, and the file
// manager through its D-Bus interface. Nothing here ever builds a command line.
#pragma once

#include <memory>

#include "trellis/opener.hpp"

namespace trellis::gtk {

std::unique_ptr<SystemOpener> makeSystemOpener();

}  // namespace trellis::gtk
