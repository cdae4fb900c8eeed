/*
 * Keeps resources and pending JSON data under numeric ids until they are closed or taken. Ids come
 * from a counter that moves on with each insertion, so a freed id is not handed straight to the
 * next entry.
 */
#include "trellis/shell.hpp"

namespace trellis {

std::uint32_t ResourceTable::add(std::unique_ptr<Resource> resource) {
  const std::uint32_t id = nextId_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

ResourceTable::Resource* ResourceTable::get(std::uint32_t id) const {
  const auto found = resources_.find(id);
  return found == resources_.end() ? nullptr : found->second.get();
}

bool ResourceTable::close(std::uint32_t id) { return resources_.erase(id) == 1; }

std::uint32_t ChannelTable::put(std::string_view webview, nlohmann::json data) {
  const std::uint32_t id = nextId_++;
  entries_.emplace(id, Entry{std::string(webview), std::move(data)});
  return id;
}

// A webview that doesn't own the entry gets the same nullopt as for an unknown id, and the entry
// stays for its owner.
std::optional<nlohmann::json> ChannelTable::take(std::string_view webview, std::uint32_t id) {
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.webview != webview) return std::nullopt;
  // Moved out first, because erasing destroys the entry that holds it.
  nlohmann::json data = std::move(found->second.data);
  entries_.erase(found);
  return data;
}

void ChannelTable::removeWebview(std::string_view webview) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.webview == webview; });
}

}  // namespace trellis
