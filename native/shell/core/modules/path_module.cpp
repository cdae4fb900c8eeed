// Path arithmetic for pages and the well-known directories.
#include <array>
#include <string>
#include <vector>

#include "args.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "path_ops.hpp"
#include "trellis/base_directories.hpp"

namespace trellis::modules {
namespace {

// Answers path questions from pages: it reads the arguments, hands them to the path functions and
// wraps the result as JSON. Commands on a single path share onPath, while resolve and join read a
// list through readPaths. Only resolveDirectory uses the module's state, the directory sources,
// and it checks both the folder number and the relative path before it looks anything up. Errors
// pass along the and_then and transform chains untouched, so later steps run only on good input.
Expected<std::vector<std::string_view>> readPaths(const Args& args) {
  const nlohmann::json* paths = args.find("paths");
  if (paths == nullptr) return Error{"missing required argument `paths`"};
  if (!paths->is_array()) return invalidArgument("paths", "an array of strings");
  std::vector<std::string_view> parts;
  parts.reserve(paths->size());
  for (const nlohmann::json& part : *paths) {
    if (!part.is_string()) return invalidArgument("paths", "an array of strings");
    // Borrows the string inside the JSON instead of copying it, so the views are good only while
    // the call's payload lives.
    parts.push_back(part.get_ref<const std::string&>());
  }
  return parts;
}

// Runs `operation` on the "path" argument.
template <class Operation>
Expected<nlohmann::json> onPath(CommandCall& call, Operation operation) {
  // The operation runs only if "path" was read; its result, a string or a boolean, becomes the
  // JSON answer.
  return readArgs(call.payload, arg::string("path")).transform([&](auto fields) {
    const auto [path] = fields;
    return nlohmann::json(operation(path));
  });
}

class PathModule final : public ModulePlugin<PathModule> {
 public:
  explicit PathModule(DirectorySources sources) : sources_(std::move(sources)) {}

  std::string_view name() const override { return kPathModule.name; }

  // {"directory": BaseDirectory number, "path"?: relative path inside it}. The page names a
  // folder by number so that it gets that folder or something in it, never a way out of it.
  Expected<nlohmann::json> resolveDirectory(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    // Asked separately so that a missing number gets its own message instead of the one about the
    // range.
    if (args->find("directory") == nullptr) return Error{"missing required argument `directory`"};
    auto number = args->u64("directory");
    // Keeps the cast below within the enum's numbers: 0 and anything above kLastBaseDirectory are
    // refused, as is a value that is not a number.
    if (!number || *number < 1 || *number > kLastBaseDirectory) {
      return invalidArgument(
          "directory", "a base directory number from 1 to " + std::to_string(kLastBaseDirectory));
    }
    auto below = args->optionalString("path");
    if (!below) return below.error();
    // Must come before the path is joined to the directory, since resolvePath is given whatever
    // passes here.
    if (*below && !staysInside(**below)) {
      return invalidArgument("path", "a relative path that stays inside the base directory");
    }
    auto directory = baseDirectory(static_cast<BaseDirectory>(*number),
                                   call.services.context().settings.appId, sources_);
    if (!directory) return directory.error();
    // An absent and an empty path both mean the directory itself.
    if (!*below || (*below)->empty()) return nlohmann::json(pathToUtf8(*directory));
    const std::array<std::string_view, 1> parts = {**below};
    // Passing the directory as the base resolves the part against it; the resolve command calls
    // the same function without one.
    auto resolved = resolvePath(parts, *directory);
    if (!resolved) return resolved.error();
    return nlohmann::json(*resolved);
  }

  // {"paths": [..]}
  Expected<nlohmann::json> resolve(CommandCall& call) {
    return Args::of(call.payload)
        .and_then(readPaths)
        .and_then([](const std::vector<std::string_view>& parts) { return resolvePath(parts); })
        .transform([](std::string resolved) { return nlohmann::json(std::move(resolved)); });
  }

  // {"paths": [..]}
  Expected<nlohmann::json> join(CommandCall& call) {
    return Args::of(call.payload)
        .and_then(readPaths)
        .transform([](const std::vector<std::string_view>& parts) {
          return nlohmann::json(joinPaths(parts));
        });
  }

  Expected<nlohmann::json> normalize(CommandCall& call) { return onPath(call, normalizePath); }
  Expected<nlohmann::json> dirname(CommandCall& call) { return onPath(call, directoryName); }
  Expected<nlohmann::json> extname(CommandCall& call) { return onPath(call, extensionName); }
  Expected<nlohmann::json> isAbsolute(CommandCall& call) { return onPath(call, isAbsolutePath); }

  // {"path", "ext"?}
  Expected<nlohmann::json> basename(CommandCall& call) {
    // `ext` may be left out; baseName then gets an empty optional.
    return readArgs(call.payload, arg::string("path"), arg::optionalString("ext"))
        .transform([](auto fields) {
          const auto [path, ext] = fields;
          return nlohmann::json(baseName(path, ext));
        });
  }

  // The size must match the number of rows, and the table stays public for ModulePlugin::handle
  // and commandNames.
  static constexpr std::array<Command<PathModule>, 8> kCommands = {{
      {"resolve_directory", &PathModule::resolveDirectory},
      {"resolve", &PathModule::resolve},
      {"normalize", &PathModule::normalize},
      {"join", &PathModule::join},
      {"dirname", &PathModule::dirname},
      {"extname", &PathModule::extname},
      {"basename", &PathModule::basename},
      {"is_absolute", &PathModule::isAbsolute},
  }};

 private:
  // Owned by the module and set once at construction, so a test can supply its own directories.
  DirectorySources sources_;
};

constexpr auto kPathCommands = commandNames(PathModule::kCommands);

}  // namespace

const BuiltinModule kPathModule{"path",
                                []() -> std::unique_ptr<Plugin> {
                                  // The installed module reads the directories of the process;
                                  // makePathModule below takes other sources.
                                  return std::make_unique<PathModule>(processDirectorySources());
                                },
                                kPathCommands,
                                {}};

std::unique_ptr<Plugin> makePathModule(DirectorySources sources) {
  return std::make_unique<PathModule>(std::move(sources));
}

}  // namespace trellis::modules
