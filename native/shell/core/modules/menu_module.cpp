// Menus built by pages: nodes held by resource id, changed through commands, shown as a
// window's menu bar, every window's menu, or a popup by the backend. Activated items reach the
// pages as events (menu_handles.hpp).
#include <array>
#include <map>
#include <string>

#include "args.hpp"
#include "menu_handles.hpp"
#include "menu_model.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/backend.hpp"
#include "trellis/concat.hpp"

namespace trellis::modules {
namespace {

using nlohmann::json;

// Serves the menu commands of pages: each command reads its JSON arguments, finds the MenuNode
// behind a resource id, checks that the node's kind allows the request, then reads or changes it.
// New nodes come from build and itemList, which call each other to follow nested descriptions and
// collect what they make, so that handles are given out only after the whole request has
// succeeded. After a change to an existing node the backend is told through menuChanged, which
// must come after the edit. The module itself keeps only the id counter and the menus last set for
// the application and for each window.
Error noSuch(std::string_view what, const MenuNode& node) {
  return Error{"a " + std::string(menuKindName(node.kind)) + " has no " + std::string(what)};
}

// Both tests are needed: build fills in `predefined` only for nodes of the Predefined kind, so the
// field says nothing about the others.
bool isSeparator(const MenuNode& node) {
  return node.kind == MenuKind::Predefined && node.predefined == PredefinedItem::Separator;
}

// Decides for the enabled state as well as the text: build, setText and setEnabled all ask it. A
// Submenu and a predefined item such as "copy" pass, while a Menu and a separator are refused.
bool hasText(const MenuNode& node) { return node.kind != MenuKind::Menu && !isSeparator(node); }

// Submenus and predefined items are refused, so a page cannot give "copy" an accelerator of its
// own, either when building it or later through setAccelerator.
bool takesAccelerator(const MenuNode& node) {
  return node.kind == MenuKind::Item || node.kind == MenuKind::Check || node.kind == MenuKind::Icon;
}

// A field that is absent or null stays an empty optional, and keys outside the table are ignored.
// One field of the wrong type fails the whole object, with an error that names it, such as
// "about.version".
Expected<AboutMetadata> readAbout(const json& about) {
  if (!about.is_object()) return invalidArgument("about", "an object of strings");
  AboutMetadata metadata;
  // Pairs each JSON key with the member it fills, so that one loop checks and stores them all; a
  // new string field needs just a row here.
  const std::pair<std::string_view, std::optional<std::string> AboutMetadata::*> fields[] = {
      {"name", &AboutMetadata::name},         {"version", &AboutMetadata::version},
      {"comments", &AboutMetadata::comments}, {"copyright", &AboutMetadata::copyright},
      {"website", &AboutMetadata::website},
  };
  for (const auto& [name, member] : fields) {
    const auto found = about.find(name);
    if (found == about.end() || found->is_null()) continue;
    if (!found->is_string()) {
      return invalidArgument("about." + std::string(name), "a string");
    }
    metadata.*member = found->get<std::string>();
  }
  return metadata;
}

class MenuModule final : public ModulePlugin<MenuModule> {
 public:
  std::string_view name() const override { return kMenuModule.name; }

  // {kind, id?, text?, enabled?, checked?, accelerator?, icon?, item?, about?, items?}
  // -> {rid, id}
  Expected<json> create(CommandCall& call) {
    // The parsed arguments go unused, as build makes its own from the same JSON. Parsing first
    // means that a payload Args refuses returns its error before json() is dereferenced.
    return Args::of(call.payload).and_then([&](const Args&) {
      return buildAndHand(call.services, *call.payload.json());
    });
  }

  // {rid, items: [rid | new item]}
  Expected<json> append(CommandCall& call) { return place(call, Where::End); }
  Expected<json> prepend(CommandCall& call) { return place(call, Where::Start); }
  // {rid, items, position}
  Expected<json> insert(CommandCall& call) { return place(call, Where::At); }

  // {rid, item: rid}
  Expected<json> remove(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = holder(call, *args);
    if (!menu) return menu.error();
    auto itemRid = args->u32("item");
    if (!itemRid) return itemRid.error();
    auto item = menuNode(call.services, *itemRid);
    if (!item) return item.error();
    const auto& items = (*menu)->items;
    // Compares shared pointers, so it looks for this very node and not for one with an equal id.
    // Only direct items are searched: an item inside a submenu has to be removed through that
    // submenu.
    const auto found = std::find(items.begin(), items.end(), *item);
    if (found == items.end()) {
      return Error{"item " + std::to_string(*itemRid) + " is not in menu " +
                   std::to_string((*menu)->rid)};
    }
    // The iterator is turned into an index before the call, because removing the item changes the
    // list that `items` refers to and `found` points into.
    removeItem(**menu, static_cast<std::size_t>(found - items.begin()));
    call.services.backend().menuChanged(**menu);
    return json(nullptr);
  }

