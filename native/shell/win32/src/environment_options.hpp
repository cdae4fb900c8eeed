// The options object handed to the runtime when the environment is created. The runtime reads
// it through the getters (and may ask for newer option interfaces, which we do not have).
#pragma once

#include <string>

#include "com.hpp"
#include "webview_abi.hpp"

namespace trellis::win32 {

struct EnvironmentOptionValues {
  std::wstring additionalBrowserArguments;
  std::wstring language;
  // Never empty: the runtime refuses an options object without one. The installed runtime's own
  // version is one it always accepts.
  std::wstring targetCompatibleBrowserVersion;
};

ComPtr<wv::ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(EnvironmentOptionValues values);

}  // namespace trellis::win32
