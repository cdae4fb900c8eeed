// One running instance per user session on Windows. The first process of an application
// identifier creates a named object in the session's namespace and leaves its process id there;
// a later launch finds the object, brings that process's window forward and ends.
#pragma once

#include <windows.h>

#include <string_view>

#include "trellis/expected.hpp"
#include "trellis/windows_handles.hpp"

namespace trellis::win32 {

class SingleInstance {
 public:
  // Call first thing. Creates "Local\<appId>"; when it exists already, restores, raises and
  // focuses the running instance's window, and reports a hand-over. This process was just
  // started by the user, so it may still set the foreground window; it also allows the running
  // process to take the foreground itself. An error only when the object cannot be made or read.
  static Expected<SingleInstance> claim(std::string_view appId);

  // True when another process runs and was brought forward: this one has nothing to do.
  bool handedOver() const { return handedOver_; }

 private:
  using Handle = UniqueHandle;

  SingleInstance(Handle marker, bool handedOver)
      : marker_(std::move(marker)), handedOver_(handedOver) {}

  // Held for the life of the first instance; the system drops the object with the last handle.
  Handle marker_;
  bool handedOver_ = false;
};

// The window of process `processId` a second launch brings forward: its first top-level window
// that is shown or minimised and has no owner (the program's one window; dialogs are owned).
HWND instanceWindow(DWORD processId);

}  // namespace trellis::win32
