// Reading a command's JSON arguments. Every failure names the argument and what was expected,
// because the text goes back to the page unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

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
  Expected<bool> boolean(std::string_view name) const;
  // Null when the argument is absent (an explicit JSON null counts as absent).
  const nlohmann::json* find(std::string_view name) const;

 private:
  explicit Args(const nlohmann::json* object) : object_(object) {}
  Expected<const nlohmann::json*> required(std::string_view name) const;

  const nlohmann::json* object_;  // null when the page sent null
};

Error invalidArgument(std::string_view name, std::string_view expected);

// One argument of a command: its name and the Args reader that checks its type.
template <auto Read>
struct Field {
  using Value =
      typename std::invoke_result_t<decltype(Read), const Args&, std::string_view>::value_type;
  std::string_view name;
};

namespace arg {
constexpr Field<&Args::string> string(std::string_view name) { return {name}; }
constexpr Field<&Args::optionalString> optionalString(std::string_view name) { return {name}; }
constexpr Field<&Args::u32> u32(std::string_view name) { return {name}; }
constexpr Field<&Args::u64> u64(std::string_view name) { return {name}; }
constexpr Field<&Args::number> number(std::string_view name) { return {name}; }
constexpr Field<&Args::boolean> boolean(std::string_view name) { return {name}; }
}  // namespace arg

// The fields in the order given; the first that fails is the answer.
template <auto Read, auto... Rest>
Expected<std::tuple<typename Field<Read>::Value, typename Field<Rest>::Value...>> readFields(
    const Args& args, Field<Read> first, Field<Rest>... rest) {
  return (args.*Read)(first.name).and_then([&](typename Field<Read>::Value value) {
    if constexpr (sizeof...(Rest) == 0) {
      return Expected<std::tuple<typename Field<Read>::Value>>(std::tuple(value));
    } else {
      return readFields(args, rest...).transform([&](auto tail) {
        return std::tuple_cat(std::tuple(value), std::move(tail));
      });
    }
  });
}

// The arguments of a command that reads nothing but these fields, e.g.
//   auto fields = readArgs(call.payload, arg::string("path"), arg::optionalString("ext"));
//   if (!fields) return fields.error();
//   const auto [path, ext] = *fields;
template <auto... Reads>
Expected<std::tuple<typename Field<Reads>::Value...>> readArgs(const Payload& payload,
                                                               Field<Reads>... fields) {
  return Args::of(payload).and_then([&](const Args& args) { return readFields(args, fields...); });
}

}  // namespace trellis::modules
