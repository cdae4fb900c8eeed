// Everything a program hands the shell at start-up. Built once, then owned by the shell and only
// read until the process ends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "trellis/assets.hpp"
#include "trellis/live/live_texts.hpp"
#include "trellis/policy.hpp"
#include "trellis/settings.hpp"

namespace trellis {

struct AppContext {
  AppSettings settings;
  PackageDetails packageDetails;
  Image defaultWindowIcon;
  // The same icon drawn large (128 pixels square), as PNG, for pages of our own that show it at
  // 64 CSS pixels sharp on a screen of twice the density; static. May be empty.
  std::span<const std::uint8_t> largeIconPng;
  AccessPolicy accessPolicy;
  AssetTable assets;
  // Page scripts run at document start in every top frame, in this order; static text.
  std::vector<std::string_view> globalScripts;
  // The words of the page shown when a window's page cannot be; static.
  const LiveTexts* liveTexts = &kEnglishLiveTexts;
};

}  // namespace trellis
