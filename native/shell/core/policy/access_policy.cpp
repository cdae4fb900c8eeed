/*
 * Decides which grants let a command run for a given window, web view and origin. The constructor
 * turns the allowed and denied maps into one open-addressing hash table, and grantsFor finds a
 * command's rules there before filtering its grants. The table points into parts_, so it must be
 * rebuilt whenever parts_ changes.
 */
#include <algorithm>
#include <bit>
#include <functional>
#include <map>

#include "trellis/glob.hpp"
#include "trellis/policy.hpp"

namespace trellis {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [text](const std::string& pattern) { return globMatch(pattern, text); });
}

// Local grants never cover remote calls, nor remote grants local ones.
bool originApplies(const GrantOrigin& grant, const CallOrigin& call) {
  if (grant.kind == GrantOrigin::Kind::Local) return call.kind == CallOrigin::Kind::Local;
  return call.kind == CallOrigin::Kind::Remote && globMatch(grant.urlPattern, call.url);
}

}  // namespace

// "core:window" gives "window"; other keys come back unchanged, as a view into the argument.
std::string_view moduleName(std::string_view manifestKey) {
  constexpr std::string_view kCorePrefix = "core:";
  if (manifestKey.starts_with(kCorePrefix)) manifestKey.remove_prefix(kCorePrefix.size());
  return manifestKey;
}

std::string commandKey(std::string_view module, std::string_view command) {
  std::string key;
  // sizeof counts the terminating NUL, hence the - 1.
  key.reserve(sizeof("plugin:|") - 1 + module.size() + command.size());
  key.append("plugin:").append(module).append("|").append(command);
  return key;
}

AccessPolicy::AccessPolicy(Parts parts) : parts_(std::move(parts)) { buildIndex(); }

// Copying the index would leave it pointing into the other policy's parts.
AccessPolicy::AccessPolicy(const AccessPolicy& other) : parts_(other.parts_) { buildIndex(); }

AccessPolicy& AccessPolicy::operator=(const AccessPolicy& other) {
  if (this != &other) {
    parts_ = other.parts_;
    buildIndex();
  }
  return *this;
}

void AccessPolicy::buildIndex() {
  std::map<std::string_view, KeyRules> byKey;
  for (const auto& [key, grants] : parts_.allowed) byKey[key].allowed = &grants;
  for (const auto& [key, grants] : parts_.denied) byKey[key].denied = true;
  // Over twice the key count, so a free slot always ends a probe: 3 keys give 7, rounded up to 8
  // slots.
  index_.assign(std::bit_ceil(2 * byKey.size() + 1), KeyRules{});
  const std::size_t mask = index_.size() - 1;
  for (auto& [key, rules] : byKey) {
    rules.key = key;
    rules.hash = std::hash<std::string_view>{}(key);
    std::size_t slot = rules.hash & mask;
    while (index_[slot].allowed || index_[slot].denied) slot = (slot + 1) & mask;
    index_[slot] = rules;
  }
}

const AccessPolicy::KeyRules* AccessPolicy::rulesFor(std::string_view key) const {
  if (index_.empty()) return nullptr;  // a policy made empty, never built
  const std::size_t hash = std::hash<std::string_view>{}(key);
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const KeyRules& rules = index_[slot];
    // Keys are never taken out singly, so a free slot proves the key absent.
    if (!rules.allowed && !rules.denied) return nullptr;
    if (rules.hash == hash && rules.key == key) return &rules;
  }
}

GrantList AccessPolicy::grantsFor(std::string_view key, std::string_view window,
                                  std::string_view webview, const CallOrigin& origin) const {
  GrantList kept;
  const KeyRules* rules = rulesFor(key);
  // One denial outweighs every grant for the key.
  if (!rules || rules->denied || !rules->allowed) return kept;
  for (const CommandGrant& grant : *rules->allowed) {
    if (!originApplies(grant.origin, origin)) continue;
    // Either match is enough; an empty pattern list matches nothing.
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
