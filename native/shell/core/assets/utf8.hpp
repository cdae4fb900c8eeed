// Reading bytes as UTF-8 the way web engines do: every maximal invalid subpart becomes one
// U+FFFD, so a request path or a page decodes here exactly as it would in the web view.
#pragma once

#include <string>
#include <string_view>

namespace trellis {

bool isValidUtf8(std::string_view bytes);
std::string toUtf8Lossy(std::string_view bytes);

}  // namespace trellis
