/*
 * Extends a Content-Security-Policy with hash sources. The policy is split into directives, script
 * and style hashes are appended to the directive that governs each kind, and the texts are joined
 * again with "; ". Order and spelling inside a directive survive, while empty directives and outer
 * whitespace do not.
 */
#include <algorithm>

#include "trellis/assets.hpp"

namespace trellis {
namespace {

struct Directive {
  std::string name;  // lower case
  std::string text;  // as written, trimmed
};

bool isPolicySpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isPolicySpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isPolicySpace(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<Directive> parseDirectives(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const std::size_t end = std::min(policy.find(';'), policy.size());
    const std::string_view text = trim(policy.substr(0, end));
    // The last directive has no ';', so end + 1 would pass the end of the view; the clamp leaves
    // it empty and ends the loop.
    policy.remove_prefix(std::min(end + 1, policy.size()));
    if (text.empty()) continue;
    std::string name(text.begin(), std::find_if(text.begin(), text.end(), isPolicySpace));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    directives.push_back({std::move(name), std::string(text)});
  }
  return directives;
}

// The pointer refers into the vector and is invalid once a directive is added.
Directive* find(std::vector<Directive>& directives, std::string_view name) {
  for (Directive& directive : directives) {
    if (directive.name == name) return &directive;  // the first one is the one that counts
  }
  return nullptr;
}

void addSources(std::vector<Directive>& directives, std::string_view name,
                std::span<const PolicyHash> hashes, HashKind kind) {
  std::string sources;
  for (const PolicyHash& hash : hashes) {
    if (hash.kind == kind) sources.append(" ").append(hash.source);
  }
  // Without hashes of this kind no directive is added or changed.
  if (sources.empty()) return;
  if (Directive* directive = find(directives, name)) {
    directive->text += sources;
  } else if (const Directive* fallback = find(directives, "default-src")) {
    // "default-src" has 11 characters in whatever case, so the substring keeps just its sources:
    // "default-src 'self'" becomes "script-src 'self'" plus the hashes. Copying them matters
    // because the new directive replaces the fallback for its kind.
    directives.push_back(
        {std::string(name), std::string(name) + fallback->text.substr(11) + sources});
  }
}

}  // namespace

std::string completePolicy(std::string_view policy, std::span<const PolicyHash> hashes) {
  std::vector<Directive> directives = parseDirectives(policy);
  addSources(directives, "script-src", hashes, HashKind::Script);
  addSources(directives, "style-src", hashes, HashKind::Style);
  std::string completed;
  for (const Directive& directive : directives) {
    if (!completed.empty()) completed += "; ";
    completed += directive.text;
  }
  return completed;
}

}  // namespace trellis
