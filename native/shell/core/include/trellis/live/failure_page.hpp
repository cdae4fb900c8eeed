// The page shown in a web view when its page cannot be shown: the product's name and icon, one
// sentence on what went wrong, a Retry button and the technical reason in small print.
//
// It is loaded as the alternative content of the failed address (no history entry of its own;
// reloading it loads that address again), so Retry is a plain reload and needs no native help.
// It carries no native power: backends answer no message while it is shown.
#pragma once

#include <string>
#include <string_view>

#include "trellis/live/load_failure.hpp"
#include "trellis/settings.hpp"

namespace trellis {

// What the program tells the user about its pages and downloads, in the program's language.
struct LiveTexts {
  std::string_view lang;  // the document's language tag
  std::string_view offline;
  std::string_view unreachable;
  std::string_view notSecure;
  std::string_view crashed;
  // Under the sentence: that it reconnects by itself, or (not secure) that it will not go on.
  std::string_view reconnecting;
  std::string_view notSecureAdvice;
  std::string_view crashedAdvice;
  std::string_view retry;
  // The desktop notification for a finished download (its body is the file's name) and its
  // action that shows the file in the file manager.
  std::string_view downloadFinished;
  std::string_view showInFolder;
};

extern const LiveTexts kEnglishLiveTexts;

struct FailurePage {
  std::string_view productName;
  Image icon;  // RGBA; shown when it has pixels
  FailureKind kind;
  std::string_view technicalReason;  // the engine's text; any bytes
  const LiveTexts& texts;
  // For an engine that can show the page only as a document of its own, not in place of the
  // failed address: the address Retry loads in its place. Empty: Retry is a plain reload.
  std::string_view retryAddress = {};
};

std::string failurePageHtml(const FailurePage& page);

// `text` with &, <, >, " and ' as character references and invalid UTF-8 replaced, for use in
// element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

}  // namespace trellis
