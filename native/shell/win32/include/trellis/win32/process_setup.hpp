// What the Windows entry point does first, before anything of the program makes a window (COM's
// apartment makes a hidden one): the DPI awareness and the application's identity both apply
// only to windows made after they are set.
#pragma once

#include <string_view>

namespace trellis::win32 {

enum class DpiAwareness { Unaware, System, PerMonitor, PerMonitorV2 };

// Per-monitor DPI awareness, version 2 where the system has it; on a Windows without the call
// the process stays unaware and the system scales its windows. The awareness the process has
// afterwards: every window's figures follow it, so none is an error.
DpiAwareness becomeDpiAware();

// The process's application user model ID: the taskbar groups its windows with a shortcut that
// carries the same ID, and the system attributes its notifications to it. A system that refuses
// it costs only that grouping, so a refusal is not reported.
void setAppUserModelId(std::string_view appId);

}  // namespace trellis::win32