  // {rid, position} -> the removed item, or null past the end
  Expected<json> removeAt(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = holder(call, *args);
    if (!menu) return menu.error();
    auto position = args->u32("position");
    if (!position) return position.error();
    // removeItem requires a position below the size, so this test has to come first. With three
    // items, position 2 removes the last one and position 3 answers null.
    if (*position >= (*menu)->items.size()) return json(nullptr);
    // This pointer keeps the node alive after the menu has let go of it, so it can still be
    // described for the answer.
    std::shared_ptr<MenuNode> removed = removeItem(**menu, *position);
    call.services.backend().menuChanged(**menu);
    return describeMenuNode(call.services, removed);
  }

  // {rid} -> [item]
  Expected<json> items(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = holder(call, *args);
    if (!menu) return menu.error();
    json list = json::array();
    for (const auto& item : (*menu)->items) list.push_back(describeMenuNode(call.services, item));
    return list;
  }

  // {rid, id} -> the first direct item with that id, or null
  Expected<json> get(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = holder(call, *args);
    if (!menu) return menu.error();
    auto id = args->string("id");
    if (!id) return id.error();
    // Ids given by pages are not checked for duplicates when nodes are built, so order decides
    // between equal ones. Submenus are not entered.
    for (const auto& item : (*menu)->items) {
      if (item->id == *id) return describeMenuNode(call.services, item);
    }
    return json(nullptr);
  }

  // {rid, window?, at?: {x, y, type?: "Physical" | "Logical"}}; without `at`, at the pointer
  Expected<json> popup(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = holder(call, *args);
    if (!menu) return menu.error();
    auto window = args->optionalString("window");
    if (!window) return window.error();
    // Without a `window` argument the popup belongs to the window that made the call. The label
    // only borrows its text, so `window` and `call` must outlive its use.
    const std::string_view label = window->value_or(call.window);
    // Stays empty when the page names no position, which is how the backend learns to use the
    // pointer's.
    std::optional<LogicalPosition> at;
    if (const json* position = args->find("at")) {
      auto logical = logicalPosition(call, label, *position);
      if (!logical) return logical.error();
      at = *logical;
    }
    if (auto shown = call.services.backend().popupMenu(label, *menu, at,
                                                       menuActivationHandler(call.services));
        !shown) {
      return shown.error();
    }
    return json(nullptr);
  }

  // -> {rid, id} of a new menu with the usual File, Edit, View, Window and Help submenus
  Expected<json> createDefault(CommandCall& call) {
    const PackageDetails& package = call.services.context().packageDetails;
    const json about{{"name", package.name}, {"version", versionText(package.version)}};
    // Goes through the same build as a page's own description, so its 22 nodes (the menu, 5
    // submenus and 16 items) all get ids and handles. Mind the braces when editing: nlohmann reads
    // a braced list as an object if every element is a pair starting with a string, and as an
    // array otherwise. The extra pair around the "about" item keeps its list an array.
    const json description = {
        {"kind", "Menu"},
        {"items",
         {submenuOf("File", {"close_window", "quit"}),
          submenuOf("Edit", {"undo", "redo", "separator", "cut", "copy", "paste", "separator",
                             "select_all"}),
          submenuOf("View", {"fullscreen"}),
          submenuOf("Window", {"minimize", "maximize", "separator", "close_window"}),
          {{"kind", "Submenu"},
           {"text", "Help"},
           {"items", {{{"kind", "Predefined"}, {"item", "about"}, {"about", about}}}}}}},
    };
    return buildAndHand(call.services, description);
  }

  // {rid} -> the menu it replaces, or null
  Expected<json> setAsAppMenu(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = rootMenu(call, *args);
    if (!menu) return menu.error();
    // The backend goes first: if it refuses, `appMenu_` still names the menu that was set before,
    // and the page gets the error.
    if (auto set = call.services.backend().setAppMenu(*menu, menuActivationHandler(call.services));
        !set) {
      return set.error();
    }
    // Stores the new menu and takes out the old one in a single step. The member shares ownership,
    // so the menu stays alive while it is set, whoever else lets go of it.
    std::shared_ptr<MenuNode> previous = std::exchange(appMenu_, *menu);
    return previous ? describeMenuNode(call.services, previous) : json(nullptr);
  }

