// Reading a command's JSON arguments. Every failure names the argument and what was expected,
// because the text goes back to the page unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/payload.hpp"

namespace trellis::modules {

class Args {
 public:
  // The arguments must be a JSON object; null counts as an object without members. The Args
  // and the views it hands out point into `payload`, which must outlive them.
  static Expected<Args> of(const Payload& payload);

  Expected<std::string_view> string(std::string_view name) const;
  Expected<std::optional<std::string_view>> optionalString(std::string_view name) const;
  Expected<std::uint32_t> u32(std::string_view name) const;
  Expected<std::uint64_t> u64(std::string_view name) const;
  Expected<double> number(std::string_view name) const;
  // Null when the argument is absent (an explicit JSON null counts as absent).
  const nlohmann::json* find(std::string_view name) const;

 private:
  explicit Args(const nlohmann::json* object) : object_(object) {}
  Expected<const nlohmann::json*> required(std::string_view name) const;

  const nlohmann::json* object_;  // null when the page sent null
};

Error invalidArgument(std::string_view name, std::string_view expected);

}  // namespace trellis::modules
