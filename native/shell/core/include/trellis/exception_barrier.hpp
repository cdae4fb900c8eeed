// The barrier at every callback an engine or the system calls from C: an exception must not
// unwind through frames that know nothing of it, so what the callback throws becomes text for
// `onFailure` there.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace trellis {

// Runs `body`; what it throws goes to `onFailure` as its message, or as `unknown` when it is not
// a std::exception. Whether `body` returned normally.
template <class Body, class OnFailure>
bool runCaught(Body&& body, OnFailure&& onFailure, std::string_view unknown) {
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    onFailure(std::string(error.what()));
  } catch (...) {
    onFailure(std::string(unknown));
  }
  return false;
}

}  // namespace trellis
