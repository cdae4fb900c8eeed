// Page events: listeners per web view, and emits delivered to every matching listener through
// the backend, as {"event", "id", "handler", "payload"}.
#include <array>
#include <string>

#include "args.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/backend.hpp"
#include "trellis/listeners.hpp"

namespace trellis::modules {
namespace {

// Which listeners an emit_to reaches.
struct EmitTarget {
  // Any ignores `label`; the other kinds compare it for exact equality.
  enum class Kind { Any, AnyLabel, Window, Webview } kind;
  std::string label;

  // For a listener in window "main" and web view "side", the label "side" matches as AnyLabel or
  // Webview but not as Window.
  bool reaches(const Listener& l) const {
    switch (kind) {
      case Kind::Any:
        return true;
      case Kind::AnyLabel:
        return l.window == label || l.webview == label;
      case Kind::Window:
        return l.window == label;
      case Kind::Webview:
        return l.webview == label;
    }
    return false;
  }
};

// A bare string is a label of either kind; otherwise {"kind": ..., "label": ...}.
Expected<EmitTarget> readTarget(const nlohmann::json* target) {
  constexpr std::string_view kExpected =
      "a label, or an object with `kind` \"Any\", \"AnyLabel\", \"Window\" or \"Webview\" and a "
      "`label` string";
  // A null pointer means the argument is absent. A JSON null is present but neither string nor
  // object, so it gets the invalid-argument error below.
  if (target == nullptr) return Error{"missing required argument `target`"};
  if (target->is_string())
    return EmitTarget{EmitTarget::Kind::AnyLabel, target->get<std::string>()};
  if (!target->is_object()) return invalidArgument("target", kExpected);
  const auto kind = target->find("kind");
  if (kind == target->end() || !kind->is_string()) return invalidArgument("target", kExpected);
  // Decided before `label` is looked at, so {"kind": "Any"} is complete by itself and a label
  // beside it is ignored.
  if (*kind == "Any") return EmitTarget{EmitTarget::Kind::Any, {}};
  const auto label = target->find("label");
  if (label == target->end() || !label->is_string()) return invalidArgument("target", kExpected);
  if (*kind == "AnyLabel") return EmitTarget{EmitTarget::Kind::AnyLabel, label->get<std::string>()};
  if (*kind == "Window") return EmitTarget{EmitTarget::Kind::Window, label->get<std::string>()};
  if (*kind == "Webview") return EmitTarget{EmitTarget::Kind::Webview, label->get<std::string>()};
  // A kind outside the four lands here, including one in another case such as "window".
  return invalidArgument("target", kExpected);
}

// The result is a view, not a copy, so it must not be kept beyond the text it refers to.
Expected<std::string_view> readEventName(const Args& args) {
  auto event = args.string("event");
  if (!event) return event.error();
  if (auto valid = checkEventName(*event); !valid) return valid.error();
  return *event;
}

// Keeps no state of its own: listeners live in the services' pageListeners, which listen adds to,
// unlisten removes from and deliver walks. Arguments are read first, so a bad one returns its
// error before the list is touched.
class EventModule final : public ModulePlugin<EventModule> {
 public:
  std::string_view name() const override { return kEventModule.name; }

  // The web view and window come from the call, not the payload, so a page registers listeners
  // only for itself. `handler` is the page's own number, stored and sent back with each event.
  Expected<nlohmann::json> listen(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto event = readEventName(*args);
    if (!event) return event.error();
    auto handler = args->u64("handler");
    if (!handler) return handler.error();
    return nlohmann::json(
        call.services.pageListeners().add(*event, call.webview, call.window, *handler));
  }

  Expected<nlohmann::json> unlisten(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto event = readEventName(*args);
    if (!event) return event.error();
    auto id = args->u64("id");
    if (!id) return id.error();
    // Event name, web view and id are passed together, so an id held by another web view is
    // reported as unknown.
    if (!call.services.pageListeners().remove(*event, call.webview, *id)) {
      return Error{"no listener " + std::to_string(*id) + " for event `" + std::string(*event) +
                   "` in this web view"};
    }
    return nlohmann::json(nullptr);
  }

  Expected<nlohmann::json> emit(CommandCall& call) {
    return Args::of(call.payload).and_then([&](const Args& args) {
      return deliver(call, args, EmitTarget{EmitTarget::Kind::Any, {}});
    });
  }

  // The target is read before the event name; when both are wrong, the error is about the target.
  Expected<nlohmann::json> emitTo(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto target = readTarget(args->find("target"));
    if (!target) return target.error();
    return deliver(call, *args, *target);
  }

  // Public because the list of command names below is built from it outside the class.
  static constexpr std::array<Command<EventModule>, 4> kCommands = {{
      {"listen", &EventModule::listen},
      {"unlisten", &EventModule::unlisten},
      {"emit", &EventModule::emit},
      {"emit_to", &EventModule::emitTo},
  }};

 private:
  // Sends one message per matching listener, not per web view: two listeners for one event in the
  // same page give two emits, differing in `id` and `handler`. The sender's own listeners count
  // too. Reaching nobody is still a success, answered with null.
  Expected<nlohmann::json> deliver(CommandCall& call, const Args& args, const EmitTarget& target) {
    auto event = readEventName(args);
    if (!event) return event.error();
    // May be null when the page sent no payload; the message then carries an explicit JSON null,
    // so the key is present either way.
    const nlohmann::json* payload = args.find("payload");
    for (const Listener& listener : call.services.pageListeners().all()) {
      if (listener.event != *event || !target.reaches(listener)) continue;
      call.services.backend().emit(listener.webview,
                                   {{"event", listener.event},
                                    {"id", listener.id},
                                    {"handler", listener.handler},
                                    {"payload", payload ? *payload : nlohmann::json(nullptr)}});
    }
    return nlohmann::json(nullptr);
  }
};

// Derived from the command table, so a command added there is also listed in kEventModule.
constexpr auto kEventCommands = commandNames(EventModule::kCommands);

}  // namespace

const BuiltinModule kEventModule{
    "event",
    []() -> std::unique_ptr<Plugin> { return std::make_unique<EventModule>(); },
    kEventCommands,
    {}};

}  // namespace trellis::modules
