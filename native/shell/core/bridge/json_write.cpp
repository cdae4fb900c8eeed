#include "trellis/json_write.hpp"

namespace trellis {
namespace {

using nlohmann::json;

constexpr std::size_t kLongestNumber = sizeof("-2.2250738585072014e-308") - 1;

// The length of `value`'s text when none of its strings needs an escape, with every number at
// its longest: an upper bound for most values, and exact for the large ones that matter (image
// pixels as Base64). Values reaching here nest no deeper than the bridge lets a page's data nest.
std::size_t plainTextSize(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get_ref<const std::string&>().size() + 2;
    case json::value_t::object: {
      std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);  // braces and commas
      for (auto member = value.begin(); member != value.end(); ++member) {
        size += member.key().size() + 3 + plainTextSize(member.value());  // "key":
      }
      return size;
    }
    case json::value_t::array: {
      std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);
      for (const json& member : value) size += plainTextSize(member);
      return size;
    }
    case json::value_t::boolean:
      return sizeof("false") - 1;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return kLongestNumber;
    default:
      return sizeof("null") - 1;
  }
}

}  // namespace

std::string jsonText(const json& value) {
  std::string text;
  text.reserve(plainTextSize(value));
  nlohmann::detail::serializer<json>(nlohmann::detail::output_adapter<char>(text), ' ',
                                     json::error_handler_t::replace)
      .dump(value, false, false, 0);
  return text;
}

}  // namespace trellis
