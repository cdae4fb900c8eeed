// Tray icons by id: the module keeps what each should show and hands it to the backend whole
// after every change; what the backend refuses changes nothing. A page holds a tray by resource id;
// closing the last handle, or remove_by_id, takes the icon off the desktop.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "args.hpp"
#include "menu_handles.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/backend.hpp"

namespace trellis::modules {
namespace {

using nlohmann::json;

// Each command reads its JSON into a TraySpec, has the backend show it, and stores it only after
// that succeeds, so a held spec is one the backend accepted. Handles in the resource table share
// one TrayState through shared_ptr, while the index holds weak_ptrs and so keeps no icon alive. An
// icon ends in one of two ways: the last handle drops the state and its destructor does the
// removal, or removeById does it at once and marks the state, which open handles then still hold
// but can no longer edit.
struct TrayState;

// The icons on the desktop by id. Shared by the module and every icon, so that an icon takes its
// entry out when its last handle closes, whether or not the module is still there.
using TrayIndex = std::map<std::string, std::weak_ptr<TrayState>, std::less<>>;

struct TrayState {
  TrayState(Backend& shownBy, TraySpec shown, std::shared_ptr<TrayIndex> listedIn)
      : backend(shownBy), spec(std::move(shown)), index(std::move(listedIn)) {}
  ~TrayState() {
    // Without this return, closing an old handle after its id was reused would take down the new
    // tray of that id.
    if (removed) return;  // remove_by_id took it off the desktop and out of the index
    (void)backend.removeTray(spec.id);
    // The weak entry has already expired here; erasing it frees the id for a later create.
    index->erase(spec.id);
  }
  // A copy's destructor would remove the icon while the first state still showed it.
  TrayState(const TrayState&) = delete;
  TrayState& operator=(const TrayState&) = delete;

  // Used by the destructor, so the backend must outlive every handle.
  Backend& backend;
  // The id inside is the key in both the index and the backend; no setter writes it.
  TraySpec spec;
  std::shared_ptr<TrayIndex> index;
  bool removed = false;
};

struct TrayResource final : ResourceTable::Resource {
  explicit TrayResource(std::shared_ptr<TrayState> shown) : tray(std::move(shown)) {}
  std::shared_ptr<TrayState> tray;
};

// Each setter below reads its arguments into the spec; the whole spec is then shown.
using SpecEdit = Expected<void> (*)(AppServices&, const Args&, TraySpec&);

// No icon argument clears the icon, while a bad resource id is an error and leaves the spec's icon
// as it was.
Expected<void> readIcon(AppServices& services, const Args& args, TraySpec& spec) {
  if (args.find("icon") == nullptr) {
    spec.icon.reset();
    return {};
  }
  return args.u32("icon")
      .and_then([&](std::uint32_t rid) { return iconFromImage(services, rid); })
      .transform([&](auto icon) { spec.icon = std::move(icon); });
}

Expected<void> readMenu(AppServices& services, const Args& args, TraySpec& spec) {
  if (args.find("menu") == nullptr) {
    spec.menu.reset();
    return {};
  }
  auto rid = args.u32("menu");
  if (!rid) return rid.error();
  auto menu = menuNode(services, *rid);
  if (!menu) return menu.error();
  // A resource id can name a menu node without items of its own, which could not be opened as a
  // menu.
  if (!(*menu)->holdsItems()) return Error{"a tray icon's menu must be a Menu or a Submenu"};
  spec.menu = std::move(menu).value();
  return {};
}

Expected<void> readTooltip(AppServices&, const Args& args, TraySpec& spec) {
  return args.optionalString("tooltip").transform([&](std::optional<std::string_view> tooltip) {
    // The view is copied into a string because the spec outlives the call's payload.
    spec.tooltip = tooltip ? std::optional<std::string>(*tooltip) : std::nullopt;
  });
}

Expected<void> readTitle(AppServices&, const Args& args, TraySpec& spec) {
  return args.optionalString("title").transform([&](std::optional<std::string_view> title) {
    spec.title = title ? std::optional<std::string>(*title) : std::nullopt;
  });
}

Expected<void> readVisible(AppServices&, const Args& args, TraySpec& spec) {
  return args.boolean("visible").transform([&](bool visible) { spec.visible = visible; });
}

Expected<void> readTempDir(AppServices&, const Args& args, TraySpec& spec) {
  auto path = args.optionalString("path");
  if (!path) return path.error();
  if (!*path) {
    spec.tempDir.reset();
    return {};
  }
  // Going through char8_t makes std::filesystem read the bytes as UTF-8 on every platform, not in
  // the native narrow encoding.
  const std::filesystem::path folder(std::u8string((*path)->begin(), (*path)->end()));
  // An embedded NUL would cut the path short in system calls, and a relative path would depend on
  // the working directory.
  if ((*path)->find('\0') != std::string_view::npos || !folder.is_absolute()) {
    return invalidArgument("path", "an absolute folder path without NUL characters");
  }
  // Works on the text alone: "/a/b/../c" becomes "/a/c" without touching the disk or resolving
  // links.
  spec.tempDir = folder.lexically_normal();
  return {};
}

Expected<void> readAsTemplate(AppServices&, const Args& args, TraySpec& spec) {
  return args.boolean("asTemplate").transform([&](bool asTemplate) {
    spec.iconAsTemplate = asTemplate;
  });
}

// Both edits land in one spec and so in one showTray call; the icon is not read if the flag fails.
Expected<void> readIconWithAsTemplate(AppServices& services, const Args& args, TraySpec& spec) {
  return readAsTemplate(services, args, spec).and_then([&] {
    return readIcon(services, args, spec);
  });
}

Expected<void> readMenuOnLeftClick(AppServices&, const Args& args, TraySpec& spec) {
  return args.boolean("onLeft").transform([&](bool onLeft) { spec.menuOnLeftClick = onLeft; });
}

class TrayModule final : public ModulePlugin<TrayModule> {
 public:
  std::string_view name() const override { return kTrayModule.name; }

