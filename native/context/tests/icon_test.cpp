// The window icon must be the .ico's first picture, decoded here independently of the build step;
// the large one a whole 128 px PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "vireon/embedded_assets.hpp"

namespace {

std::vector<std::uint8_t> readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

TEST(WindowIcon, EqualsTheFirstPictureOfTheIco) {
  const std::vector<std::uint8_t> ico = readFile(VIREON_ICON_ICO);
  ASSERT_GE(ico.size(), 22u);
  ASSERT_EQ(ico[2], 1);  // icon resource type
  ASSERT_GE(ico[4], 1);  // at least one picture
  // First directory entry: width and height bytes, then size and offset of the picture.
  EXPECT_EQ(ico[6], 32);
  EXPECT_EQ(ico[7], 32);
  const std::uint32_t size = le32(ico, 6 + 8);
  const std::uint32_t offset = le32(ico, 6 + 12);
  ASSERT_LE(std::size_t(offset) + size, ico.size());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, ico.data() + offset, size)) << image.message;
  std::unique_ptr<png_image, decltype(&png_image_free)> guard(&image, &png_image_free);
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 32u);
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(pixels.size(), 4096u);

  const auto embedded = vireon::defaultWindowIconRgba();
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), pixels.begin(), pixels.end()));
}

TEST(WindowIcon, TheLargeOneIsAWhole128PixelPng) {
  const std::string_view png = vireon::kLargeIconPng;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  std::unique_ptr<png_image, decltype(&png_image_free)> guard(&image, &png_image_free);
  EXPECT_EQ(image.width, 128u);
  EXPECT_EQ(image.height, 128u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
}

}  // namespace
