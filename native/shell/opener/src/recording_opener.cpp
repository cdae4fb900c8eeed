/*
 * A `SystemOpener` that opens nothing: calls are appended to `opened_` in order and succeed, so a
 * caller can later inspect what would have been opened. `toJson` renders one such record, with
 * keys that depend on its kind.
 */
#include "trellis/opener.hpp"

namespace trellis {
namespace {

// Records outlive the call, so the viewed text is copied; nullopt stays distinct from an empty
// string.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

Expected<void> RecordingOpener::openUrl(std::string_view url,
                                        std::optional<std::string_view> with) {
  opened_.push_back({Opened::Kind::Url, std::string(url), owned(with), {}});
  return {};
}

Expected<void> RecordingOpener::openPath(std::string_view path,
                                         std::optional<std::string_view> with) {
  opened_.push_back({Opened::Kind::Path, std::string(path), owned(with), {}});
  return {};
}

Expected<void> RecordingOpener::revealItems(const std::filesystem::path& folder,
                                            std::span<const std::filesystem::path> items) {
  Opened opened{Opened::Kind::Reveal, folder.string(), std::nullopt, {}};
  for (const std::filesystem::path& item : items) opened.items.push_back(item.string());
  opened_.push_back(std::move(opened));
  return {};
}

nlohmann::json toJson(const RecordingOpener::Opened& opened) {
  using Kind = RecordingOpener::Opened::Kind;
  // Written as null rather than left out, so URL and path records have both keys.
  const auto with = opened.with ? nlohmann::json(*opened.with) : nlohmann::json(nullptr);
  switch (opened.kind) {
    case Kind::Url:
      return {{"url", opened.target}, {"with", with}};
    case Kind::Path:
      return {{"path", opened.target}, {"with", with}};
    case Kind::Reveal:
      return {{"folder", opened.target}, {"items", opened.items}};
  }
  // Reached only if `kind` holds none of the enumerators above.
  return nullptr;
}

}  // namespace trellis
