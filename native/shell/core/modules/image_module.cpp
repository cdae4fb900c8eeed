// Images held by id in the shell's resource table: made from RGBA pixels, from an encoded
// file's bytes, or from a file on disk; read back as pixels and size.
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "args.hpp"
#include "image_decode.hpp"
#include "image_resource.hpp"
#include "module_factories.hpp"
#include "module_plugin.hpp"

namespace trellis::modules {
namespace {

// Files larger than this are refused before reading; no image the decoder accepts needs more.
constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{256} << 20;

nlohmann::json addImage(CommandCall& call, DecodedImage image) {
  return nlohmann::json(
      call.services.resources().add(std::make_unique<ImageResource>(std::move(image))));
}

Expected<std::vector<std::uint8_t>> byteList(const nlohmann::json* value, std::string_view name) {
  if (value == nullptr) return Error{"missing required argument `" + std::string(name) + "`"};
  if (!value->is_array()) return invalidArgument(name, "an array of byte values");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (const nlohmann::json& item : *value) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
        item.get<std::int64_t>() > 255) {
      return invalidArgument(name, "an array of integers from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return bytes;
}

Expected<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path,
                                             std::string_view shown) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return Error{"could not read `" + std::string(shown) + "`: " + error.message()};
  if (size > kMaxImageFileBytes)
    return Error{"could not read `" + std::string(shown) + "`: too large"};
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return Error{"could not read `" + std::string(shown) + "`"};
  }
  return bytes;
}

class ImageModule final : public ModulePlugin<ImageModule> {
 public:
  std::string_view name() const override { return "image"; }

  // {"rgba": [bytes], "width", "height"}
  Expected<nlohmann::json> create(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto size = readFields(*args, arg::u32("width"), arg::u32("height"));
    if (!size) return size.error();
    const auto [width, height] = *size;
    auto rgba = byteList(args->find("rgba"), "rgba");
    if (!rgba) return rgba.error();
    if (width == 0 || height == 0) return Error{"an image needs a width and height above 0"};
    const std::uint64_t expected = std::uint64_t{width} * height * 4;
    if (rgba->size() != expected) {
      return Error{"`rgba` has " + std::to_string(rgba->size()) + " bytes, but a " +
                   std::to_string(width) + "x" + std::to_string(height) + " image needs " +
                   std::to_string(expected)};
    }
    return addImage(call, DecodedImage{width, height, std::move(rgba).value()});
  }

  // Raw bytes of an encoded file, or {"bytes": [bytes]}.
  Expected<nlohmann::json> fromBytes(CommandCall& call) {
    Expected<DecodedImage> image = Error{};
    if (const Bytes* raw = call.payload.bytes()) {
      image = decodeImage(*raw);
    } else {
      image =
          Args::of(call.payload)
              .and_then([](const Args& args) { return byteList(args.find("bytes"), "bytes"); })
              .and_then([](const std::vector<std::uint8_t>& bytes) { return decodeImage(bytes); });
    }
    return std::move(image).transform(
        [&](DecodedImage decoded) { return addImage(call, std::move(decoded)); });
  }

  // {"path": file}
  Expected<nlohmann::json> fromPath(CommandCall& call) {
    auto fields = readArgs(call.payload, arg::string("path"));
    if (!fields) return fields.error();
    const auto [path] = *fields;
    if (path.empty() || path.find('\0') != std::string_view::npos) {
      return invalidArgument("path", "a non-empty file path without NUL characters");
    }
    return readFile(std::filesystem::path(std::u8string(path.begin(), path.end())), path)
        .and_then([](const std::vector<std::uint8_t>& bytes) { return decodeImage(bytes); })
        .transform([&](DecodedImage image) { return addImage(call, std::move(image)); });
  }

  // {"rid"} -> [bytes]
  Expected<nlohmann::json> rgba(CommandCall& call) {
    return findImage(call).transform(
        [](const ImageResource* image) { return nlohmann::json(image->rgba); });
  }

  // {"rid"} -> {"width", "height"}
  Expected<nlohmann::json> size(CommandCall& call) {
    return findImage(call).transform([](const ImageResource* image) {
      return nlohmann::json{{"width", image->width}, {"height", image->height}};
    });
  }

  static constexpr std::array<Command<ImageModule>, 5> kCommands = {{
      {"new", &ImageModule::create},
      {"from_bytes", &ImageModule::fromBytes},
      {"from_path", &ImageModule::fromPath},
      {"rgba", &ImageModule::rgba},
      {"size", &ImageModule::size},
  }};

 private:
  static Expected<const ImageResource*> findImage(CommandCall& call) {
    auto fields = readArgs(call.payload, arg::u32("rid"));
    if (!fields) return fields.error();
    const auto [rid] = *fields;
    const auto* image = call.services.resources().getAs<ImageResource>(rid);
    if (image == nullptr) return Error{"no image with resource id " + std::to_string(rid)};
    return image;
  }
};

}  // namespace

std::unique_ptr<Plugin> makeImageModule() { return std::make_unique<ImageModule>(); }

}  // namespace trellis::modules
