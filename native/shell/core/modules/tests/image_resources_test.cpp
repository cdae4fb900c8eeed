#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode.hpp"
#include "module_harness.hpp"
#include "modules.hpp"
#include "trellis/concat.hpp"

namespace trellis::modules {
namespace {

using testing::err;
using testing::ok;

// Fixtures: a 3x2 image, top row red, green, blue; bottom row white at alpha 128, black, and
// transparent black. The BMP, GIF and JPEG copies have no alpha; BMP and GIF are not accepted.
Bytes fixture(std::string_view name) {
  std::ifstream in(std::string(TRELLIS_MODULE_FIXTURES) + "/" + std::string(name),
                   std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::vector<std::uint8_t> kPngPixels = {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                                              255, 255, 255, 128, 0, 0,   0, 255, 0, 0, 0,   0};
// kPngPixels as the rgba command sends them.
constexpr std::string_view kPngPixelsBase64 = "/wAA/wD/AP8AAP//////gAAAAP8AAAAA";

TEST(ImageDecode, PngGivesTheExactPixels) {
  auto image = decodeImage(fixture("3x2.png"));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->rgba, kPngPixels);
}

TEST(ImageDecode, JpegDecodesToTheRightSize) {
  auto image = decodeImage(fixture("3x2.jpg"));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  ASSERT_EQ(image->rgba.size(), 24u);
  EXPECT_GT(image->rgba[0], 200);  // red stays mostly red through the lossy round trip
  EXPECT_LT(image->rgba[1], 60);
}

// A baseline JPEG whose Huffman table claims 627 codes where at most 256 can exist; a decoder
// that trusts the counts writes past its code tables.
Bytes jpegWithOversizedHuffmanTable() {
  Bytes file = {0xFF, 0xD8};  // start of image
  // Quantisation table 0, all ones.
  file.insert(file.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  file.insert(file.end(), 64, 1);
  // Baseline frame: 8 bits, 1x1, one component sampled 1x1 with table 0.
  file.insert(file.end(),
              {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00});
  // DC Huffman table 0: code counts for lengths 1..16 of 15 x 39 + 42 = 627, then 90 values.
  file.insert(file.end(), {0xFF, 0xC4, 0x00, 2 + 1 + 16 + 90, 0x00});
  file.insert(file.end(), 15, 39);
  file.push_back(42);
  file.insert(file.end(), 90, 0);
  file.insert(file.end(), {0xFF, 0xD9});  // end of image
  return file;
}

// The PNG fixture with the width and height of its header (bytes 16..23) replaced, and the
// header's CRC-32 (bytes 29..32, over bytes 12..28) made to match, so decoders read the size
// rather than refuse a damaged chunk.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
  Bytes png = fixture("3x2.png");
  const auto putBigEndian = [&png](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
      png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  putBigEndian(16, width);
  putBigEndian(20, height);
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  putBigEndian(29, ~crc);
  return png;
}

// Windows' decoder may read the whole file when it opens it (Wine's does), and so refuse a
// header whose pixel data does not match before the size check sees it.
#ifdef _WIN32
constexpr bool kSizeCheckSeesTheHeader = false;
#else
constexpr bool kSizeCheckSeesTheHeader = true;
#endif

TEST(ImageDecode, RefusesBrokenUnacceptedAndOversizedFiles) {
  const std::string prefix = "could not decode the image: ";
  const auto overLimit = [&](std::string_view size) {
    return kSizeCheckSeesTheHeader
               ? concat({prefix, size, " is more than the 16777216 pixels allowed"})
               : std::string();
  };
  const Bytes png = fixture("3x2.png");
  const Bytes jpeg = fixture("3x2.jpg");
  struct Case {
    std::string_view what;
    Bytes file;
    std::string error;  // the whole message, or empty where only the system decoder's reason
                        // follows the prefix
  };
  for (const Case& c : std::vector<Case>{
           {"nothing", {}, prefix + "no bytes"},
           {"text", {'h', 'e', 'l', 'l', 'o'}, prefix + "not a PNG or JPEG file"},
           {"a GIF", fixture("3x2.gif"), prefix + "not a PNG or JPEG file"},
           {"a BMP", fixture("3x2.bmp"), prefix + "not a PNG or JPEG file"},
           {"a PNG signature alone", Bytes(png.begin(), png.begin() + 8), ""},
           {"a truncated PNG", Bytes(png.begin(), png.begin() + 40), ""},
           {"a truncated JPEG", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), ""},
           {"an oversized Huffman table", jpegWithOversizedHuffmanTable(), ""},
           // Refused by the size in the header, before any pixel memory is taken.
           {"4097x4096", pngClaiming(4097, 4096), overLimit("4097x4096")},
           {"8192x2049", pngClaiming(8192, 2049), overLimit("8192x2049")},
           {"65536x65536", pngClaiming(65536, 65536), overLimit("65536x65536")},
           {"a file over the byte limit", Bytes(kMaxEncodedImageBytes + 1, 0xFF),
            prefix + "the file is over the 67108864 bytes allowed"},
       }) {
    SCOPED_TRACE(c.what);
    Expected<DecodedImage> image = decodeImage(c.file);
    ASSERT_FALSE(image);
    if (c.error.empty()) {
      EXPECT_TRUE(image.error().message.starts_with(prefix)) << image.error().message;
      EXPECT_GT(image.error().message.size(), prefix.size());
    } else {
      EXPECT_EQ(image.error().message, c.error);
    }
  }
}

// Images at the limit decode; the claimed size only stops those over it. (The header's size is
// the one the fixture's pixel data does not match, so the decoder fails later, for that reason.)
TEST(ImageDecode, ImagesAtThePixelLimitPassTheSizeCheck) {
  for (const auto& [width, height] : {std::pair{4096u, 4096u}, std::pair{8192u, 2048u}}) {
    Expected<DecodedImage> image = decodeImage(pngClaiming(width, height));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message.find("pixels allowed"), std::string::npos)
        << image.error().message;
  }
}

TEST(ImageLimits, RgbaByteCountNeverWrapsAround) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::optional<std::size_t> bytes;
  };
  for (const Case& c : {
           Case{3, 2, 24},
           Case{4096, 4096, std::size_t{1} << 26},
           Case{16777216, 1, std::size_t{1} << 26},
           Case{1, 16777216, std::size_t{1} << 26},
           Case{0, 1, std::nullopt},
           Case{1, 0, std::nullopt},
           Case{4097, 4096, std::nullopt},
           Case{16777217, 1, std::nullopt},
           // Products that wrap around in 64 bits (to 0) or in 32 bits (to 4).
           Case{2147483648u, 2147483648u, std::nullopt},
           Case{1380655685u, 3340214413u, std::nullopt},
           Case{4294967295u, 4294967295u, std::nullopt},
       }) {
    EXPECT_EQ(rgbaByteCount(c.width, c.height), c.bytes) << c.width << "x" << c.height;
  }
}

