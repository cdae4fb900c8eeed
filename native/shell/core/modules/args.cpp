/*
 * Turns a command's JSON payload into typed values, or into an error that can be shown as it is.
 * Args::of checks the payload as a whole; the typed readers then fetch their value through
 * required, which relies on find, so an absent argument and one of the wrong type give different
 * messages. Nothing is converted between JSON types: the text "5" is not accepted as a number.
 */
#include "args.hpp"

#include <limits>

namespace trellis::modules {

Error invalidArgument(std::string_view name, std::string_view expected) {
  return Error{"invalid argument `" + std::string(name) + "`: expected " + std::string(expected)};
}

// A null pointer here means the payload holds raw bytes, while a JSON null is a real value and
// gives an Args without members, on which only required arguments fail.
Expected<Args> Args::of(const Payload& payload) {
  const nlohmann::json* json = payload.json();
  if (json == nullptr) return Error{"invalid arguments: expected a JSON object, got raw bytes"};
  if (json->is_null()) return Args(nullptr);
  if (!json->is_object()) return Error{"invalid arguments: expected a JSON object"};
  return Args(json);
}

const nlohmann::json* Args::find(std::string_view name) const {
  if (object_ == nullptr) return nullptr;
  const auto found = object_->find(name);
  if (found == object_->end() || found->is_null()) return nullptr;
  return &*found;
}

Expected<const nlohmann::json*> Args::required(std::string_view name) const {
  const nlohmann::json* value = find(name);
  if (value == nullptr) return Error{"missing required argument `" + std::string(name) + "`"};
  return value;
}

Expected<std::string_view> Args::string(std::string_view name) const {
  auto value = required(name);
  if (!value) return value.error();
  if (!(*value)->is_string()) return invalidArgument(name, "a string");
  // get_ref yields the string stored in the JSON; a view of a copy would dangle once this returns.
  return std::string_view((*value)->get_ref<const std::string&>());
}

Expected<std::optional<std::string_view>> Args::optionalString(std::string_view name) const {
  // Absence is settled first because string() would report it as an error. A value that is present
  // but not a string still fails.
  if (find(name) == nullptr) return std::optional<std::string_view>();
  auto value = string(name);
  if (!value) return value.error();
  return std::optional<std::string_view>(*value);
}

// The library keeps signed and unsigned integers apart, so a non-negative signed one is accepted
// too. Negative numbers and fractions, even 3.0, are refused.
Expected<std::uint64_t> Args::u64(std::string_view name) const {
  auto value = required(name);
  if (!value) return value.error();
  const nlohmann::json& json = **value;
  if (json.is_number_unsigned()) return json.get<std::uint64_t>();
  if (json.is_number_integer() && json.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(json.get<std::int64_t>());
  }
  return invalidArgument(name, "a non-negative integer");
}

Expected<std::uint32_t> Args::u32(std::string_view name) const {
  auto value = u64(name);
  // An absent argument keeps its "missing" message. Other failures, such as -1 or 4294967296, get
  // the message with this type's own range.
  if (!value && find(name) == nullptr) return value.error();
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
    return invalidArgument(name, "an integer from 0 to 4294967295");
  }
  return static_cast<std::uint32_t>(*value);
}

Expected<bool> Args::boolean(std::string_view name) const {
  auto value = required(name);
  if (!value) return value.error();
  if (!(*value)->is_boolean()) return invalidArgument(name, "a boolean");
  return (*value)->get<bool>();
}

// Integers are accepted as well; beyond 2^53 they may be rounded to the nearest double.
Expected<double> Args::number(std::string_view name) const {
  auto value = required(name);
  if (!value) return value.error();
  if (!(*value)->is_number()) return invalidArgument(name, "a number");
  return (*value)->get<double>();
}

}  // namespace trellis::modules
