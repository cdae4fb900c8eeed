/*
 * Pins how command arguments are read from a payload. Args::of accepts or refuses the payload as a
 * whole, its getters then check one named value each, and readArgs does both steps for a list of
 * fields and gives back either all the values or the first error. Messages are compared in full,
 * so rewording one in the reader means changing it here too.
 */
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
  // Null counts as an object with no fields, so a call without arguments fails on the first
  // required name and not on the payload's shape.
  const Payload null(nlohmann::json(nullptr));
  auto none = Args::of(null);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->string("path").error().message, "missing required argument `path`");
}

TEST(Args, NamesTheArgumentAndTheExpectedType) {
  // "s" and "n" hold the opposite type to the one asked for. "big" is one past the largest 32-bit
  // unsigned value, and "ok" is exactly that value.
  const Payload payload(nlohmann::json{{"s", 1},
                                       {"n", "1"},
                                       {"neg", -1},
                                       {"big", 4294967296ULL},
                                       {"frac", 1.5},
                                       {"nul", nullptr},
                                       {"ok", 4294967295ULL},
                                       {"yes", true}});
  auto args = Args::of(payload);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->string("s").error().message, "invalid argument `s`: expected a string");
  EXPECT_EQ(args->number("n").error().message, "invalid argument `n`: expected a number");
  EXPECT_EQ(args->u64("neg").error().message,
            "invalid argument `neg`: expected a non-negative integer");
  // A fraction is refused, not cut down to 1.
  EXPECT_EQ(args->u64("frac").error().message,
            "invalid argument `frac`: expected a non-negative integer");
  EXPECT_EQ(args->u32("big").error().message,
            "invalid argument `big`: expected an integer from 0 to 4294967295");
  EXPECT_EQ(args->u32("nul").error().message, "missing required argument `nul`");
  EXPECT_EQ(args->u32("ok").value(), 4294967295U);
  EXPECT_EQ(args->boolean("s").error().message, "invalid argument `s`: expected a boolean");
  EXPECT_EQ(args->boolean("nul").error().message, "missing required argument `nul`");
  EXPECT_TRUE(args->boolean("yes").value());
  // The same null that is "missing" to a required getter is simply no value to an optional one.
  auto absent = args->optionalString("nul");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  // Optional covers absence only: a value of the wrong type is still an error.
  EXPECT_FALSE(args->optionalString("s"));
}

TEST(ReadArgs, ReadsEachFieldInOrderAndAnswersTheFirstFailure) {
  const Payload payload(nlohmann::json{{"path", "/a"}, {"rid", 7}, {"x", 1.5}, {"on", false}});
  // "rid" is read twice to show that one key can be taken at both widths; "ext" is absent and must
  // still hold its place in the result.
  auto fields = readArgs(payload, arg::string("path"), arg::optionalString("ext"), arg::u32("rid"),
                         arg::u64("rid"), arg::number("x"), arg::boolean("on"));
  ASSERT_TRUE(fields);
  // Values come back in the order the fields were requested, whatever their order in the JSON.
  const auto [path, ext, rid32, rid64, x, on] = *fields;
  EXPECT_EQ(path, "/a");
  EXPECT_FALSE(ext.has_value());
  EXPECT_EQ(rid32, 7U);
  EXPECT_EQ(rid64, 7U);
  EXPECT_EQ(x, 1.5);
  EXPECT_FALSE(on);

  struct FailureCase {
    Payload payload;
    std::string expectedError;
  };
  const FailureCase cases[] = {
      {Payload(Bytes{1}), "invalid arguments: expected a JSON object, got raw bytes"},
      {Payload(nlohmann::json::array()), "invalid arguments: expected a JSON object"},
      {Payload(nlohmann::json(nullptr)), "missing required argument `path`"},
      {Payload(nlohmann::json{{"path", 1}}), "invalid argument `path`: expected a string"},
      // The first field's failure wins over a later one's.
      {Payload(nlohmann::json{{"path", 1}, {"rid", -1}}),
       "invalid argument `path`: expected a string"},
      {Payload(nlohmann::json{{"path", "/a"}, {"ext", 2}}),
       "invalid argument `ext`: expected a string"},
      {Payload(nlohmann::json{{"path", "/a"}, {"rid", -1}}),
       "invalid argument `rid`: expected an integer from 0 to 4294967295"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.expectedError);
    auto failed =
        readArgs(c.payload, arg::string("path"), arg::optionalString("ext"), arg::u32("rid"));
    // Stops before error() is read from a result that succeeded.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, c.expectedError);
  }
}

}  // namespace
}  // namespace trellis::modules
