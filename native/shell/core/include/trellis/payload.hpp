// What a page hands to a command: normally a JSON value, or raw bytes when the page sent
// bytes instead of JSON. Commands must be able to tell the two apart, so this is a variant
// rather than a JSON value with a bytes convention.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace trellis {

using Bytes = std::vector<std::uint8_t>;

class Payload {
 public:
  Payload() : value_(nlohmann::json::object()) {}
  Payload(nlohmann::json json) : value_(std::move(json)) {}
  Payload(Bytes bytes) : value_(std::move(bytes)) {}

  bool isBytes() const { return std::holds_alternative<Bytes>(value_); }
  // Null when the payload is raw bytes.
  const nlohmann::json* json() const { return std::get_if<nlohmann::json>(&value_); }
  const Bytes* bytes() const { return std::get_if<Bytes>(&value_); }

 private:
  std::variant<nlohmann::json, Bytes> value_;
};

}  // namespace trellis
