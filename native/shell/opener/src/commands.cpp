/*
 * Turns the JSON arguments of the three opener commands into calls on a `SystemOpener`, and bad
 * arguments or refusals into `Error` messages. Opening a URL or a path runs through `openChecked`:
 * read the target, read the optional `with`, match both against the gathered scope, then open.
 * Revealing takes no scope; it sorts its paths by parent folder and makes one call per folder.
 * Success is reported as JSON null. Targets and programs are passed along as views into the
 * payload, which therefore has to outlive the call.
 */
#include <algorithm>
#include <filesystem>

#include "trellis/opener.hpp"

namespace trellis {
namespace {

namespace fs = std::filesystem;

// For `open_url` with a numeric `url` this gives "invalid args `url` for command `open_url`:
// expected a string, found number".
std::string argumentError(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// `key` serves only the message: a bytes payload has no keys to look up, so the first argument the
// command needs is the one reported.
Expected<const nlohmann::json*> argumentsObject(const Payload& payload, std::string_view command,
                                                std::string_view key) {
  if (payload.isBytes()) {
    return Error{argumentError(command, key,
                               "command " + std::string(command) + " expected a value for key " +
                                   std::string(key) + " but the IPC call used a bytes payload")};
  }
  return payload.json();
}

// A payload that isn't an object, such as an array, is treated as lacking the key, so callers
// report it as missing instead of wrongly typed.
const nlohmann::json* member(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

// An explicit null is not the same as a missing key here: it fails the type check with "expected a
// string, found null". The view returned points into `arguments`.
Expected<std::string_view> requiredString(const nlohmann::json& arguments, std::string_view command,
                                          std::string_view key) {
  const nlohmann::json* value = member(arguments, key);
  if (value == nullptr) {
    return Error{argumentError(
        command, key,
        "command " + std::string(command) + " missing required key " + std::string(key))};
  }
  if (!value->is_string()) {
    return Error{
        argumentError(command, key, std::string("expected a string, found ") + value->type_name())};
  }
  return std::string_view(value->get_ref<const std::string&>());
}

// Absent and null both mean "no program".
Expected<std::optional<std::string_view>> optionalString(const nlohmann::json& arguments,
                                                         std::string_view command,
                                                         std::string_view key) {
  const nlohmann::json* value = member(arguments, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string_view>();
  if (!value->is_string()) {
    return Error{argumentError(
        command, key, std::string("expected a string or null, found ") + value->type_name())};
  }
  // An empty string stays a named program; only absent and null become nullopt, and the scope
  // rules tell the two apart.
  return std::optional<std::string_view>(value->get_ref<const std::string&>());
}

std::string refusal(std::string_view what, std::string_view target,
                    std::optional<std::string_view> with) {
  std::string text = "Not allowed to open " + std::string(what) + " " + std::string(target);
  if (with) text.append(" with ").append(*with);
  return text;
}

// Maps success to JSON null and lets an error through unchanged.
Expected<nlohmann::json> done(const Expected<void>& opened) {
  return opened.transform([] { return nlohmann::json(nullptr); });
}

// One target (URL or path) plus its optional program, checked against the scope under `scopeKey`.
template <class Open>
Expected<nlohmann::json> openChecked(const Payload& payload, std::string_view command,
                                     std::string_view argument, std::string_view what,
                                     bool (*allowedBy)(const OpenerScope&, std::string_view,
                                                       std::optional<std::string_view>),
                                     std::span<const CommandGrant* const> grants,
                                     const AccessPolicy& policy, Open open) {
  auto arguments = argumentsObject(payload, command, argument);
  if (!arguments) return arguments.error();
  auto target = requiredString(**arguments, command, argument);
  if (!target) return target.error();
  auto with = optionalString(**arguments, command, "with");
  if (!with) return with.error();
  // The check must come before `open`, and gets the same target and program that `open` receives,
  // so what was matched is what is opened.
  if (!allowedBy(gatherScope(grants, policy), *target, *with)) {
    return Error{refusal(what, *target, *with)};
  }
  return done(open(*target, *with));
}

}  // namespace

Expected<nlohmann::json> openUrlCommand(const Payload& payload,
                                        std::span<const CommandGrant* const> grants,
                                        const AccessPolicy& policy, SystemOpener& opener) {
  // The first "url" is the argument's key, the second the word used in a refusal; `urlAllowed`
  // limits matching to URL entries.
  return openChecked(payload, "open_url", "url", "url", &urlAllowed, grants, policy,
                     [&](std::string_view url, std::optional<std::string_view> with) {
                       return opener.openUrl(url, with);
                     });
}

Expected<nlohmann::json> openPathCommand(const Payload& payload,
                                         std::span<const CommandGrant* const> grants,
                                         const AccessPolicy& policy, SystemOpener& opener) {
  return openChecked(payload, "open_path", "path", "path", &pathAllowed, grants, policy,
                     [&](std::string_view path, std::optional<std::string_view> with) {
                       return opener.openPath(path, with);
                     });
}

Expected<nlohmann::json> revealItemInDirCommand(const Payload& payload, SystemOpener& opener) {
  constexpr std::string_view kCommand = "reveal_item_in_dir";
  constexpr std::string_view kArgument = "paths";
  auto arguments = argumentsObject(payload, kCommand, kArgument);
  if (!arguments) return arguments.error();
  const nlohmann::json* paths = member(**arguments, kArgument);
  if (paths == nullptr) {
    return Error{argumentError(kCommand, kArgument,
                               "command reveal_item_in_dir missing required key paths")};
  }
  if (!paths->is_array()) {
    return Error{
        argumentError(kCommand, kArgument,
                      std::string("expected a list of strings, found ") + paths->type_name())};
  }

  // Every path is checked before anything is shown, so a bad path opens nothing.
  struct Group {
    // The shared parent of `items`, which keep the caller's order within it.
    fs::path folder;
    std::vector<fs::path> items;
  };
  std::vector<Group> groups;
  for (const nlohmann::json& entry : *paths) {
    if (!entry.is_string()) {
      return Error{
          argumentError(kCommand, kArgument,
                        std::string("expected a list of strings, found an element of type ") +
                            entry.type_name())};
    }
    const std::string& text = entry.get_ref<const std::string&>();
    fs::path item(text);
    // "/a/b/" names b, as "/a/b" does.
    if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();
    fs::path folder = item.parent_path();
    // A root, an empty path and a bare name have no folder to open.
    if (!item.has_relative_path() || folder.empty()) {
      return Error{"Path doesn't have a parent: " + text};
    }
    // A linear search keeps groups in first-seen order: "/a/x", "/b/y", "/a/z" give "/a" with two
    // items, then "/b" with one.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.folder == folder; });
    // `insert` returns the new element, so `group` is valid for the push below in both cases.
    // `folder` may be moved from here because the search is over.
    if (group == groups.end()) group = groups.insert(groups.end(), {std::move(folder), {}});
    group->items.push_back(std::move(item));
  }
  // Stops at the first failure; folders already shown by then stay shown.
  for (const Group& group : groups) {
    if (auto shown = opener.revealItems(group.folder, group.items); !shown) return shown.error();
  }
  return nlohmann::json(nullptr);
}

}  // namespace trellis
