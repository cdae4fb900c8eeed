// What a message without this run's key costs the bridge: any frame can post one, as large as it
// likes, so it must be dropped without a single allocation. Counted by replacing the global
// allocation functions in this test program alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "test_shell.hpp"
#include "trellis/bridge.hpp"
#include "trellis/message_limits.hpp"

namespace {

bool counting = false;
std::size_t allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace trellis {
namespace {

using testing_support::TestShell;

std::string zeros(std::size_t bytes) {
  std::string text = "[0";
  while (text.size() + 3 <= bytes) text += ",0";
  return text + "]";
}

TEST(MessageCost, AMessageWithoutThisRunsKeyIsDroppedWithoutAnAllocation) {
  TestShell shell;
  ASSERT_TRUE(shell.backend->navigate("main", "trellis://localhost/index.html"));
  const std::string key(shell.app->invocationKey());
  const std::string payload = zeros(1 << 20);
  const std::string oversizedPayload(kMaxMessageBytes, 'A');
  const struct {
    const char* name;
    std::string body;
    bool answered;
  } cases[] = {
      {"another key first",
       R"({"key":")" + std::string(32, 'f') + R"(","payload":)" + payload + "}", false},
      {"a key one character short",
       R"({"key":")" + key.substr(1) + R"(","payload":)" + payload + "}", false},
      {"no key", R"({"cmd":"greet","payload":)" + payload + "}", false},
      {"another key after the payload", R"({"payload":)" + payload + R"(,"key":"x"})", false},
      {"not an object", payload, false},
      // Over the size limit the key must come first: nothing past the first bytes is read.
      {"this run's key after a payload over the limit",
       R"({"payload":")" + oversizedPayload + R"(","key":")" + key + R"("})", false},
      // The counter counts: the same message with the key is parsed.
      {"this run's key", R"({"key":")" + key + R"(","cmd":"plugin:echo|say","payload":[0,0]})",
       true},
  };
  for (const auto& [name, body, answered] : cases) {
    SCOPED_TRACE(name);
    std::size_t replies = 0;
    const ReplyFn reply = [&replies](const nlohmann::json&) { ++replies; };
    const PageMessage message{"main", "main", "trellis://localhost/index.html", body};
    allocations = 0;
    counting = true;
    shell.app->bridge().onMessage(message, reply);
    counting = false;
    EXPECT_EQ(replies, answered ? 1u : 0u);
    if (answered) {
      EXPECT_GT(allocations, 0u);
    } else {
      EXPECT_EQ(allocations, 0u);
    }
  }
}

}  // namespace
}  // namespace trellis
