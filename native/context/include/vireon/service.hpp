// The one place the service's host is written; everything else derives from it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vireon {

inline constexpr std::string_view kServiceHost = "vireon.io";

namespace service_detail {
inline constexpr std::string_view kDashboardPath = "/dashboard";
inline constexpr std::size_t kDashboardUrlSize =
    sizeof("https://") - 1 + kServiceHost.size() + kDashboardPath.size();
inline constexpr auto kDashboardUrlChars = [] {
  std::array<char, kDashboardUrlSize> out{};
  std::size_t n = 0;
  for (std::string_view part : {std::string_view("https://"), kServiceHost, kDashboardPath}) {
    for (char c : part) out[n++] = c;
  }
  return out;
}();
}  // namespace service_detail

// "https://" + host + "/dashboard"
inline constexpr std::string_view kDashboardUrl{service_detail::kDashboardUrlChars.data(),
                                                service_detail::kDashboardUrlChars.size()};

}  // namespace vireon
