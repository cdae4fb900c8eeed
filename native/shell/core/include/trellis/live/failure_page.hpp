// The page shown in a web view when its page cannot be shown: the product's name and icon, one
// sentence on what went wrong, a Retry button and the technical reason in small print; for a page
// that is not the service's own, also a way back to the service.
//
// The backend shows it in place of the failed address, with no history entry of its own (as that
// address's alternative content, or as a document of its own, whichever its engine offers).
// Retry and Back are plain navigations that replace it, so it needs no native help; it carries no
// native power, and backends answer no message while it is shown.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "trellis/live/live_texts.hpp"
#include "trellis/live/load_failure.hpp"

namespace trellis {

struct FailurePage {
  std::string_view productName;
  std::span<const std::uint8_t> iconPng;  // shown at 64 CSS pixels when not empty
  FailureKind kind;
  std::string_view technicalReason;  // the engine's text; any bytes
  std::string_view retryUrl;         // the address that failed
  std::string_view backUrl;          // empty: the page is the service's own, no way back needed
  const LiveTexts& texts;
};

std::string failurePageHtml(const FailurePage& page);

// `text` with &, <, >, " and ' as character references and invalid UTF-8 replaced, for use in
// element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

}  // namespace trellis
