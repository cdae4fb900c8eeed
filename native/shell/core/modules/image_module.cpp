// Images held by id in the shell's resource table: made from RGBA pixels, from an encoded
// file's bytes, or from a file on disk; read back as pixels and size. Pixels cross the bridge
// as Base64 text, a third larger than the bytes, where a JSON list of numbers costs up to four
// characters a byte and a parsed JSON value per byte.
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "args.hpp"
#include "image_decode.hpp"
#include "image_resource.hpp"
#include "module_plugin.hpp"
#include "modules.hpp"
#include "trellis/base64.hpp"
#include "trellis/concat.hpp"

namespace trellis::modules {

Expected<std::unique_ptr<ImageResource>> ImageResource::make(DecodedImage image) {
  Expected<std::size_t> bytes = rgbaBufferSize(image.width, image.height);
  if (!bytes) return bytes.error();
  if (image.rgba.size() != *bytes) {
    return Error{concat({"`rgba` has ", std::to_string(image.rgba.size()), " bytes, but a ",
                         std::to_string(image.width), "x", std::to_string(image.height),
                         " image needs ", std::to_string(*bytes)})};
  }
  return std::unique_ptr<ImageResource>(new ImageResource(std::move(image)));
}

namespace {

Expected<nlohmann::json> addImage(CommandCall& call, DecodedImage image) {
  return ImageResource::make(std::move(image)).transform([&](std::unique_ptr<ImageResource> made) {
    return nlohmann::json(call.services.resources().add(std::move(made)));
  });
}

// A list of byte values, refused before it is copied when it is longer than `limit`.
Expected<Bytes> byteList(const nlohmann::json& value, std::string_view name, std::size_t limit) {
  if (value.size() > limit) {
    return Error{concat({"`", name, "` is over the ", std::to_string(limit), " bytes allowed"})};
  }
  Bytes bytes;
  bytes.reserve(value.size());
  for (const nlohmann::json& item : value) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
        item.get<std::int64_t>() > 255) {
      return invalidArgument(name, "an array of integers from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return bytes;
}

// Base64 text or a list of byte values, at most `limit` bytes either way.
Expected<Bytes> bytesArgument(const Args& args, std::string_view name, std::size_t limit) {
  const nlohmann::json* value = args.find(name);
  if (value == nullptr) return Error{concat({"missing required argument `", name, "`"})};
  if (value->is_array()) return byteList(*value, name, limit);
  if (!value->is_string()) return invalidArgument(name, "Base64 text or an array of byte values");
  const std::string& text = value->get_ref<const std::string&>();
  if (text.size() / 4 * 3 > limit + 2) {
    return Error{concat({"`", name, "` is over the ", std::to_string(limit), " bytes allowed"})};
  }
  std::optional<Bytes> bytes = decodeBase64(text);
  if (!bytes) return invalidArgument(name, "Base64 text or an array of byte values");
  return std::move(*bytes);
}

Expected<Bytes> readFile(const std::filesystem::path& path, std::string_view shown) {
  const auto failure = [&](std::string_view why) {
    return Error{concat({"could not read `", shown, "`", why.empty() ? "" : ": ", why})};
  };
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return failure(error.message());
  if (size > kMaxEncodedImageBytes) return failure("too large");
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return failure("");
  }
  return bytes;
}

class ImageModule final : public ModulePlugin<ImageModule> {
 public:
  std::string_view name() const override { return kImageModule.name; }

  // {"rgba": Base64 | [bytes], "width", "height"}
  Expected<nlohmann::json> create(CommandCall& call) {
    auto args = Args::of(call.payload);
    if (!args) return args.error();
    auto size = readFields(*args, arg::u32("width"), arg::u32("height"));
    if (!size) return size.error();
    const auto [width, height] = *size;
    // The size is checked first, so its byte count bounds what is read of `rgba`.
    Expected<std::size_t> needed = rgbaBufferSize(width, height);
    if (!needed) return needed.error();
    auto rgba = bytesArgument(*args, "rgba", *needed);
    if (!rgba) return rgba.error();
    return addImage(call, DecodedImage{width, height, std::move(rgba).value()});
  }

  // Raw bytes of an encoded file, or {"bytes": Base64 | [bytes]}.
  Expected<nlohmann::json> fromBytes(CommandCall& call) {
    Expected<DecodedImage> image = Error{};
    if (const Bytes* raw = call.payload.bytes()) {
      image = decodeImage(*raw);
    } else {
      image = Args::of(call.payload)
                  .and_then([](const Args& args) {
                    return bytesArgument(args, "bytes", kMaxEncodedImageBytes);
                  })
                  .and_then([](const Bytes& bytes) { return decodeImage(bytes); });
    }
    return std::move(image).and_then(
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
        .and_then([](const Bytes& bytes) { return decodeImage(bytes); })
        .and_then([&](DecodedImage image) { return addImage(call, std::move(image)); });
  }

  // {"rid"} -> Base64 of the RGBA bytes
  Expected<nlohmann::json> rgba(CommandCall& call) {
    return findImage(call).transform(
        [](const ImageResource* image) { return nlohmann::json(encodeBase64(image->rgba)); });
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

constexpr auto kImageCommands = commandNames(ImageModule::kCommands);

}  // namespace

const BuiltinModule kImageModule{
    "image",
    []() -> std::unique_ptr<Plugin> { return std::make_unique<ImageModule>(); },
    kImageCommands,
    {}};

}  // namespace trellis::modules
