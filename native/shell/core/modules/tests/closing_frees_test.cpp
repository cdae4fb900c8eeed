// Closing what a page made frees all of it: a page can repeat a make-and-close pair without end,
// so anything a pair leaves behind grows without bound. This program counts the blocks that are
// allocated and not yet freed (it replaces the global allocation functions, which is why it is a
// program of its own) and checks that many pairs leave none.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "module_harness.hpp"
#include "modules.hpp"

namespace {

std::atomic<long long> liveBlocks{0};

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++liveBlocks;
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace trellis::modules {
namespace {

using nlohmann::json;

class ClosingFreesWhatWasMade : public ::testing::Test {
 protected:
  json value(Plugin& module, std::string_view command, json args) {
    json reply = harness.call(module, command, Payload(std::move(args)));
    return reply.contains("ok") ? reply["ok"] : json();
  }
  bool succeeds(Plugin& module, std::string_view command, json args) {
    return harness.call(module, command, Payload(std::move(args))).contains("ok");
  }
  bool close(const json& rid) { return succeeds(*resources, "close", {{"rid", rid}}); }

  testing::ModuleHarness harness;
  std::unique_ptr<Plugin> tray = kTrayModule.make();
  std::unique_ptr<Plugin> menu = kMenuModule.make();
  std::unique_ptr<Plugin> resources = kResourcesModule.make();
};

TEST_F(ClosingFreesWhatWasMade, MakeAndClosePairsLeaveNothingBehind) {
  // Each pair answers whether every step of it succeeded.
  const struct {
    const char* what;
    std::function<bool()> pair;
  } cases[] = {
      {"a tray icon with a made-up id",
       [&] { return close(value(*tray, "new", json::object())["rid"]); }},
      {"a tray icon with the page's id",
       [&] {
         return close(value(*tray, "new", {{"id", "status"}})["rid"]);
       }},
      {"a tray icon removed by id first",
       [&] {
         const json rid = value(*tray, "new", {{"id", "gone"}})["rid"];
         return succeeds(*tray, "remove_by_id", {{"id", "gone"}}) && close(rid);
       }},
      {"a menu with a submenu and an item",
       [&] {
         const json root = value(
             *menu, "new",
             {{"kind", "Menu"},
              {"items", {{{"kind", "Submenu"}, {"items", {{{"kind", "MenuItem"}}}}}}}})["rid"];
         const json submenu = value(*menu, "items", {{"rid", root}})[0]["rid"];
         const json item = value(*menu, "items", {{"rid", submenu}})[0]["rid"];
         return close(item) && close(submenu) && close(root);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first pair may make what lasts as long as the program: a module's first use.
    ASSERT_TRUE(c.pair());
    const long long before = liveBlocks;
    bool succeeded = true;
    for (int i = 0; i < 500; ++i) succeeded = c.pair() && succeeded;
    const long long after = liveBlocks;
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(after - before, 0) << "blocks left behind by 500 pairs";
  }
}

}  // namespace
}  // namespace trellis::modules
