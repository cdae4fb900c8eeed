#include "trellis/gtk/system_opener.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

#include "gobject_ptr.hpp"
#include "trellis/concat.hpp"

namespace trellis::gtk {
namespace {

class DesktopOpener final : public SystemOpener {
 public:
  Expected<void> openUrl(std::string_view url, std::optional<std::string_view> with) override;
  Expected<void> openPath(std::string_view path, std::optional<std::string_view> with) override;
  Expected<void> revealItems(const std::filesystem::path& folder,
                             std::span<const std::filesystem::path> items) override;
};

// A named program is looked up among the installed applications, by desktop-file id ("org.x.Y"
// or "org.x.Y.desktop") or by the executable its desktop file runs. The name is only ever
// compared, never handed to a shell.
GObjectPtr<GAppInfo> findProgram(std::string_view name) {
  const std::string wanted(name);
  for (const std::string& id : {wanted, wanted + ".desktop"}) {
    if (auto* info = g_desktop_app_info_new(id.c_str())) return adopt(G_APP_INFO(info));
  }
  GList* all = g_app_info_get_all();
  GObjectPtr<GAppInfo> found;
  for (GList* item = all; item; item = item->next) {
    auto* info = G_APP_INFO(item->data);
    const char* executable = g_app_info_get_executable(info);
    if (!found && executable &&
        (wanted == executable || wanted == GCharPtr(g_path_get_basename(executable)).get())) {
      found = retain(info);
    }
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

Expected<void> launchUri(const std::string& uri, std::optional<std::string_view> with) {
  GErrorOut error;
  if (!with) {
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
      return Error{error.message()};
    }
    return {};
  }
  auto program = findProgram(*with);
  if (!program) return Error{"unknown program " + std::string(*with)};
  GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
  if (!g_app_info_launch_uris(program.get(), &uris, nullptr, error.out())) {
    return Error{error.message()};
  }
  return {};
}

Expected<std::string> fileUri(const std::filesystem::path& path) {
  auto file = adopt(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  if (!uri) return Error{"Failed to convert path to file:// url"};
  return std::string(uri.get());
}

// org.freedesktop.FileManager1.ShowItems(as uris, s startupId): one call shows the folder with
// the items selected, in whichever file manager owns the name on the session bus.
Expected<void> showItemsOverDbus(std::span<const std::filesystem::path> items) {
  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return Error{error.message()};
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& item : items) {
    auto uri = fileUri(item);
    if (!uri) {
      g_variant_builder_clear(&uris);
      return uri.error();
    }
    g_variant_builder_add(&uris, "s", uri->c_str());
  }
  GVariantPtr result(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
  if (!result) return Error{error.message()};
  return {};
}

// Without a file manager on the bus the folder is opened by whatever opens folders. Only an
// existing folder is: the parent of "/etc/passwd/x" is a file, and handing that to its default
// handler would open the very file open_path refuses. Launching the folder handler, rather than
// the path's own, keeps it so even if the path is swapped for a file after the check.
Expected<void> openFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return Error{concat({"cannot show ", folder.native(), ": it is not an existing folder"})};
  }
  auto handler = adopt(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!handler) {
    return Error{concat({"cannot show ", folder.native(),
                         ": no file manager answers on the session bus and no program opens "
                         "folders"})};
  }
  auto file = adopt(g_file_new_for_path(folder.c_str()));
  GList files{file.get(), nullptr, nullptr};
  GErrorOut launchError;
  if (!g_app_info_launch(handler.get(), &files, nullptr, launchError.out())) {
    return Error{launchError.message()};
  }
  return {};
}

}  // namespace

Expected<void> DesktopOpener::openUrl(std::string_view url, std::optional<std::string_view> with) {
  return launchUri(std::string(url), with);
}

Expected<void> DesktopOpener::openPath(std::string_view path,
                                       std::optional<std::string_view> with) {
  return fileUri(std::filesystem::path(path)).and_then([&](const std::string& uri) {
    return launchUri(uri, with);
  });
}

Expected<void> DesktopOpener::revealItems(const std::filesystem::path& folder,
                                          std::span<const std::filesystem::path> items) {
  if (showItemsOverDbus(items)) return {};
  return openFolder(folder);
}

std::unique_ptr<SystemOpener> makeSystemOpener() { return std::make_unique<DesktopOpener>(); }

}  // namespace trellis::gtk