  // {rid, window?} -> the menu it replaces in that window, or null
  Expected<json> setAsWindowMenu(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = rootMenu(call, *args);
    if (!menu) return menu.error();
    auto window = args->optionalString("window");
    if (!window) return window.error();
    const std::string label(window->value_or(call.window));
    if (auto set = call.services.backend().setWindowMenu(label, *menu,
                                                         menuActivationHandler(call.services));
        !set) {
      return set.error();
    }
    // For a window that had no menu yet, operator[] adds a null entry, so `previous` is null and
    // the answer is JSON null. This runs only after the backend accepted the menu, so a refused
    // label adds no entry.
    std::shared_ptr<MenuNode> previous = std::exchange(windowMenus_[label], *menu);
    return previous ? describeMenuNode(call.services, previous) : json(nullptr);
  }

  // {rid} -> string
  Expected<json> text(CommandCall& call) {
    auto node = target(call);
    if (!node) return node.error();
    if (!hasText(**node)) return noSuch("text", **node);
    return json((*node)->text);
  }

  // {rid, text}
  Expected<json> setText(CommandCall& call) {
    // The kind is checked before the argument is read, and transform runs its function only on
    // success, so a missing or mistyped text leaves the node as it was and the backend is not
    // told.
    return change(call, [](MenuNode& node, const Args& args) -> Expected<void> {
      if (!hasText(node)) return noSuch("text", node);
      return args.string("text").transform([&](std::string_view text) { node.text = text; });
    });
  }

  // {rid} -> boolean
  Expected<json> isEnabled(CommandCall& call) {
    auto node = target(call);
    if (!node) return node.error();
    if (!hasText(**node)) return noSuch("enabled state", **node);
    return json((*node)->enabled);
  }

  // {rid, enabled}
  Expected<json> setEnabled(CommandCall& call) {
    return change(call, [](MenuNode& node, const Args& args) -> Expected<void> {
      if (!hasText(node)) return noSuch("enabled state", node);
      return args.boolean("enabled").transform([&](bool enabled) { node.enabled = enabled; });
    });
  }

  // {rid, accelerator: string | null}
  Expected<json> setAccelerator(CommandCall& call) {
    return change(call, [](MenuNode& node, const Args& args) -> Expected<void> {
      if (!takesAccelerator(node)) return noSuch("accelerator", node);
      auto text = args.optionalString("accelerator");
      if (!text) return text.error();
      // An empty optional clears the accelerator. Text that is present must parse first, so a bad
      // one returns its error and the old accelerator stays.
      if (!*text) {
        node.accelerator.reset();
        return {};
      }
      auto accelerator = parseAccelerator(**text);
      if (!accelerator) return accelerator.error();
      node.accelerator = std::move(accelerator).value();
      return {};
    });
  }

  // Answers both "nsapp" commands of the table, so it takes the command's name from the call to
  // word its error.
  Expected<json> onlyOtherDesktop(CommandCall& call) {
    // Keeps what follows the '|': "plugin:menu|set_as_help_menu_for_nsapp" gives
    // "set_as_help_menu_for_nsapp". Without a '|', find returns npos, npos + 1 wraps to 0, and the
    // whole name is kept.
    const std::string_view command = call.name.substr(call.name.find('|') + 1);
    return notOnThisPlatform(concat({"`", command, "`"}));
  }

  // {rid} -> boolean
  Expected<json> isChecked(CommandCall& call) {
    auto node = target(call);
    if (!node) return node.error();
    if ((*node)->kind != MenuKind::Check) return noSuch("checked state", **node);
    return json((*node)->checked);
  }

  // {rid, checked}
  Expected<json> setChecked(CommandCall& call) {
    return change(call, [](MenuNode& node, const Args& args) -> Expected<void> {
      if (node.kind != MenuKind::Check) return noSuch("checked state", node);
      return args.boolean("checked").transform([&](bool checked) { node.checked = checked; });
    });
  }

  // {rid, icon: image rid | null}
  Expected<json> setIcon(CommandCall& call) {
    return change(call, [&call](MenuNode& node, const Args& args) -> Expected<void> {
      if (node.kind != MenuKind::Icon) return noSuch("icon", node);
      if (args.find("icon") == nullptr) {
        node.icon.reset();
        return {};
      }
      // Each step runs only if the one before succeeded, so an id that yields no image leaves the
      // present icon in place.
      return args.u32("icon")
          .and_then([&](std::uint32_t image) { return iconFromImage(call.services, image); })
          .transform([&](MenuIcon icon) { node.icon = std::move(icon); });
    });
  }

