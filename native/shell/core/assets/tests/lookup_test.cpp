/*
 * Checks lookup against the fixture folder on disk: stored files must expand to their original
 * bytes, and absent keys or damaged streams must give nothing. The damage cases work on a copy of
 * the fixture table in which one stream or recorded size is changed, leaving the shared fixture as
 * it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"

namespace {

// Binary mode prevents line-ending translation, which would spoil the byte comparison on Windows.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Brotli's stream header: WBITS 16 is one 0 bit; otherwise 1, then three bits n giving 17 + n.
int declaredWindowBits(std::span<const std::uint8_t> stream) {
  // Needs a non-empty stream. Low bits 1011 give n = 5 and so a window of 22 bits, the value
  // expected of the whole table.
  const unsigned bits = stream[0];
  if ((bits & 1u) == 0) return 16;
  const unsigned n = (bits >> 1) & 7u;
  return n == 0 ? -1 : static_cast<int>(17 + n);  // -1: a form this table never uses
}

TEST(Lookup, ExpandsEveryFileOfTheFolderByteForByte) {
  const std::filesystem::path folder = std::filesystem::path(FIXTURE_DIR) / "site";
  std::size_t fileCount = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++fileCount;
    // Keys use "/" on every system, hence generic_string: "assets/logo.svg" in the folder is
    // looked up as "/assets/logo.svg".
    const std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
    const auto expanded = trellis::lookup(fixture::siteAssets(), key);
    ASSERT_TRUE(expanded.has_value()) << key;
    EXPECT_EQ(fixture::text(*expanded), fileBytes(entry.path())) << key;
  }
  // The loop above only proves that no file is missing; equal counts also rule out extra entries.
  EXPECT_EQ(fixture::siteAssets().files.entries.size(), fileCount);
  for (const trellis::StoredFile& file : fixture::siteAssets().files.entries) {
    EXPECT_EQ(declaredWindowBits(file.stream), 22) << file.key;
  }
}

// Lookup takes keys literally: case, the leading slash and a trailing slash all matter, and a
// folder is not an entry. The fallbacks belong to serving, not to this level.
TEST(Lookup, AbsentKeysGiveNothing) {
  for (std::string_view key : {"/MAIN.JS", "main.js", "/main.js/", "/", "", "/assets"}) {
    EXPECT_FALSE(trellis::lookup(fixture::siteAssets(), key).has_value()) << key;
  }
  EXPECT_FALSE(trellis::lookup(trellis::AssetTable{}, "/index.html").has_value());
}

// Writing into one result must not show up in the next, because serving repairs and moves the
// buffer it receives.
TEST(Lookup, EveryCallOwnsAFreshBuffer) {
  auto first = trellis::lookup(fixture::siteAssets(), "/main.js");
  ASSERT_TRUE(first.has_value());
  (*first)[0] = 'X';
  const auto second = trellis::lookup(fixture::siteAssets(), "/main.js");
  EXPECT_EQ(fixture::text(*second).substr(0, 7), "console");
}

// The fixture table with the stored file under `key` replaced.
struct AlteredTable {
  std::vector<trellis::StoredFile> files;
  trellis::AssetTable table;

  AlteredTable(std::string_view key, std::span<const std::uint8_t> stream, std::size_t expanded)
      : files(fixture::siteAssets().files.entries.begin(),
              fixture::siteAssets().files.entries.end()),
        table(fixture::siteAssets()) {
    // The key and the position stay as they were, so the seed and displacement pairs copied with
    // the table still lead to the altered entry.
    for (trellis::StoredFile& file : files) {
      if (file.key == key) file = {file.key, stream, expanded};
    }
    table.files.entries = files;
  }
};

// Both directions of a size mismatch are covered, by one byte each, besides streams that cannot be
// decoded. The empty stream is refused even though its recorded size of 0 would match the output.
TEST(Lookup, StreamsThatDoNotExpandToTheirRecordedSizeCountAsAbsent) {
  const trellis::StoredFile* mainJs =
      trellis::findEntry(fixture::siteAssets().files, std::string_view("/main.js"));
  ASSERT_NE(mainJs, nullptr);
  const std::vector<std::uint8_t> garbage{0x1b, 0xff, 0xff, 0xff, 0x00, 0x12};
  const struct {
    const char* what;
    std::span<const std::uint8_t> stream;
    std::size_t expanded;
  } cases[] = {
      {"truncated", mainJs->stream.first(mainJs->stream.size() / 2), mainJs->expandedSize},
      {"not Brotli", garbage, mainJs->expandedSize},
      {"empty", {}, 0},
      {"longer than recorded", mainJs->stream, mainJs->expandedSize - 1},
      {"shorter than recorded", mainJs->stream, mainJs->expandedSize + 1},
  };
  for (const auto& c : cases) {
    const AlteredTable altered("/main.js", c.stream, c.expanded);
    EXPECT_FALSE(trellis::lookup(altered.table, "/main.js").has_value()) << c.what;
    // An untouched file must still expand, which shows that the damage stays limited to its own
    // entry.
    EXPECT_TRUE(trellis::lookup(altered.table, "/index.html").has_value()) << c.what;
  }
}

}  // namespace
