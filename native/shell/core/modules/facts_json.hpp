// The JSON shapes of the backend's window, monitor and web-view facts (documented in
// js/COMMANDS.md).
#pragma once

#include <span>

#include <nlohmann/json.hpp>

#include "trellis/backend.hpp"

namespace trellis::modules {

nlohmann::json positionJson(const PhysicalPosition& position);
nlohmann::json sizeJson(const PhysicalSize& size);
nlohmann::json monitorJson(const MonitorFacts& monitor);
nlohmann::json optionalMonitorJson(const MonitorFacts* monitor);

// The monitor that holds the largest part of the rectangle; null when none overlaps it.
const MonitorFacts* monitorForRect(std::span<const MonitorFacts> monitors,
                                   const PhysicalPosition& position, const PhysicalSize& size);
// The monitor whose area contains the point (left/top edges inclusive); null when none does.
const MonitorFacts* monitorAtPoint(std::span<const MonitorFacts> monitors, double x, double y);

}  // namespace trellis::modules