  // Public because ModulePlugin::handle and commandNames read it from outside the class. The size
  // must follow the rows: more rows than 22 do not compile, while fewer would leave empty entries
  // at the end.
  static constexpr std::array<Command<MenuModule>, 22> kCommands = {{
      {"new", &MenuModule::create},
      {"append", &MenuModule::append},
      {"prepend", &MenuModule::prepend},
      {"insert", &MenuModule::insert},
      {"remove", &MenuModule::remove},
      {"remove_at", &MenuModule::removeAt},
      {"items", &MenuModule::items},
      {"get", &MenuModule::get},
      {"popup", &MenuModule::popup},
      {"create_default", &MenuModule::createDefault},
      {"set_as_app_menu", &MenuModule::setAsAppMenu},
      {"set_as_window_menu", &MenuModule::setAsWindowMenu},
      {"text", &MenuModule::text},
      {"set_text", &MenuModule::setText},
      {"is_enabled", &MenuModule::isEnabled},
      {"set_enabled", &MenuModule::setEnabled},
      {"set_accelerator", &MenuModule::setAccelerator},
      {"set_as_windows_menu_for_nsapp", &MenuModule::onlyOtherDesktop},
      {"set_as_help_menu_for_nsapp", &MenuModule::onlyOtherDesktop},
      {"is_checked", &MenuModule::isChecked},
      {"set_checked", &MenuModule::setChecked},
      {"set_icon", &MenuModule::setIcon},
  }};

 private:
  enum class Where { Start, End, At };

  // Builds only the JSON description, with the items in the order given; the names are checked
  // later, when build reads them.
  static json submenuOf(std::string_view text, std::initializer_list<std::string_view> items) {
    json list = json::array();
    for (const std::string_view item : items)
      list.push_back({{"kind", "Predefined"}, {"item", item}});
    return {{"kind", "Submenu"}, {"text", text}, {"items", std::move(list)}};
  }

  // The node behind the "rid" argument.
  static Expected<std::shared_ptr<MenuNode>> ridNode(CommandCall& call, const Args& args) {
    return args.u32("rid").and_then(
        [&](std::uint32_t rid) { return menuNode(call.services, rid); });
  }

  // For commands that need nothing but the node. Those with further arguments parse them first and
  // pass them to ridNode, holder or rootMenu, so that the payload is parsed once.
  static Expected<std::shared_ptr<MenuNode>> target(CommandCall& call) {
    return Args::of(call.payload).and_then([&](const Args& args) { return ridNode(call, args); });
  }

  // Callers go on to use the node's `items`, so kinds that cannot hold any are refused here. A
  // Submenu passes as well as a Menu, which is why popup accepts both.
  static Expected<std::shared_ptr<MenuNode>> holder(CommandCall& call, const Args& args) {
    auto node = ridNode(call, args);
    if (!node) return node.error();
    if (!(*node)->holdsItems()) return noSuch("items", **node);
    return node;
  }

  // Stricter than holder: a Submenu holds items too, but it is refused as the menu of a window or
  // the application.
  static Expected<std::shared_ptr<MenuNode>> rootMenu(CommandCall& call, const Args& args) {
    auto node = ridNode(call, args);
    if (!node) return node.error();
    if ((*node)->kind != MenuKind::Menu) {
      return Error{"only a Menu can be a window's or the application's menu, not a " +
                   std::string(menuKindName((*node)->kind))};
    }
    return node;
  }

  // Applies `edit` to the node behind `rid` and brings whatever shows it up to date.
  template <class Edit>
  static Expected<json> change(CommandCall& call, Edit edit) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto node = ridNode(call, *args);
    if (!node) return node.error();
    // `edit` must check everything before it writes, because an error returns from here without
    // menuChanged and a half-made edit would never reach the screen.
    if (auto edited = edit(**node, *args); !edited) return edited.error();
    call.services.backend().menuChanged(**node);
    return json(nullptr);
  }

