// The opener module's portable half: argument reading, the URL/path scope check and the
// grouping of items to reveal. What "open" means on a system is a SystemOpener, supplied by
// each shell backend.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/payload.hpp"
#include "trellis/policy.hpp"

namespace trellis {

class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  // Hands `url` to the system's default handler, or to the program `with` when given.
  virtual Expected<void> openUrl(std::string_view url, std::optional<std::string_view> with) = 0;
  virtual Expected<void> openPath(std::string_view path, std::optional<std::string_view> with) = 0;
  // Shows `folder` in the file manager with `items` (paths inside it) selected.
  virtual Expected<void> revealItems(const std::filesystem::path& folder,
                                     std::span<const std::filesystem::path> items) = 0;
};

// The module name in command keys and in the policy's module-wide scopes.
inline constexpr std::string_view kOpenerModule = "opener";

// Scope entry keys: {"url": glob} or {"path": glob}, each with an optional program rule
// {"program": true | false | "name"}. Without the rule only calls that name no program match.
inline constexpr std::string_view kScopeUrlKey = "url";
inline constexpr std::string_view kScopePathKey = "path";
inline constexpr std::string_view kScopeProgramKey = "program";

// The scope a call is checked against: the command scopes named by its grants, then the
// opener's module-wide scope.
struct OpenerScope {
  std::vector<const ScopeEntry*> allow;
  std::vector<const ScopeEntry*> deny;
};
OpenerScope gatherScope(std::span<const CommandGrant* const> grants, const AccessPolicy& policy);

// Deny entries first; then some allow entry must match.
bool urlAllowed(const OpenerScope& scope, std::string_view url,
                std::optional<std::string_view> with);
bool pathAllowed(const OpenerScope& scope, std::string_view path,
                 std::optional<std::string_view> with);

// The three commands. Each takes the call's payload and grants (as the bridge resolved them) and
// answers null on success or the error text the page receives.
Expected<nlohmann::json> openUrlCommand(const Payload& payload,
                                        std::span<const CommandGrant* const> grants,
                                        const AccessPolicy& policy, SystemOpener& opener);
Expected<nlohmann::json> openPathCommand(const Payload& payload,
                                         std::span<const CommandGrant* const> grants,
                                         const AccessPolicy& policy, SystemOpener& opener);
Expected<nlohmann::json> revealItemInDirCommand(const Payload& payload, SystemOpener& opener);

// Records what would have been opened instead of opening it: for tests, benchmarks and probes.
class RecordingOpener final : public SystemOpener {
 public:
  struct Opened {
    enum class Kind { Url, Path, Reveal };
    Kind kind;
    std::string target;  // the URL, the path, or the folder
    std::optional<std::string> with;
    std::vector<std::string> items;  // Reveal only

    bool operator==(const Opened&) const = default;
  };

  Expected<void> openUrl(std::string_view url, std::optional<std::string_view> with) override;
  Expected<void> openPath(std::string_view path, std::optional<std::string_view> with) override;
  Expected<void> revealItems(const std::filesystem::path& folder,
                             std::span<const std::filesystem::path> items) override;

  const std::vector<Opened>& opened() const { return opened_; }
  void clear() { opened_.clear(); }

 private:
  std::vector<Opened> opened_;
};

// {"url": ..., "with": ...} / {"path": ..., "with": ...} / {"folder": ..., "items": [...]}.
nlohmann::json toJson(const RecordingOpener::Opened& opened);

}  // namespace trellis
