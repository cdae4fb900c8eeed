#include <gtest/gtest.h>

#include "args.hpp"

namespace trellis::modules {
namespace {

TEST(Args, RefusesPayloadsThatAreNotObjects) {
  EXPECT_EQ(Args::of(Payload(Bytes{1, 2})).error().message,
            "invalid arguments: expected a JSON object, got raw bytes");
  for (const auto& json : {nlohmann::json::array(), nlohmann::json("x"), nlohmann::json(3)}) {
    EXPECT_EQ(Args::of(Payload(json)).error().message, "invalid arguments: expected a JSON object");
  }
  const Payload null(nlohmann::json(nullptr));
  auto none = Args::of(null);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->string("path").error().message, "missing required argument `path`");
}

TEST(Args, NamesTheArgumentAndTheExpectedType) {
  const Payload payload(nlohmann::json{{"s", 1},
                                       {"n", "1"},
                                       {"neg", -1},
                                       {"big", 4294967296ULL},
                                       {"frac", 1.5},
                                       {"nul", nullptr},
                                       {"ok", 4294967295ULL}});
  auto args = Args::of(payload);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->string("s").error().message, "invalid argument `s`: expected a string");
  EXPECT_EQ(args->number("n").error().message, "invalid argument `n`: expected a number");
  EXPECT_EQ(args->u64("neg").error().message,
            "invalid argument `neg`: expected a non-negative integer");
  EXPECT_EQ(args->u64("frac").error().message,
            "invalid argument `frac`: expected a non-negative integer");
  EXPECT_EQ(args->u32("big").error().message,
            "invalid argument `big`: expected an integer from 0 to 4294967295");
  EXPECT_EQ(args->u32("nul").error().message, "missing required argument `nul`");
  EXPECT_EQ(args->u32("ok").value(), 4294967295U);
  auto absent = args->optionalString("nul");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  EXPECT_FALSE(args->optionalString("s"));
}

}  // namespace
}  // namespace trellis::modules
