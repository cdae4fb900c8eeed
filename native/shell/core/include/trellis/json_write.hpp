// Writing values as the JSON text that goes to pages: replies, events, script literals.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace trellis {

// `value` as compact JSON text, with invalid UTF-8 in its strings written as U+FFFD. The text
// goes into storage sized for it beforehand: a reply carrying an image runs to tens of megabytes,
// and a string that grows as it is written holds up to three times that while it moves to larger
// storage. Only strings that need escapes (rare in large values) make it grow.
std::string jsonText(const nlohmann::json& value);

}  // namespace trellis
