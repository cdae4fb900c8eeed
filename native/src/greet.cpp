#include "greet.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vireon {
namespace {

trellis::Error argumentError(std::string_view reason) {
  return trellis::Error{"invalid args `name` for command `greet`: " + std::string(reason)};
}

// The shortest digits that read back as `value`, laid out without an exponent: 1e2 is "100.0",
// 2^64 is "18446744073709552000.0", 1e-3 is "0.001". A whole number keeps a ".0" so it still
// reads as floating point. The digits come from the C library's correctly rounded printf at the
// smallest precision that reads back exactly: the same digits a shortest-representation formatter
// gives, without linking its lookup tables (about 170 KB in the Windows program).
std::string floatText(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
  std::array<char, 32> buffer{};
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(buffer.data(), buffer.size(), "%.*e", precision, value);
    if (std::strtod(buffer.data(), nullptr) == value) break;
  }
  std::string_view scientific(buffer.data());

  std::string text;
  if (scientific.front() == '-') {
    text.push_back('-');
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  // Whatever the locale's decimal separator, only the digits count.
  for (char c : scientific.substr(0, e)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  const long exponent = std::strtol(std::string(scientific.substr(e + 1)).c_str(), nullptr, 10);
  // Where the decimal point falls, counted in digits from the first one.
  const long point = exponent + 1;
  const auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    text.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    text.append(digits).append(static_cast<std::size_t>(point - count), '0').append(".0");
  } else {
    text.append(digits, 0, static_cast<std::size_t>(point))
        .append(".")
        .append(digits, static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace

std::string describeJsonValue(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + floatText(value.get<double>()) + "`";
    case Type::string:
      return "string";
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "bytes";
    case Type::discarded:
      break;
  }
  return "unknown value";
}

trellis::Expected<std::string_view> readGreetName(const trellis::Payload& payload) {
  const nlohmann::json* arguments = payload.json();
  if (arguments == nullptr) {
    return argumentError(
        "command greet expected a value for key name but the IPC call used a bytes payload");
  }
  const auto name = arguments->is_object() ? arguments->find("name") : arguments->end();
  if (!arguments->is_object() || name == arguments->end()) {
    return argumentError("command greet missing required key name");
  }
  if (!name->is_string()) {
    return argumentError("invalid type: " + describeJsonValue(*name) +
                         ", expected a borrowed string");
  }
  return std::string_view(name->get_ref<const std::string&>());
}

std::string greet(std::string_view name) {
  constexpr std::string_view kBefore = "Hello, ";
  constexpr std::string_view kAfter = "! You've been greeted from C++!";
  std::string greeting;
  greeting.reserve(kBefore.size() + name.size() + kAfter.size());
  greeting.append(kBefore).append(name).append(kAfter);
  return greeting;
}

trellis::Expected<nlohmann::json> greetCommand(const trellis::Payload& payload) {
  return readGreetName(payload).transform(
      [](std::string_view name) { return nlohmann::json(greet(name)); });
}

}  // namespace vireon
