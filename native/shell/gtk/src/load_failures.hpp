// What the engine reports about failed loads and dead web processes, in the shell core's terms
// and with the technical line the failure page prints under its sentence.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "trellis/live/load_failure.hpp"

namespace trellis::gtk {

// Why a main-frame load failed.
LoadFailureReason reasonOf(const GError* error);

// The technical line for a certificate the engine rejected.
std::string certificateProblems(GTlsCertificateFlags errors);

// The technical line for a web process whose end took the page with it.
std::string_view terminationText(WebKitWebProcessTerminationReason reason);

}  // namespace trellis::gtk
