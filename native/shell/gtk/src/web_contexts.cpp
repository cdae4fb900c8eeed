#include "web_contexts.hpp"

#include "spell_checking.hpp"

namespace trellis::gtk {
namespace {

GObjectPtr<WebKitWebsiteDataManager> dataManager(
    const std::optional<BrowsingDataFolders>& folders) {
  if (!folders) return adopt(webkit_website_data_manager_new_ephemeral());
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                                       "base-cache-directory",
                                                       folders->cache.c_str(), nullptr));
  // Cookies on disk, so that a login survives a restart.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()),
      cookieDatabase(*folders).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace

WebKitWebContext* WebContexts::contextFor(const std::optional<BrowsingDataFolders>& folders,
                                          const std::optional<std::string>& proxyUrl) {
  // Incognito windows share one in-memory session, as private windows of a browser do.
  Key key{folders ? folders->data.string() : "", folders ? folders->cache.string() : "",
          proxyUrl.value_or("")};
  if (auto found = contexts_.find(key); found != contexts_.end()) return found->second.get();

  auto manager = dataManager(folders);
  if (proxyUrl) {
    WebKitNetworkProxySettings* proxy =
        webkit_network_proxy_settings_new(proxyUrl->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager.get(),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Web content runs confined; must be set before the context spawns its first web process.
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  registerLocalScheme(context.get(), lookup_);
  enableSpellChecking(context.get());

  return contexts_.emplace(std::move(key), std::move(context)).first->second.get();
}

}  // namespace trellis::gtk
