// Read-only window queries answered from the backend's facts, plus the maximize toggle that a
// page's title-bar double click asks for. Every command takes an optional "label"; without it
// the command is about the calling page's window.
#include <array>
#include <string>

#include "args.hpp"
#include "facts_json.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/backend.hpp"

namespace trellis::modules {
namespace {

// Resolves the window a command is about and fetches its facts from the backend, with errors
// passed on in place of a result. Most commands chain on this: fact applies a small reader to one
// field, currentMonitor combines the window's rectangle with the monitor list, and the maximize
// toggle checks flags before acting. The commands about all windows, the monitors or the cursor
// skip it and ask the backend directly. The module keeps no state, so two commands in a row can
// see different facts.
Expected<WindowFacts> facts(CommandCall& call) {
  return readArgs(call.payload, arg::optionalString("label")).and_then([&](auto fields) {
    const auto [label] = fields;
    return call.services.backend().windowFacts(label.value_or(call.window));
  });
}

class WindowModule final : public ModulePlugin<WindowModule> {
 public:
  std::string_view name() const override { return kWindowModule.name; }

  // A command that answers one fact of the window.
  template <auto Read>
  Expected<nlohmann::json> fact(CommandCall& call) {
    // Read is a captureless lambda given as a template argument, so each table row below gets its
    // own member function without a handler written out. It runs only when the facts were found,
    // and its result must be convertible to JSON.
    return facts(call).transform(
        [](const WindowFacts& window) { return nlohmann::json(Read(window)); });
  }

  // Reads no arguments; the answer is the plain array of labels.
  Expected<nlohmann::json> allWindows(CommandCall& call) {
    return nlohmann::json(call.services.backend().windowLabels());
  }

  Expected<nlohmann::json> currentMonitor(CommandCall& call) {
    // The window is resolved before the monitors are listed, so an unknown label is an error and
    // not a null monitor. The outer position and size are used, so the frame counts as part of the
    // window.
    return facts(call).transform([&](const WindowFacts& window) {
      const std::vector<MonitorFacts> monitors = call.services.backend().monitors();
      return optionalMonitorJson(monitorForRect(monitors, window.outerPosition, window.outerSize));
    });
  }

  // Independent of the calling window. The first monitor flagged primary wins, and null is the
  // answer when none is flagged or the list is empty.
  Expected<nlohmann::json> primaryMonitor(CommandCall& call) {
    const std::vector<MonitorFacts> monitors = call.services.backend().monitors();
    for (const MonitorFacts& monitor : monitors) {
      if (monitor.primary) return monitorJson(monitor);
    }
    return nlohmann::json(nullptr);
  }

  // {"x", "y"} in physical pixels
  Expected<nlohmann::json> monitorFromPoint(CommandCall& call) {
    // Both coordinates are required, and the monitors are not listed if either fails to read.
    return readArgs(call.payload, arg::number("x"), arg::number("y")).transform([&](auto point) {
      const auto [x, y] = point;
      const std::vector<MonitorFacts> monitors = call.services.backend().monitors();
      return optionalMonitorJson(monitorAtPoint(monitors, x, y));
    });
  }

  Expected<nlohmann::json> availableMonitors(CommandCall& call) {
    // An explicit array, so that no monitors gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const MonitorFacts& monitor : call.services.backend().monitors()) {
      list.push_back(monitorJson(monitor));
    }
    return list;
  }

  Expected<nlohmann::json> cursorPosition(CommandCall& call) {
    // The backend's failure to report a position reaches the page as an error, not as a null or
    // zero position.
    return call.services.backend().cursorPosition().transform(positionJson);
  }

  // Mobile concepts: a desktop window has neither, so the answer is null once the window is
  // known to exist.
  Expected<nlohmann::json> noMobileIdentity(CommandCall& call) {
    // The facts are fetched only for their error: the value is dropped, but an unknown label still
    // fails.
    return facts(call).transform([](const WindowFacts&) { return nlohmann::json(nullptr); });
  }

  // Only a resizable, maximizable window changes; others stay as they are, like the native
  // title bar's double click.
  Expected<nlohmann::json> internalToggleMaximize(CommandCall& call) {
    // The return type is spelled out because one branch returns {}, from which a lambda cannot
    // deduce it.
    return facts(call)
        .and_then([&](const WindowFacts& window) -> Expected<void> {
          // Counts as success, so the page gets null whether or not the window changed. A window
          // with resizable true and maximizable false stops here.
          if (!window.resizable || !window.maximizable) return {};
          // Uses the label from the facts, which is already resolved when the page gave none.
          return call.services.backend().toggleMaximize(window.label);
        })
        .transform([] { return nlohmann::json(nullptr); });
  }

