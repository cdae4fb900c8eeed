#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace trellis {

// Joins text pieces with one allocation. Messages are built with it rather than with
// `"literal" + std::string(...)`: at -O3, GCC 12 reports a false -Wrestrict on that shape once
// inlined (its bug 105329), and our warning-strict builds would fail over it.
inline std::string concat(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace trellis
