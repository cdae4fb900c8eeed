// The product's compiled-in context: settings, package facts, icon, page scripts and the
// resolved access policy, assembled around the embedded asset table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trellis/context.hpp"
#include "trellis/expected.hpp"

namespace vireon {

// The two texts the context parses while it is built. Only the product's values are ever used
// by the program; the parameter exists so the parse failures can be exercised.
struct ContextTexts {
  std::string_view dashboardUrl;
  std::string_view versionText;
};

// Builds the context in one pass; the only failures are the two parses of `texts`.
trellis::Expected<trellis::AppContext> buildAppContext(trellis::AssetTable assets,
                                                       const ContextTexts& texts);
// The product: the dashboard URL and the package version "1.0.0".
trellis::Expected<trellis::AppContext> buildAppContext(trellis::AssetTable assets);

// The label of the program's one window.
inline constexpr std::string_view kMainWindowLabel = "main";

// Reverse-domain identifier: the host's labels in reverse order, then "app" ("io.vireon.app").
std::string appIdFromHost(std::string_view host);

// The module manifests, in module-key order, and the one capability the program grants.
std::vector<trellis::ModuleManifest> moduleManifests();
trellis::Capability grantedCapability();

}  // namespace vireon
