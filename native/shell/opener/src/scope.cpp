#include "trellis/glob.hpp"
#include "trellis/opener.hpp"

namespace trellis {
namespace {

void gather(OpenerScope& into, const Scope& scope) {
  for (const ScopeEntry& entry : scope.allow) into.allow.push_back(&entry);
  for (const ScopeEntry& entry : scope.deny) into.deny.push_back(&entry);
}

// Without a rule only calls naming no program match; true admits any call, false none, a
// string exactly that program. A rule of any other type admits nothing.
bool programRuleHolds(const ScopeEntry& entry, std::optional<std::string_view> with) {
  const auto rule = entry.find(kScopeProgramKey);
  if (rule == entry.end()) return !with.has_value();
  if (rule->is_boolean()) return rule->get<bool>();
  if (rule->is_string()) return with.has_value() && rule->get_ref<const std::string&>() == *with;
  return false;
}

// `key` selects the form: URL entries never match paths and path entries never match URLs.
bool entryMatches(const ScopeEntry& entry, std::string_view key, std::string_view target,
                  std::optional<std::string_view> with) {
  if (!entry.is_object()) return false;
  const auto pattern = entry.find(key);
  if (pattern == entry.end() || !pattern->is_string()) return false;
  return globMatch(pattern->get_ref<const std::string&>(), target) && programRuleHolds(entry, with);
}

bool allowed(const OpenerScope& scope, std::string_view key, std::string_view target,
             std::optional<std::string_view> with) {
  for (const ScopeEntry* entry : scope.deny) {
    if (entryMatches(*entry, key, target, with)) return false;
  }
  for (const ScopeEntry* entry : scope.allow) {
    if (entryMatches(*entry, key, target, with)) return true;
  }
  return false;
}

}  // namespace

OpenerScope gatherScope(std::span<const CommandGrant* const> grants, const AccessPolicy& policy) {
  OpenerScope scope;
  for (const CommandGrant* grant : grants) {
    if (!grant->scopeId) continue;
    if (const Scope* commandScope = policy.commandScope(*grant->scopeId)) {
      gather(scope, *commandScope);
    }
  }
  if (const Scope* moduleScope = policy.moduleScope(kOpenerModule)) gather(scope, *moduleScope);
  return scope;
}

bool urlAllowed(const OpenerScope& scope, std::string_view url,
                std::optional<std::string_view> with) {
  return allowed(scope, kScopeUrlKey, url, with);
}

bool pathAllowed(const OpenerScope& scope, std::string_view path,
                 std::optional<std::string_view> with) {
  return allowed(scope, kScopePathKey, path, with);
}

}  // namespace trellis
