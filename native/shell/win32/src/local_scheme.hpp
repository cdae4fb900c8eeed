// A local-origin answer in the form the runtime takes it: the body as an in-memory stream, the
// headers as one text of "Name: value" lines, and the status with its reason phrase.
#pragma once

#include <objidl.h>

#include <string>

#include "com.hpp"
#include "trellis/expected.hpp"
#include "trellis/local_origin.hpp"

namespace trellis::win32 {

// CR and LF are dropped from names and values: one header can never become two.
std::wstring headerLines(const LocalResponse& response);
std::wstring_view reasonPhrase(int status);
Expected<ComPtr<IStream>> bodyStream(const LocalResponse& response);

}  // namespace trellis::win32