class ImageModuleTest : public ::testing::Test {
 protected:
  nlohmann::json image(std::string_view command, Payload payload) {
    return harness.call(*imageModule, command, std::move(payload));
  }
  nlohmann::json close(nlohmann::json args) {
    return harness.call(*resourcesModule, "close", std::move(args));
  }

  testing::ModuleHarness harness;
  std::unique_ptr<Plugin> imageModule = kImageModule.make();
  std::unique_ptr<Plugin> resourcesModule = kResourcesModule.make();
};

TEST_F(ImageModuleTest, ImagesFromEachSourceReadBack) {
  const nlohmann::json fromRgba =
      image("new", nlohmann::json{{"rgba", kPngPixels}, {"width", 3}, {"height", 2}});
  const nlohmann::json fromBase64 =
      image("new", nlohmann::json{{"rgba", kPngPixelsBase64}, {"width", 3}, {"height", 2}});
  const nlohmann::json fromRaw = image("from_bytes", fixture("3x2.png"));
  const nlohmann::json fromList =
      image("from_bytes", nlohmann::json{{"bytes", fixture("3x2.png")}});
  const nlohmann::json fromPath = image(
      "from_path", nlohmann::json{{"path", std::string(TRELLIS_MODULE_FIXTURES) + "/3x2.png"}});
  for (const nlohmann::json& made : {fromRgba, fromBase64, fromRaw, fromList, fromPath}) {
    SCOPED_TRACE(made.dump());
    ASSERT_TRUE(made.contains("ok") && made["ok"].is_number_unsigned());
    const nlohmann::json rid = {{"rid", made["ok"]}};
    EXPECT_EQ(image("size", rid), ok({{"width", 3}, {"height", 2}}));
    EXPECT_EQ(image("rgba", rid), ok(kPngPixelsBase64));
  }
  EXPECT_EQ(std::set<nlohmann::json>({fromRgba, fromBase64, fromRaw, fromList, fromPath}).size(),
            5u)
      << "every image gets its own id";
}

