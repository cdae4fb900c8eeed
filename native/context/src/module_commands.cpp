/*
 * Holds fixed tables of command names and hands them out as read-only spans. Each built-in module
 * has a row that joins its key to the commands its default set grants and to those that have
 * permissions but are left out of it. No command stands in both lists of its module, so a
 * command's list alone tells whether it is a default. The opener's commands are kept apart, as one
 * list without that split.
 */
#include "module_commands.hpp"

namespace vireon {
namespace {

using Name = std::string_view;

// Names are bare commands, with underscores and no module prefix. A permission identifier swaps
// the underscores for hyphens, so "register_listener" corresponds to "allow-register-listener".
// The order is that of the default set's members, so it is not sorted.
constexpr Name kAppByDefault[] = {"version",         "name",
                                  "trellis_version", "identifier",
                                  "bundle_type",     "register_listener",
                                  "remove_listener", "supports_multiple_windows"};
// Lists of commands outside the default set are alphabetical, since no default set takes its order
// from them. Moving a name from here to the list above would widen what the default set stands
// for.
constexpr Name kAppNotByDefault[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility"};

// All four commands are defaults, so the module's row below has an empty second list.
constexpr Name kEventByDefault[] = {"listen", "unlisten", "emit", "emit_to"};

// A name is unique only within its module: "new" also appears for the menu and the tray. A lookup
// therefore needs the module key as well as the command.
constexpr Name kImageByDefault[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// The two "_for_nsapp" names are listed on every platform, because no preprocessor condition cuts
// these tables.
constexpr Name kMenuByDefault[] = {"new",
                                   "append",
                                   "prepend",
                                   "insert",
                                   "remove",
                                   "remove_at",
                                   "items",
                                   "get",
                                   "popup",
                                   "create_default",
                                   "set_as_app_menu",
                                   "set_as_window_menu",
                                   "text",
                                   "set_text",
                                   "is_enabled",
                                   "set_enabled",
                                   "set_accelerator",
                                   "set_as_windows_menu_for_nsapp",
                                   "set_as_help_menu_for_nsapp",
                                   "is_checked",
                                   "set_checked",
                                   "set_icon"};

constexpr Name kPathByDefault[] = {"resolve_directory", "resolve", "normalize", "join",
                                   "dirname",           "extname", "basename",  "is_absolute"};

// The image benchmark closes an image through this command, passing the "rid" that "from_bytes"
// returned, so releasing an image needs this module's permission and not one of the image
// module's.
constexpr Name kResourcesByDefault[] = {"close"};

constexpr Name kTrayByDefault[] = {"new",
                                   "get_by_id",
                                   "remove_by_id",
                                   "set_icon",
                                   "set_menu",
                                   "set_tooltip",
                                   "set_title",
                                   "set_visible",
                                   "set_temp_dir_path",
                                   "set_icon_as_template",
                                   "set_icon_with_as_template",
                                   "set_show_menu_on_left_click"};

// The first three names are queries; "internal_toggle_devtools" is the exception, and belongs to
// the default set all the same.
constexpr Name kWebviewByDefault[] = {"get_all_webviews", "webview_position", "webview_size",
                                      "internal_toggle_devtools"};
// A capability that wants one of these has to name its permission, such as
// "allow-set-webview-zoom", beside the default set.
constexpr Name kWebviewNotByDefault[] = {"clear_all_browsing_data",
                                         "create_webview",
                                         "create_webview_window",
                                         "print",
                                         "reparent",
                                         "set_webview_auto_resize",
                                         "set_webview_background_color",
                                         "set_webview_focus",
                                         "set_webview_position",
                                         "set_webview_size",
                                         "set_webview_zoom",
                                         "webview_close",
                                         "webview_hide",
                                         "webview_show"};

// "internal_toggle_maximize" is a default while "toggle_maximize" is in the list below. They are
// separate commands, so names must be compared whole, never by a shared ending.
constexpr Name kWindowByDefault[] = {"get_all_windows",    "scale_factor",
                                     "inner_position",     "outer_position",
                                     "inner_size",         "outer_size",
                                     "is_fullscreen",      "is_minimized",
                                     "is_maximized",       "is_focused",
                                     "is_decorated",       "is_resizable",
                                     "is_maximizable",     "is_minimizable",
                                     "is_closable",        "is_visible",
                                     "is_enabled",         "title",
                                     "current_monitor",    "primary_monitor",
                                     "monitor_from_point", "available_monitors",
                                     "cursor_position",    "theme",
                                     "is_always_on_top",   "activity_name",
                                     "scene_identifier",   "internal_toggle_maximize"};
// Reading and changing are split here: "title" is a default above, "set_title" is not. "close" is
// also left out for windows, although the resources module grants its own "close" by default.
constexpr Name kWindowNotByDefault[] = {"center",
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

// Rows are sorted by key. Each array converts to a span that takes its length from the array, so
// adding a name needs no count to be updated. An empty {} gives a span of length zero, which a
// caller can loop over without a check. The two lists have the same type, so swapping them in a
// row would compile and turn its grants round.
constexpr ModuleCommands kBuiltinModules[] = {
    {"core:app", kAppByDefault, kAppNotByDefault},
    {"core:event", kEventByDefault, {}},
    {"core:image", kImageByDefault, {}},
    {"core:menu", kMenuByDefault, {}},
    {"core:path", kPathByDefault, {}},
    {"core:resources", kResourcesByDefault, {}},
    {"core:tray", kTrayByDefault, {}},
    {"core:webview", kWebviewByDefault, kWebviewNotByDefault},
    {"core:window", kWindowByDefault, kWindowNotByDefault},
};

// Being listed here does not mean being granted: the opener's default set, written out by hand in
// manifests.cpp, allows "open_url" and "reveal_item_in_dir" but leaves out "open_path".
constexpr Name kOpenerCommands[] = {"open_path", "open_url", "reveal_item_in_dir"};

}  // namespace

// The span points into a constexpr array with static storage, so it stays valid for the whole run
// and callers may keep it.
std::span<const ModuleCommands> builtinModuleCommands() { return kBuiltinModules; }

// Gives the names only; unlike the rows above, it does not tell which are defaults.
std::span<const std::string_view> openerCommands() { return kOpenerCommands; }

}  // namespace vireon