  // {id?, icon?, menu?, title?, tooltip?, visible?, tempDirPath?, iconAsTemplate?,
  //  menuOnLeftClick?} -> {rid, id}
  Expected<json> create(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto id = args->optionalString("id");
    if (!id) return id.error();
    TraySpec spec;
    // The counter moves only when the page gives no id, starting at "tray-1"; a generated id
    // passes the same checks below.
    spec.id = *id ? std::string(**id) : "tray-" + std::to_string(nextId_++);
    if (spec.id.empty()) return invalidArgument("id", "a non-empty string");
    // showTray is also how an existing tray is updated, so a duplicate id would overwrite the
    // other tray's icon.
    if (live(spec.id)) return Error{"a tray icon with id `" + spec.id + "` exists"};

    for (const SpecEdit read : {readIcon, readMenu, readTitle, readTooltip}) {
      if (auto applied = read(call.services, *args, spec); !applied) return applied.error();
    }
    // Leaving the field out keeps the TraySpec default.
    if (args->find("visible") != nullptr) {
      if (auto visible = readVisible(call.services, *args, spec); !visible) return visible.error();
    }
    if (const json* path = args->find("tempDirPath")) {
      // readTempDir looks for "path", so {"tempDirPath": "/tmp/a"} is rewrapped as {"path":
      // "/tmp/a"}; its errors name "path" too.
      const Payload renamed(json{{"path", *path}});
      auto pathArgs = Args::of(renamed);
      if (auto folder = readTempDir(call.services, *pathArgs, spec); !folder) {
        return folder.error();
      }
    }
    // Read directly, since the setter's reader expects the name "asTemplate"; the left-click flag
    // below differs from "onLeft" in the same way.
    if (const json* asTemplate = args->find("iconAsTemplate")) {
      if (!asTemplate->is_boolean()) return invalidArgument("iconAsTemplate", "a boolean");
      spec.iconAsTemplate = asTemplate->get<bool>();
    }
    if (const json* onLeft = args->find("menuOnLeftClick")) {
      if (!onLeft->is_boolean()) return invalidArgument("menuOnLeftClick", "a boolean");
      spec.menuOnLeftClick = onLeft->get<bool>();
    }

    // Shown before any TrayState exists, so a refusal leaves no state whose destructor would
    // remove an icon.
    if (auto shown = call.services.backend().showTray(spec, callbacks(call.services, spec.id));
        !shown) {
      return shown.error();
    }
    auto tray = std::make_shared<TrayState>(call.services.backend(), std::move(spec), trays_);
    trays_->emplace(tray->spec.id, tray);
    // The local pointer goes away on return, leaving the new handle as the icon's only owner.
    return json{{"rid", hand(call.services, tray)}, {"id", tray->spec.id}};
  }