  // Turns the page's `at` into logical units. `type` is checked before the backend is asked
  // anything, and the window's facts are needed only for physical positions.
  static Expected<LogicalPosition> logicalPosition(CommandCall& call, std::string_view window,
                                                   const json& at) {
    constexpr std::string_view kExpected =
        "an object with numbers `x` and `y` and an optional `type` \"Physical\" or \"Logical\"";
    if (!at.is_object()) return invalidArgument("at", kExpected);
    const auto x = at.find("x");
    const auto y = at.find("y");
    if (x == at.end() || y == at.end() || !x->is_number() || !y->is_number()) {
      return invalidArgument("at", kExpected);
    }
    LogicalPosition position{x->get<double>(), y->get<double>()};
    const auto type = at.find("type");
    if (type != at.end() && !type->is_null() && *type != "Physical" && *type != "Logical") {
      return invalidArgument("at", kExpected);
    }
    // Physical is the default when `type` is absent or null. At a scale factor of 1.5, x = 300
    // becomes 200; a Logical position passes through unchanged.
    if (type == at.end() || type->is_null() || *type == "Physical") {
      auto facts = call.services.backend().windowFacts(window);
      if (!facts) return facts.error();
      position.x /= facts->scaleFactor;
      position.y /= facts->scaleFactor;
    }
    return position;
  }

  // Builds a node from `description` and hands the page a handle on it and on every node made with
  // it, only once all of them were made.
  Expected<json> buildAndHand(AppServices& services, const json& description) {
    std::vector<std::shared_ptr<MenuNode>> made;
    auto node = build(services, description, 0, made);
    if (!node) return node.error();
    // Reached only when the whole tree was built. On an earlier error `made` goes out of scope and
    // releases its nodes, and the page is left with no handles to parts of a failed menu.
    for (const auto& each : made) menuHandle(services, each);
    // build sets no rid on the nodes it makes, so it is read only after the handles were given
    // out.
    return json{{"rid", (*node)->rid}, {"id", (*node)->id}};
  }

  Expected<json> place(CommandCall& call, Where where) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto menu = holder(call, *args);
    if (!menu) return menu.error();
    // Where::End keeps the size as its position. For Where::At the page's number is not checked
    // here, since insertItems refuses one outside 0..size.
    std::size_t position = where == Where::Start ? 0 : (*menu)->items.size();
    if (where == Where::At) {
      auto at = args->u32("position");
      if (!at) return at.error();
      position = *at;
    }
    std::vector<std::shared_ptr<MenuNode>> made;
    // Starts at depth 0 whatever the real depth of `menu` is, so this bounds only the description
    // itself. insertItems then checks the depth of the combined menu.
    auto items = itemList(call.services, args->find("items"), 0, made);
    if (!items) return items.error();
    if (auto inserted = insertItems(*menu, position, *items); !inserted) {
      return inserted.error();
    }
    // Handles wait until the insertion has succeeded, as it can still refuse the items, for
    // example because one already sits in a menu.
    for (const auto& each : made) menuHandle(call.services, each);
    call.services.backend().menuChanged(**menu);
    return json(nullptr);
  }

  // Each entry an existing node's rid or a description of a new one.
  Expected<std::vector<std::shared_ptr<MenuNode>>> itemList(
      AppServices& services, const json* list, std::size_t depth,
      std::vector<std::shared_ptr<MenuNode>>& made) {
    if (list == nullptr) return Error{"missing required argument `items`"};
    if (!list->is_array()) {
      return invalidArgument("items", "an array of resource ids and item objects");
    }
    std::vector<std::shared_ptr<MenuNode>> items;
    for (const json& entry : *list) {
      // Takes whole numbers from 0 up. A number such as -1 or 1.5 is neither unsigned nor an
      // object, so it ends in the error below.
      if (entry.is_number_unsigned()) {
        const auto rid = entry.get<std::uint64_t>();
        // The range is checked before narrowing: 4294967296 cast to 32 bits would become 0 and
        // could name a different resource.
        auto node = rid > UINT32_MAX ? Expected<std::shared_ptr<MenuNode>>(Error{
                                           "no menu item with resource id " + std::to_string(rid)})
                                     : menuNode(services, static_cast<std::uint32_t>(rid));
        if (!node) return node.error();
        items.push_back(std::move(node).value());
      } else if (entry.is_object()) {
        auto node = build(services, entry, depth + 1, made);
        if (!node) return node.error();
        items.push_back(std::move(node).value());
      } else {
        return invalidArgument("items", "an array of resource ids and item objects");
      }
    }
    return items;
  }

