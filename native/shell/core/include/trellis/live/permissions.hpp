// Which web permissions a page gets. One table for every backend, so that the same request is
// answered the same way whatever engine asks.
#pragma once

#include <string_view>

namespace trellis {

enum class PermissionKind {
  Notifications,
  Camera,
  Microphone,
  Geolocation,
  ClipboardRead,
  Midi,
  PointerLock,
  DeviceInfo,
  MediaKeySystem,
  StorageAccess,
  Other,  // anything an engine adds later
};

enum class PermissionAnswer { Allow, Deny };

// `pageUrl` is the requesting page as the engine reports it; `serviceUrl` is the address the
// window was opened on (its start URL from the program's data). Only the service's own origin,
// and only when that origin is a secure context, may show notifications; everything else is
// denied without asking the user.
PermissionAnswer decidePermission(PermissionKind kind, std::string_view pageUrl,
                                  std::string_view serviceUrl);

}  // namespace trellis