TEST_F(ImageModuleTest, BadArgumentsAreRefusedClearly) {
  struct Case {
    std::string_view command;
    nlohmann::json args;
    std::string error;
  };
  const std::string fixtures = TRELLIS_MODULE_FIXTURES;
  for (const Case& c : std::vector<Case>{
           {"new",
            {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
            "`rgba` has 3 bytes, but a 1x1 image needs 4"},
           {"new",
            {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
            "invalid argument `rgba`: expected an array of integers from 0 to 255"},
           {"new",
            {{"rgba", nlohmann::json::array()}, {"width", 0}, {"height", 5}},
            "an image needs a width and height above 0"},
           {"new",
            {{"rgba", {1, 2, 3, 4, 5}}, {"width", 1}, {"height", 1}},
            "`rgba` is over the 4 bytes allowed"},
           {"new",
            {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
            "`rgba` has 3 bytes, but a 1x1 image needs 4"},
           {"new",
            {{"rgba", "AAAAAAAA"}, {"width", 1}, {"height", 1}},
            "`rgba` has 6 bytes, but a 1x1 image needs 4"},
           {"new",
            {{"rgba", "AAAAAAAAAAAA"}, {"width", 1}, {"height", 1}},
            "`rgba` is over the 4 bytes allowed"},
           {"new",
            {{"rgba", "AAA!"}, {"width", 1}, {"height", 1}},
            "invalid argument `rgba`: expected Base64 text or an array of byte values"},
           {"new",
            {{"rgba", 7}, {"width", 1}, {"height", 1}},
            "invalid argument `rgba`: expected Base64 text or an array of byte values"},
           // Sizes whose byte count wraps around: 2^31 x 2^31 x 4 is 0 in 64 bits, and
           // 1380655685 x 3340214413 x 4 is 4.
           {"new",
            {{"rgba", nlohmann::json::array()}, {"width", 2147483648u}, {"height", 2147483648u}},
            "2147483648x2147483648 is more than the 16777216 pixels allowed"},
           {"new",
            {{"rgba", {1, 2, 3, 4}}, {"width", 1380655685u}, {"height", 3340214413u}},
            "1380655685x3340214413 is more than the 16777216 pixels allowed"},
           {"new",
            {{"rgba", nlohmann::json::array()}, {"width", 4097}, {"height", 4096}},
            "4097x4096 is more than the 16777216 pixels allowed"},
           {"from_bytes",
            {{"bytes", "R0lGODlh"}},
            "could not decode the image: not a PNG or JPEG file"},
           {"new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}}, "missing required argument `height`"},
           {"from_bytes", nlohmann::json::object(), "missing required argument `bytes`"},
           {"from_path",
            {{"path", fixtures + "/missing.png"}},
            "could not read `" + fixtures + "/missing.png`: No such file or directory"},
           {"from_path", {{"path", fixtures}}, "could not read `" + fixtures + "`: Is a directory"},
           {"from_path",
            {{"path", std::string("a\0b", 3)}},
            "invalid argument `path`: expected a non-empty file path without NUL characters"},
           {"size", {{"rid", 999}}, "no image with resource id 999"},
           {"rgba",
            {{"rid", -1}},
            "invalid argument `rid`: expected an integer from 0 to 4294967295"},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(image(c.command, c.args), err(c.error));
  }
}

TEST_F(ImageModuleTest, CloseFreesAnIdOnce) {
  const nlohmann::json made = image("from_bytes", fixture("3x2.png"));
  const nlohmann::json rid = {{"rid", made["ok"]}};
  const std::string id = made["ok"].dump();

  EXPECT_EQ(close(rid), ok(nullptr));
  EXPECT_EQ(image("size", rid), err("no image with resource id " + id));
  EXPECT_EQ(close(rid), err("no resource with id " + id + " (never created or already closed)"));
  EXPECT_EQ(close({{"rid", 12345}}),
            err("no resource with id 12345 (never created or already closed)"));
  EXPECT_EQ(close({{"rid", "1"}}),
            err("invalid argument `rid`: expected an integer from 0 to 4294967295"));
}

TEST_F(ImageModuleTest, UnknownCommandsAreLeftToTheBridge) {
  EXPECT_EQ(image("to_png", nlohmann::json::object()), nullptr);
}

}  // namespace
}  // namespace trellis::modules
