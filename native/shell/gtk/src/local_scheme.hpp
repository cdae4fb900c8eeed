// The local origin on this engine: a URI scheme of our own, answered inside the process.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "trellis/backend.hpp"
#include "trellis/local_origin.hpp"

namespace trellis::gtk {

inline constexpr std::string_view kLocalScheme = kLocalLabel;
inline constexpr std::string_view kLocalOrigin = kSchemeLocalOrigin;

// Finds the request handler of the web view a request came from; null when the view is not one
// of ours (then the request fails).
using LocalHandlerLookup = std::function<const LocalRequestHandler*(WebKitWebView*)>;

// Registers the scheme on `context` as secure (pages on it are secure contexts) and CORS-enabled
// (fetch and XHR work on it), answering each request through the view's handler.
void registerLocalScheme(WebKitWebContext* context, LocalHandlerLookup lookup);

}  // namespace trellis::gtk