  // Every node made, `made` collects; none gets a handle here.
  // A description nested deeper than a menu may be is refused before its recursion can run the
  // stack out.
  Expected<std::shared_ptr<MenuNode>> build(AppServices& services, const json& description,
                                            std::size_t depth,
                                            std::vector<std::shared_ptr<MenuNode>>& made) {
    // The top node is at depth 0 and each nested description adds one, so depth 32 is still built
    // and 33 is refused.
    if (depth > kMaxMenuDepth) return nestsTooDeep();
    const Payload payload(description);
    auto args = Args::of(payload);
    if (!args) return args.error();
    auto kindName = args->string("kind");
    if (!kindName) return kindName.error();
    auto kind = menuKindNamed(*kindName);
    if (!kind) return kind.error();

    auto node = std::make_shared<MenuNode>();
    node->kind = *kind;
    if (node->kind == MenuKind::Predefined) {
      auto item = args->string("item");
      if (!item) return item.error();
      auto predefined = predefinedItemNamed(*item);
      if (!predefined) return predefined.error();
      node->predefined = *predefined;
      // Sets the usual text first; a `text` argument further down replaces it, except on a
      // separator, where it is refused.
      node->text = std::string(predefinedItemText(*predefined));
      if (const json* about = args->find("about")) {
        if (*predefined != PredefinedItem::About) return noSuch("about metadata", *node);
        auto metadata = readAbout(*about);
        if (!metadata) return metadata.error();
        node->about = std::move(metadata).value();
      }
    } else if (args->find("item") != nullptr) {
      // An argument that does not fit the kind is an error rather than ignored, here and for the
      // arguments below.
      return noSuch("predefined item", *node);
    }

    auto id = args->optionalString("id");
    if (!id) return id.error();
    // Numbers are used up only by nodes without an id of their own: the first two become "menu-1"
    // and "menu-2". An id from the page is taken as it is, even if it looks like one of these.
    node->id = *id ? std::string(**id) : "menu-" + std::to_string(nextId_++);

    if (args->find("text") != nullptr) {
      if (!hasText(*node)) return noSuch("text", *node);
      auto text = args->string("text");
      if (!text) return text.error();
      node->text = std::string(*text);
    }
    if (args->find("enabled") != nullptr) {
      if (!hasText(*node)) return noSuch("enabled state", *node);
      auto enabled = args->boolean("enabled");
      if (!enabled) return enabled.error();
      node->enabled = *enabled;
    }
    if (args->find("checked") != nullptr) {
      if (node->kind != MenuKind::Check) return noSuch("checked state", *node);
      auto checked = args->boolean("checked");
      if (!checked) return checked.error();
      node->checked = *checked;
    }
    if (args->find("accelerator") != nullptr) {
      if (!takesAccelerator(*node)) return noSuch("accelerator", *node);
      auto text = args->string("accelerator");
      if (!text) return text.error();
      auto accelerator = parseAccelerator(*text);
      if (!accelerator) return accelerator.error();
      node->accelerator = std::move(accelerator).value();
    }
    if (args->find("icon") != nullptr) {
      if (node->kind != MenuKind::Icon) return noSuch("icon", *node);
      auto image = args->u32("icon");
      if (!image) return image.error();
      auto icon = iconFromImage(services, *image);
      if (!icon) return icon.error();
      node->icon = std::move(icon).value();
    }
    if (const json* list = args->find("items")) {
      if (!node->holdsItems()) return noSuch("items", *node);
      // Children are built at depth + 1 by itemList and are complete before they are put into this
      // node. insertItems then applies the rules on which kind may hold which, and refuses an item
      // listed twice.
      auto items = itemList(services, list, depth, made);
      if (!items) return items.error();
      if (auto inserted = insertItems(node, 0, *items); !inserted) return inserted.error();
    }
    // Comes last, so `made` holds only nodes that were fully read, children before their parents:
    // a Menu with a Submenu holding "copy" gives copy, Submenu, Menu.
    made.push_back(node);
    return node;
  }

  // Shared by all pages that use this module, so generated ids do not repeat while it lives.
  std::uint64_t nextId_ = 1;
  // Null until the first setAsAppMenu succeeds.
  std::shared_ptr<MenuNode> appMenu_;
  // Keyed by window label; holds the menu last set for that window.
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> windowMenus_;
};

// Derived from the command table at compile time, so the list of names cannot drift from the
// commands that are handled.
constexpr auto kMenuCommands = commandNames(MenuModule::kCommands);

}  // namespace

const BuiltinModule kMenuModule{
    "menu",
    []() -> std::unique_ptr<Plugin> { return std::make_unique<MenuModule>(); },
    kMenuCommands,
    {}};

}  // namespace trellis::modules
