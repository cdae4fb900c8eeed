#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os_random.hpp"

namespace trellis {

Expected<void> fillFromOsRandom(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("getrandom failed: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace trellis
