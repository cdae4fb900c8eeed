/*
 * Fills the whole buffer from the random generator Windows prefers, which is why no algorithm
 * handle is passed, and reports a failed status as an error.
 */
#include <windows.h>

#include <bcrypt.h>

#include <string>

#include "os_random.hpp"

namespace trellis {

Expected<void> fillFromOsRandom(std::span<std::uint8_t> out) {
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) {
    return Error{"BCryptGenRandom failed with status " + std::to_string(status)};
  }
  return {};
}

}  // namespace trellis
