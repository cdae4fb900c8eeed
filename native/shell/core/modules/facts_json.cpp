/*
 * Builds the JSON for monitor facts and finds the monitor for a rectangle or a point. A missing
 * name or monitor becomes JSON null, so the keys stay the same. Both searches return a pointer
 * into the caller's span, or null, which optionalMonitorJson accepts; the pointer lasts only as
 * long as that storage.
 */
#include "facts_json.hpp"

#include <algorithm>

namespace trellis::modules {

nlohmann::json positionJson(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json sizeJson(const PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json monitorJson(const MonitorFacts& monitor) {
  return {{"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json(nullptr)},
          {"position", positionJson(monitor.position)},
          {"size", sizeJson(monitor.size)},
          {"workArea",
           {{"position", positionJson(monitor.workAreaPosition)},
            {"size", sizeJson(monitor.workAreaSize)}}},
          {"scaleFactor", monitor.scaleFactor}};
}

nlohmann::json optionalMonitorJson(const MonitorFacts* monitor) {
  return monitor == nullptr ? nlohmann::json(nullptr) : monitorJson(*monitor);
}

const MonitorFacts* monitorForRect(std::span<const MonitorFacts> monitors,
                                   const PhysicalPosition& position, const PhysicalSize& size) {
  const auto overlap = [](std::int64_t start1, std::int64_t length1, std::int64_t start2,
                          std::int64_t length2) {
    // Clamped at zero because a monitor apart on both axes would otherwise multiply two negative
    // lengths into a positive area.
    return std::max<std::int64_t>(
        0, std::min(start1 + length1, start2 + length2) - std::max(start1, start2));
  };
  const MonitorFacts* best = nullptr;
  std::int64_t bestArea = 0;
  for (const MonitorFacts& monitor : monitors) {
    const std::int64_t area =
        overlap(position.x, size.width, monitor.position.x, monitor.size.width) *
        overlap(position.y, size.height, monitor.position.y, monitor.size.height);
    // A rectangle 400 wide and 300 high at x 1800 covers 120 x 300 = 36000 of a monitor ending at
    // 1920 and 84000 of the next, which wins. Ties keep the earlier monitor; zero area never
    // matches.
    if (area > bestArea) {
      best = &monitor;
      bestArea = area;
    }
  }
  return best;
}

const MonitorFacts* monitorAtPoint(std::span<const MonitorFacts> monitors, double x, double y) {
  for (const MonitorFacts& monitor : monitors) {
    const double left = monitor.position.x;
    const double top = monitor.position.y;
    // Right and bottom edges are excluded, so x = 1920 belongs to the monitor starting there, not
    // the one ending there.
    if (x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height) {
      return &monitor;
    }
  }
  return nullptr;
}

}  // namespace trellis::modules
