/*
 * Checks that channel data can be taken once and only by its own webview, and that closing a
 * resource destroys it.
 */
#include <gtest/gtest.h>

#include "trellis/shell.hpp"

namespace trellis {
namespace {

TEST(ChannelTable, DataIsTakenOnceByItsOwnWebviewOnly) {
  ChannelTable channels;
  const std::uint32_t id = channels.put("main", {1, 2, 3});
  // Comes before the rightful take, which then proves that the refused attempt left the data in
  // place.
  EXPECT_EQ(channels.take("other", id), std::nullopt);
  EXPECT_EQ(channels.take("main", id), (nlohmann::json{1, 2, 3}));
  EXPECT_EQ(channels.take("main", id), std::nullopt);
  EXPECT_NE(channels.put("main", 1), id);
}

// Counts live instances through a reference, so alive must be declared where it outlasts the
// resource.
struct Counted : ResourceTable::Resource {
  explicit Counted(int& alive) : alive(alive) { ++alive; }
  ~Counted() override { --alive; }
  int& alive;
};

TEST(ResourceTable, CloseDropsTheResource) {
  ResourceTable resources;
  int alive = 0;
  const std::uint32_t id = resources.add(std::make_unique<Counted>(alive));
  EXPECT_EQ(alive, 1);
  EXPECT_NE(resources.getAs<Counted>(id), nullptr);
  EXPECT_TRUE(resources.close(id));
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(resources.get(id), nullptr);
  EXPECT_FALSE(resources.close(id));
}

}  // namespace
}  // namespace trellis
