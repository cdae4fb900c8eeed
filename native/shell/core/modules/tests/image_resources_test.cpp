#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode.hpp"
#include "module_factories.hpp"
#include "module_harness.hpp"

namespace trellis::modules {
namespace {

using testing::err;
using testing::ok;

// Fixtures: a 3x2 image, top row red, green, blue; bottom row white at alpha 128, black, and
// transparent black. The BMP, GIF and JPEG copies have no alpha.
Bytes fixture(std::string_view name) {
  std::ifstream in(std::string(TRELLIS_MODULE_FIXTURES) + "/" + std::string(name),
                   std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::vector<std::uint8_t> kPngPixels = {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                                              255, 255, 255, 128, 0, 0,   0, 255, 0, 0, 0,   0};
const std::vector<std::uint8_t> kOpaquePixels = {
    255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST(ImageDecode, LosslessFormatsGiveTheExactPixels) {
  struct Case {
    std::string_view file;
    const std::vector<std::uint8_t>& pixels;
  };
  for (const Case& c : {Case{"3x2.png", kPngPixels}, Case{"3x2.bmp", kOpaquePixels},
                        Case{"3x2.gif", kOpaquePixels}}) {
    SCOPED_TRACE(c.file);
    auto image = decodeImage(fixture(c.file));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->rgba, c.pixels);
  }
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

TEST(ImageDecode, RefusesBrokenAndOversizedFiles) {
  Bytes png = fixture("3x2.png");
  const Bytes truncated(png.begin(), png.begin() + 40);
  Bytes huge = png;
  // IHDR width and height at bytes 16..23: 10000 x 10000 is over the pixel limit (and under the
  // decoder's own limit, so the refusal is ours).
  const std::uint8_t big[8] = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10};
  std::copy(std::begin(big), std::end(big), huge.begin() + 16);

  EXPECT_EQ(decodeImage({}).error().message, "could not decode the image: no bytes");
  EXPECT_TRUE(decodeImage(Bytes{'h', 'e', 'l', 'l', 'o'})
                  .error()
                  .message.starts_with("could not decode the image: "));
  EXPECT_FALSE(decodeImage(truncated));
  EXPECT_EQ(decodeImage(huge).error().message,
            "could not decode the image: 10000x10000 is more than the 67108864 pixels allowed");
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
  std::unique_ptr<Plugin> imageModule = makeImageModule();
  std::unique_ptr<Plugin> resourcesModule = makeResourcesModule();
};

TEST_F(ImageModuleTest, ImagesFromEachSourceReadBack) {
  const nlohmann::json fromRgba =
      image("new", nlohmann::json{{"rgba", kPngPixels}, {"width", 3}, {"height", 2}});
  const nlohmann::json fromRaw = image("from_bytes", fixture("3x2.png"));
  const nlohmann::json fromList =
      image("from_bytes", nlohmann::json{{"bytes", fixture("3x2.png")}});
  const nlohmann::json fromPath = image(
      "from_path", nlohmann::json{{"path", std::string(TRELLIS_MODULE_FIXTURES) + "/3x2.png"}});
  for (const nlohmann::json& made : {fromRgba, fromRaw, fromList, fromPath}) {
    SCOPED_TRACE(made.dump());
    ASSERT_TRUE(made.contains("ok") && made["ok"].is_number_unsigned());
    const nlohmann::json rid = {{"rid", made["ok"]}};
    EXPECT_EQ(image("size", rid), ok({{"width", 3}, {"height", 2}}));
    EXPECT_EQ(image("rgba", rid), ok(kPngPixels));
  }
  EXPECT_EQ(std::set<nlohmann::json>({fromRgba, fromRaw, fromList, fromPath}).size(), 4u)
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
            {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
            "invalid argument `rgba`: expected an array of byte values"},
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
  const nlohmann::json made = image("from_bytes", fixture("3x2.gif"));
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