  // The size must match the rows: one row too many fails to compile, one too few leaves an empty
  // command at the end. Rows that read a plain field return it as it is, while positions and sizes
  // go through the shared JSON helpers.
  static constexpr std::array<Command<WindowModule>, 28> kCommands = {{
      {"get_all_windows", &WindowModule::allWindows},
      {"scale_factor", &WindowModule::fact<[](const WindowFacts& w) { return w.scaleFactor; }>},
      {"inner_position",
       &WindowModule::fact<[](const WindowFacts& w) { return positionJson(w.innerPosition); }>},
      {"outer_position",
       &WindowModule::fact<[](const WindowFacts& w) { return positionJson(w.outerPosition); }>},
      {"inner_size",
       &WindowModule::fact<[](const WindowFacts& w) { return sizeJson(w.innerSize); }>},
      {"outer_size",
       &WindowModule::fact<[](const WindowFacts& w) { return sizeJson(w.outerSize); }>},
      {"is_fullscreen", &WindowModule::fact<[](const WindowFacts& w) { return w.fullscreen; }>},
      {"is_minimized", &WindowModule::fact<[](const WindowFacts& w) { return w.minimized; }>},
      {"is_maximized", &WindowModule::fact<[](const WindowFacts& w) { return w.maximized; }>},
      {"is_focused", &WindowModule::fact<[](const WindowFacts& w) { return w.focused; }>},
      {"is_decorated", &WindowModule::fact<[](const WindowFacts& w) { return w.decorated; }>},
      {"is_resizable", &WindowModule::fact<[](const WindowFacts& w) { return w.resizable; }>},
      {"is_maximizable", &WindowModule::fact<[](const WindowFacts& w) { return w.maximizable; }>},
      {"is_minimizable", &WindowModule::fact<[](const WindowFacts& w) { return w.minimizable; }>},
      {"is_closable", &WindowModule::fact<[](const WindowFacts& w) { return w.closable; }>},
      {"is_visible", &WindowModule::fact<[](const WindowFacts& w) { return w.visible; }>},
      {"is_enabled", &WindowModule::fact<[](const WindowFacts& w) { return w.enabled; }>},
      {"title", &WindowModule::fact<[](const WindowFacts& w) { return w.title; }>},
      {"current_monitor", &WindowModule::currentMonitor},
      {"primary_monitor", &WindowModule::primaryMonitor},
      {"monitor_from_point", &WindowModule::monitorFromPoint},
      {"available_monitors", &WindowModule::availableMonitors},
      {"cursor_position", &WindowModule::cursorPosition},
      {"theme", &WindowModule::fact<[](const WindowFacts& w) {
         // Any theme other than Dark is reported as "light", so the page gets one of two strings.
         return w.theme == Theme::Dark ? "dark" : "light";
       }>},
      {"is_always_on_top", &WindowModule::fact<[](const WindowFacts& w) { return w.alwaysOnTop; }>},
      {"activity_name", &WindowModule::noMobileIdentity},
      {"scene_identifier", &WindowModule::noMobileIdentity},
      {"internal_toggle_maximize", &WindowModule::internalToggleMaximize},
  }};
};

constexpr auto kWindowCommands = commandNames(WindowModule::kCommands);
// Commands without a handler here, mostly those that would change a window. "toggle_maximize" is
// among them while "internal_toggle_maximize" is answered above, so the two names must not be
// confused. A name belongs either here or in kCommands.
constexpr std::string_view kWindowUnanswered[] = {"center",
                                                  "close",
                                                  "create",
                                                  "destroy",
                                                  "hide",
                                                  "maximize",
                                                  "minimize",
                                                  "request_user_attention",
                                                  "set_always_on_bottom",
                                                  "set_always_on_top",
                                                  "set_background_color",
                                                  "set_badge_count",
                                                  "set_badge_label",
                                                  "set_closable",
                                                  "set_content_protected",
                                                  "set_cursor_grab",
                                                  "set_cursor_icon",
                                                  "set_cursor_position",
                                                  "set_cursor_visible",
                                                  "set_decorations",
                                                  "set_effects",
                                                  "set_enabled",
                                                  "set_focus",
                                                  "set_focusable",
                                                  "set_fullscreen",
                                                  "set_icon",
                                                  "set_ignore_cursor_events",
                                                  "set_max_size",
                                                  "set_maximizable",
                                                  "set_min_size",
                                                  "set_minimizable",
                                                  "set_overlay_icon",
                                                  "set_position",
                                                  "set_progress_bar",
                                                  "set_resizable",
                                                  "set_shadow",
                                                  "set_simple_fullscreen",
                                                  "set_size",
                                                  "set_size_constraints",
                                                  "set_skip_taskbar",
                                                  "set_theme",
                                                  "set_title",
                                                  "set_title_bar_style",
                                                  "set_visible_on_all_workspaces",
                                                  "show",
                                                  "start_dragging",
                                                  "start_resize_dragging",
                                                  "toggle_maximize",
                                                  "unmaximize",
                                                  "unminimize"};

}  // namespace

// The captureless lambda builds a fresh module each time it is called. The two name lists are
// constants of this file, so they stay valid for the whole program.
const BuiltinModule kWindowModule{
    "window", []() -> std::unique_ptr<Plugin> { return std::make_unique<WindowModule>(); },
    kWindowCommands, kWindowUnanswered};

}  // namespace trellis::modules
