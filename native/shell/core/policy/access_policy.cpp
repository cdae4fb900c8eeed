#include <algorithm>

#include "trellis/glob.hpp"
#include "trellis/policy.hpp"

namespace trellis {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [text](const std::string& pattern) { return globMatch(pattern, text); });
}

bool originApplies(const GrantOrigin& grant, const CallOrigin& call) {
  if (grant.kind == GrantOrigin::Kind::Local) return call.kind == CallOrigin::Kind::Local;
  return call.kind == CallOrigin::Kind::Remote && globMatch(grant.urlPattern, call.url);
}

}  // namespace

std::string_view moduleName(std::string_view manifestKey) {
  constexpr std::string_view kCorePrefix = "core:";
  if (manifestKey.starts_with(kCorePrefix)) manifestKey.remove_prefix(kCorePrefix.size());
  return manifestKey;
}

std::string commandKey(std::string_view module, std::string_view command) {
  std::string key;
  key.reserve(sizeof("plugin:|") - 1 + module.size() + command.size());
  key.append("plugin:").append(module).append("|").append(command);
  return key;
}

AccessPolicy::AccessPolicy(Parts parts) : parts_(std::move(parts)) { buildIndex(); }

AccessPolicy::AccessPolicy(const AccessPolicy& other) : parts_(other.parts_) { buildIndex(); }

AccessPolicy& AccessPolicy::operator=(const AccessPolicy& other) {
  if (this != &other) {
    parts_ = other.parts_;
    buildIndex();
  }
  return *this;
}

void AccessPolicy::buildIndex() {
  index_.clear();
  for (const auto& [key, grants] : parts_.allowed) index_[key].allowed = &grants;
  for (const auto& [key, grants] : parts_.denied) index_[key].denied = true;
}

std::vector<const CommandGrant*> AccessPolicy::grantsFor(std::string_view key,
                                                         std::string_view window,
                                                         std::string_view webview,
                                                         const CallOrigin& origin) const {
  std::vector<const CommandGrant*> kept;
  const auto rules = index_.find(key);
  if (rules == index_.end() || rules->second.denied || !rules->second.allowed) return kept;
  for (const CommandGrant& grant : *rules->second.allowed) {
    if (!originApplies(grant.origin, origin)) continue;
    if (anyMatches(grant.webviewPatterns, webview) || anyMatches(grant.windowPatterns, window)) {
      kept.push_back(&grant);
    }
  }
  return kept;
}

const Scope* AccessPolicy::moduleScope(std::string_view module) const {
  const auto found = parts_.moduleScopes.find(module);
  return found == parts_.moduleScopes.end() ? nullptr : &found->second;
}

const Scope* AccessPolicy::commandScope(std::uint64_t id) const {
  const auto found = parts_.commandScopes.find(id);
  return found == parts_.commandScopes.end() ? nullptr : &found->second;
}

}  // namespace trellis
