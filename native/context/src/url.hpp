// A small strict URL parser for the addresses the context is built from. It accepts what a
// careful author writes and refuses the rest, rather than repairing input the way browsers do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace vireon {

struct ParsedUrl {
  std::string scheme;                 // lower case, without ":"
  std::string host;                   // lower case; empty for schemes without an authority
  std::optional<std::uint16_t> port;  // absent when not given or the scheme's default
  std::string path;  // "/" at least for http and https; the opaque rest for other schemes
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The normalised URL.
  std::string text() const;
  bool isWeb() const { return scheme == "http" || scheme == "https"; }
};

trellis::Expected<ParsedUrl> parseUrl(std::string_view text);

}  // namespace vireon
