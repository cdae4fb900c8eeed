// The program's greeting command.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/payload.hpp"

namespace vireon {

inline constexpr std::string_view kGreetCommand = "greet";

// The `name` argument, viewed in place inside `payload` (valid as long as the payload), or the
// text the page receives when it cannot be read.
trellis::Expected<std::string_view> readGreetName(const trellis::Payload& payload);

// "Hello, " + name + "! You've been greeted from C++!"
std::string greet(std::string_view name);

// The whole command: the greeting as a JSON string, or the argument error.
trellis::Expected<nlohmann::json> greetCommand(const trellis::Payload& payload);

// How an unexpected JSON value is named in "invalid type" texts: "null", "boolean `true`",
// "integer `7`", "floating point `1.5`", "sequence", "map" (and "string" for completeness).
std::string describeJsonValue(const nlohmann::json& value);

}  // namespace vireon