  // {id} -> a new handle on that tray, or null
  Expected<json> getById(CommandCall& call) {
    auto fields = readArgs(call.payload, arg::string("id"));
    if (!fields) return fields.error();
    const auto [id] = *fields;
    std::shared_ptr<TrayState> tray = live(id);
    if (!tray) return json(nullptr);
    // Each call adds another owner, so the icon stays until this handle is closed as well.
    return json(hand(call.services, tray));
  }

  // {id}
  Expected<json> removeById(CommandCall& call) {
    auto fields = readArgs(call.payload, arg::string("id"));
    if (!fields) return fields.error();
    const auto [id] = *fields;
    std::shared_ptr<TrayState> tray = live(id);
    if (!tray) return Error{"no tray icon with id `" + std::string(id) + "`"};
    // The backend goes first: if it fails, the flag and the index are untouched and the tray stays
    // usable.
    if (auto removed = call.services.backend().removeTray(tray->spec.id); !removed) {
      return removed.error();
    }
    tray->removed = true;
    trays_->erase(tray->spec.id);
    return json(nullptr);
  }

  // {rid, ...}: each reads its own arguments, then the tray shows the result.
  template <SpecEdit Edit>
  Expected<json> set(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto rid = args->u32("rid");
    if (!rid) return rid.error();
    const auto* handle = call.services.resources().getAs<TrayResource>(*rid);
    if (handle == nullptr) return Error{"no tray icon with resource id " + std::to_string(*rid)};
    TrayState& tray = *handle->tray;
    // Without this check, showTray would put a removed icon back on the desktop.
    if (tray.removed) return Error{"the tray icon `" + tray.spec.id + "` was removed"};
    // Edits go to a copy, so a reader that fails halfway leaves the held spec whole.
    TraySpec changed = tray.spec;
    if (auto edited = Edit(call.services, *args, changed); !edited) return edited.error();
    if (auto shown =
            call.services.backend().showTray(changed, callbacks(call.services, changed.id));
        !shown) {
      return shown.error();
    }
    tray.spec = std::move(changed);
    return json(nullptr);
  }

  // The size must equal the number of rows: too few rows would leave empty commands at the end.
  static constexpr std::array<Command<TrayModule>, 12> kCommands = {{
      {"new", &TrayModule::create},
      {"get_by_id", &TrayModule::getById},
      {"remove_by_id", &TrayModule::removeById},
      {"set_icon", &TrayModule::set<readIcon>},
      {"set_menu", &TrayModule::set<readMenu>},
      {"set_tooltip", &TrayModule::set<readTooltip>},
      {"set_title", &TrayModule::set<readTitle>},
      {"set_visible", &TrayModule::set<readVisible>},
      {"set_temp_dir_path", &TrayModule::set<readTempDir>},
      {"set_icon_as_template", &TrayModule::set<readAsTemplate>},
      {"set_icon_with_as_template", &TrayModule::set<readIconWithAsTemplate>},
      {"set_show_menu_on_left_click", &TrayModule::set<readMenuOnLeftClick>},
  }};

 private:
  // Gives null both for an unknown id and for an entry whose state has expired.
  std::shared_ptr<TrayState> live(std::string_view id) const {
    const auto found = trays_->find(id);
    return found == trays_->end() ? nullptr : found->second.lock();
  }

  static std::uint32_t hand(AppServices& services, std::shared_ptr<TrayState> tray) {
    return services.resources().add(std::make_unique<TrayResource>(std::move(tray)));
  }

  // The handlers keep a reference to services, which must outlive them, but own their id. The
  // event is copied so that the id can be added.
  static TrayCallbacks callbacks(AppServices& services, std::string id) {
    return {menuActivationHandler(services), [&services, id = std::move(id)](const json& event) {
              json payload = event;
              payload["id"] = id;
              emitPageEvent(services, kTrayEvent, payload);
            }};
  }

  std::uint64_t nextId_ = 1;
  std::shared_ptr<TrayIndex> trays_ = std::make_shared<TrayIndex>();
};

constexpr auto kTrayCommands = commandNames(TrayModule::kCommands);

}  // namespace

const BuiltinModule kTrayModule{
    "tray",
    []() -> std::unique_ptr<Plugin> { return std::make_unique<TrayModule>(); },
    kTrayCommands,
    {}};

}  // namespace trellis::modules
