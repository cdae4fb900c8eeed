// The operating system's random source, behind one function so each OS has its own file.
#pragma once

#include <cstdint>
#include <span>

#include "trellis/expected.hpp"

namespace trellis {

Expected<void> fillFromOsRandom(std::span<std::uint8_t> out);

}  // namespace trellis
