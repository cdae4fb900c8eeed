/*
 * Checks the answers of decidePermission, which takes the kind of permission, the page that asks
 * and the service address. Notifications are allowed when page and service share an origin and
 * that origin is a secure context; the other kinds listed here are denied even when the two
 * addresses are identical. Each call stands alone, so the rows can be in any order.
 */
#include "trellis/live/permissions.hpp"

#include <gtest/gtest.h>

namespace trellis {
namespace {

// It has a path so that the rows show that only the origin counts: /dashboard/alerts?x=1 and / are
// both allowed against it.
constexpr std::string_view kServicePage = "https://service.example/dashboard";

TEST(Permissions, NotificationsOnlyForTheServiceOriginInASecureContext) {
  const struct {
    std::string_view page;
    std::string_view service;
    PermissionAnswer expected;
  } cases[] = {
      {"https://service.example/dashboard/alerts?x=1", kServicePage, PermissionAnswer::Allow},
      {"https://SERVICE.example:443/", kServicePage, PermissionAnswer::Allow},
      {"https://other.example/", kServicePage, PermissionAnswer::Deny},
      {"https://evil.service.example/", kServicePage, PermissionAnswer::Deny},
      {"https://service.example.evil/", kServicePage, PermissionAnswer::Deny},
      {"http://service.example/dashboard", kServicePage, PermissionAnswer::Deny},
      {"https://service.example:8443/", kServicePage, PermissionAnswer::Deny},
      {"trellis://localhost/index.html", kServicePage, PermissionAnswer::Deny},
      {"about:blank", kServicePage, PermissionAnswer::Deny},
      {"data:text/html,hi", kServicePage, PermissionAnswer::Deny},
      {"", kServicePage, PermissionAnswer::Deny},
      // No service address (a window on the program's own pages): nobody.
      {"https://service.example/", "", PermissionAnswer::Deny},
      // A service on plain http over the network is not a secure context.
      {"http://service.example/", "http://service.example/", PermissionAnswer::Deny},
      // Loopback is, as in browsers.
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/", PermissionAnswer::Allow},
      {"http://localhost:8080/a", "http://localhost:8080/", PermissionAnswer::Allow},
      {"http://[::1]:8080/a", "http://[::1]:8080/", PermissionAnswer::Allow},
      {"http://127.0.0.1:8081/a", "http://127.0.0.1:8080/", PermissionAnswer::Deny},
      {"http://127.evil.example/", "http://127.evil.example/", PermissionAnswer::Deny},
  };
  for (const auto& [page, service, expected] : cases) {
    SCOPED_TRACE(std::string(page) + " / " + std::string(service));
    EXPECT_EQ(decidePermission(PermissionKind::Notifications, page, service), expected);
  }
}

// Page and service are the same secure address, so nothing but the kind can cause the denial. The
// list is written out by hand: a new kind is checked only once it is added here.
TEST(Permissions, EveryOtherKindIsDeniedEvenToTheService) {
  for (const PermissionKind kind :
       {PermissionKind::Camera, PermissionKind::Microphone, PermissionKind::Geolocation,
        PermissionKind::ClipboardRead, PermissionKind::Midi, PermissionKind::PointerLock,
        PermissionKind::DeviceInfo, PermissionKind::MediaKeySystem, PermissionKind::StorageAccess,
        PermissionKind::Other}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(decidePermission(kind, kServicePage, kServicePage), PermissionAnswer::Deny);
  }
}

}  // namespace
}  // namespace trellis
