#include "trellis/live/permissions.hpp"

#include <algorithm>
#include <array>

#include "trellis/url_origin.hpp"

namespace trellis {
namespace {

enum class Grantee { Nobody, ServiceOrigin };

struct PermissionRule {
  PermissionKind kind;
  Grantee grantee;
};

// The whole decision. A page of the service may tell the user about its own events; nothing
// else a page can ask for (devices, location, the clipboard, ...) is something the dashboard
// needs, and a prompt for it would only train users to click "allow".
constexpr std::array kPermissionRules{
    PermissionRule{PermissionKind::Notifications, Grantee::ServiceOrigin},
    PermissionRule{PermissionKind::Camera, Grantee::Nobody},
    PermissionRule{PermissionKind::Microphone, Grantee::Nobody},
    PermissionRule{PermissionKind::Geolocation, Grantee::Nobody},
    PermissionRule{PermissionKind::ClipboardRead, Grantee::Nobody},
    PermissionRule{PermissionKind::Midi, Grantee::Nobody},
    PermissionRule{PermissionKind::PointerLock, Grantee::Nobody},
    PermissionRule{PermissionKind::DeviceInfo, Grantee::Nobody},
    PermissionRule{PermissionKind::MediaKeySystem, Grantee::Nobody},
    PermissionRule{PermissionKind::StorageAccess, Grantee::Nobody},
    PermissionRule{PermissionKind::Other, Grantee::Nobody},
};

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as a dotted quad.
  return host.starts_with("127.") && std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= '0' && c <= '9') || c == '.';
         });
}

// What browsers call a potentially trustworthy origin: only there do pages get powerful
// features, so a service reached over plain http on the network never does.
bool isSecureContext(const UrlOrigin& origin) {
  return origin.scheme == "https" || (origin.scheme == "http" && isLoopbackHost(origin.host));
}

}  // namespace

PermissionAnswer decidePermission(PermissionKind kind, std::string_view pageUrl,
                                  std::string_view serviceUrl) {
  const auto rule = std::find_if(kPermissionRules.begin(), kPermissionRules.end(),
                                 [kind](const PermissionRule& r) { return r.kind == kind; });
  if (rule == kPermissionRules.end() || rule->grantee == Grantee::Nobody) {
    return PermissionAnswer::Deny;
  }
  const auto page = originOf(pageUrl);
  const auto service = originOf(serviceUrl);
  if (!page || !service || *page != *service || !isSecureContext(*service)) {
    return PermissionAnswer::Deny;
  }
  return PermissionAnswer::Allow;
}

}  // namespace trellis
