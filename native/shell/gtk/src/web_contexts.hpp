// The engine contexts web views run in. Views that keep their data in the same place (and go
// through the same proxy) share one context, because one data folder can serve only one network
// process at a time.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "data_folders.hpp"
#include "gobject_ptr.hpp"
#include "local_scheme.hpp"

namespace trellis::gtk {

class WebContexts {
 public:
  explicit WebContexts(LocalHandlerLookup lookup) : lookup_(std::move(lookup)) {}

  // `folders` absent: an ephemeral (incognito) session.
  WebKitWebContext* contextFor(const std::optional<BrowsingDataFolders>& folders,
                               const std::optional<std::string>& proxyUrl);

 private:
  using Key = std::tuple<std::string, std::string, std::string>;  // data, cache, proxy
  LocalHandlerLookup lookup_;
  std::map<Key, GObjectPtr<WebKitWebContext>> contexts_;
};

}  // namespace trellis::gtk
