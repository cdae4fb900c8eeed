// greet as pages reach it: through the bridge and the registry, from a local page in `main`.
#include <gtest/gtest.h>

#include "command_registry.hpp"
#include "headless_product.hpp"

namespace vireon {
namespace {

// Each test gets its own freshly started product, so no page or call carries over from one test to
// the next.
class RegistryThroughBridge : public testing::Test {
 protected:
  void SetUp() override {
    trellis::Expected<HeadlessProduct> started = startHeadlessProduct();
    ASSERT_TRUE(started) << started.error().message;
    product_.emplace(std::move(started.value()));
    // The page has to be a local one: the access policy refuses greet to remote pages before the
    // registry is asked.
    ASSERT_TRUE(backend().navigate("main", "trellis://localhost/index.html"));
  }
  trellis::HeadlessBackend& backend() { return *product_->backend; }

  // Empty until SetUp succeeds, so backend() may be used only after the emplace.
  std::optional<HeadlessProduct> product_;
};

TEST_F(RegistryThroughBridge, GreetAnswersWithTheGreeting) {
  EXPECT_EQ(backend().invoke("main", "greet", {{"name", "Ana"}}),
            (nlohmann::json{{"ok", "Hello, Ana! You've been greeted from C++!"}}));
  // An additional key changes nothing, as readGreetName looks up `name` alone.
  EXPECT_EQ(backend().invoke("main", "greet", {{"name", "Ana"}, {"extra", 1}}),
            (nlohmann::json{{"ok", "Hello, Ana! You've been greeted from C++!"}}));
}

TEST_F(RegistryThroughBridge, GreetArgumentErrorsRejectTheCall) {
  EXPECT_EQ(backend().invoke("main", "greet", nlohmann::json::object()),
            (nlohmann::json{{"err",
                             "invalid args `name` for command `greet`: command greet missing "
                             "required key name"}}));
  // A signed and an unsigned 7 are described with the same text, so the number type the bridge's
  // parsing picks does not matter here.
  EXPECT_EQ(backend().invoke("main", "greet", {{"name", 7}}),
            (nlohmann::json{{"err",
                             "invalid args `name` for command `greet`: invalid type: integer "
                             "`7`, expected a borrowed string"}}));
}

TEST_F(RegistryThroughBridge, RawBytesPayloadReachesTheCommandAsBytes) {
  // Posted as a whole message because it must carry `bytes` in place of `payload`. The invocation
  // key has to be the backend's own, or the message would get no reply at all.
  const nlohmann::json message{
      {"key", backend().invocationKey()}, {"cmd", "greet"}, {"bytes", "QW5h"}};
  EXPECT_EQ(backend().post("main", message.dump()),
            (std::vector<nlohmann::json>{
                {{"err",
                  "invalid args `name` for command `greet`: command greet expected a value for "
                  "key name but the IPC call used a bytes payload"}}}));
}

TEST_F(RegistryThroughBridge, OnlyTheExactNameIsTheCommand) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the trailing NUL, making the last name six characters long. As a plain C
  // string it would end after five and equal the real command name.
  for (const std::string_view name : {"Greet"sv, "greet "sv, " greet"sv, "gree"sv, "greet\0"sv}) {
    EXPECT_EQ(backend().invoke("main", name, {{"name", "Ana"}}),
              (nlohmann::json{{"err", "Command " + std::string(name) + " not found"}}))
        << name;
  }
  // Spelled out once: the page sees two spaces before "not".
  EXPECT_EQ(backend().invoke("main", "greet ", {{"name", "Ana"}}),
            (nlohmann::json{{"err", "Command greet  not found"}}));
}

// Calls dispatch directly, without the bridge, to see its return value and the state of the
// responder.
TEST(CommandRegistry, LeavesOtherNamesUntouched) {
  trellis::Expected<HeadlessProduct> started = startHeadlessProduct();
  ASSERT_TRUE(started) << started.error().message;
  std::vector<nlohmann::json> sent;
  {
    trellis::Responder responder([&sent](const nlohmann::json& e) { sent.push_back(e); });
    const trellis::Payload payload(nlohmann::json{{"name", "Ana"}});
    trellis::CommandCall call{
        "other", payload, {}, "main", "main", responder, started->app.services()};
    EXPECT_FALSE(CommandRegistry{}.dispatch(call));
    EXPECT_FALSE(responder.answered());
    // Gives the call its single answer. Finding just this entry in `sent` shows that dispatch sent
    // nothing before it.
    responder.reject("closed by the test");
  }
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{{{"err", "closed by the test"}}}));
}

}  // namespace
}  // namespace vireon
