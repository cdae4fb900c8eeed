/*
 * Process-wide set-up: makes the process DPI aware and sets the application id by which the
 * Windows taskbar groups its windows.
 */
#include "trellis/win32/process_setup.hpp"

#include <windows.h>
// After windows.h: the shell's application-identity call.
#include <shobjidl.h>

#include "dpi.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {

DpiAwareness becomeDpiAware() { return becomeDpiAware(systemDpiFunctions()); }

void setAppUserModelId(std::string_view appId) {
  SetCurrentProcessExplicitAppUserModelID(widen(appId).c_str());
}

}  // namespace trellis::win32
