// What an App owns: the services the commands reach, the bridge, and the page scripts every window
// gets. Heap-allocated once so the backend's callbacks can hold on to it.
#pragma once

#include <string_view>
#include <vector>

#include "trellis/backend.hpp"
#include "trellis/bridge.hpp"
#include "trellis/shell.hpp"

namespace trellis {

struct AppState {
  AppState(AppContext context, std::unique_ptr<Backend> backend, std::string invocationKey,
           PluginMap plugins, CommandHandler handler, std::vector<std::string_view> initScripts);

  // Creates every window the settings mark for creation, in their order.
  Expected<void> createStartupWindows();

  AppServices services;
  Bridge bridge;
  std::vector<std::string_view> initScripts;
};

}  // namespace trellis
