/*
 * Builds the complete HTML document shown in place of a page that failed to load or crashed. A
 * non-empty backUrl marks the page as another site's, and that one fact changes the sentence, the
 * advice and the buttons. The addresses for the buttons travel as data attributes of the root
 * element, where the inline script reads them. Caller-supplied text passes through escapeHtml() on
 * its way in, while the fixed head, script, kind name and icon markup are inserted as they are.
 */
#include "trellis/live/failure_page.hpp"

#include <cstdint>
#include <span>

#include "trellis/base64.hpp"
#include "trellis/concat.hpp"
#include "trellis/utf8.hpp"

namespace trellis {
namespace {

// Base64 has no quotes or angle brackets, so the result can stand in the attribute unescaped. An
// empty icon gives no element at all rather than a broken image.
std::string iconMarkup(std::span<const std::uint8_t> png) {
  if (png.empty()) return {};
  return concat(
      {R"(<img class="icon" alt="" src="data:image/png;base64,)", encodeBase64(png), R"(">)"});
}

// `elsewhere`: the page is not the service's own.
std::string_view sentenceFor(FailureKind kind, bool elsewhere, const LiveTexts& texts) {
  // Only Unreachable has two wordings, since only there does the text name the service.
  switch (kind) {
    case FailureKind::Offline:
      return texts.offline;
    case FailureKind::Unreachable:
      return elsewhere ? texts.pageUnreachable : texts.unreachable;
    case FailureKind::NotSecure:
      return texts.notSecure;
    case FailureKind::Crashed:
      return texts.crashed;
  }
  // Reached only by a value outside the listed kinds; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return texts.unreachable;
}

std::string_view adviceFor(FailureKind kind, bool elsewhere, const LiveTexts& texts) {
  switch (kind) {
    case FailureKind::NotSecure:
      return texts.notSecureAdvice;
    case FailureKind::Crashed:
      return texts.crashedAdvice;
    // Offline and Unreachable end here. The promise to reconnect must match
    // LiveController::show(), which starts the timer for these kinds only when the failed page has
    // the service's origin.
    default:
      return elsewhere ? texts.notRetried : texts.reconnecting;
  }
}

// These names become the data-failure attribute unescaped, so they must stay free of markup
// characters. The controller's tests read them too.
std::string_view kindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Offline:
      return "offline";
    case FailureKind::Unreachable:
      return "unreachable";
    case FailureKind::NotSecure:
      return "not-secure";
    case FailureKind::Crashed:
      return "crashed";
  }
  return "unreachable";
}

// Nothing is fetched: the icon is inline, and the one script only navigates. It replaces the
// page with the failed address (or the service's) rather than reloading: a reload of this content
// would reload its own blank base, not the address it stands in for.
constexpr std::string_view kHead = R"(<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'none'; base-uri 'none'">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<meta name="color-scheme" content="light dark">
<style>
:root { font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; font-size: 16px;
  line-height: 24px; color: #0f0f0f; background: #f6f6f6; -webkit-text-size-adjust: 100%; }
html, body { margin: 0; height: 100%; }
body { display: flex; align-items: center; justify-content: center; text-align: center; }
main { max-width: 34em; padding: 2em; }
.icon { width: 64px; height: 64px; display: block; margin: 0 auto 1em; }
.product { letter-spacing: 2px; font-weight: 700; text-transform: uppercase; opacity: .85;
  color: #5b3fa8; margin: 0 0 1.5em; }
h1 { font-size: 1.5em; line-height: 1.3; font-weight: 600; margin: 0 0 .5em; }
.advice { margin: 0 0 1.5em; opacity: .8; }
button { border-radius: 8px; border: 1px solid transparent; padding: .6em 1.6em; font: inherit;
  font-weight: 500; color: #0f0f0f; background: #ffffff; box-shadow: 0 2px 2px rgba(0, 0, 0, .2);
  cursor: pointer; transition: border-color .25s; outline: none; }
button:hover, button:focus-visible { border-color: #396cd8; }
button:active { background: #e8e8e8; }
button + button { margin-left: .75em; }
.reason { margin: 2em 0 0; font-size: .75em; line-height: 1.4; opacity: .6; word-break: break-word; }
@media (prefers-color-scheme: dark) {
  :root { color: #f6f6f6; background: #0f1428; }
  .product { color: #bda0f0; }
  button { color: #ffffff; background: #1d2444; }
  button:hover, button:focus-visible { border-color: #bda0f0; }
  button:active { background: #2a3358; }
}
</style>
)";

// Each id is both a button's id and the name of a data attribute on the root element, so the two
// must change together. The script stands after the buttons because it looks them up as soon as it
// runs; a missing "back" button is skipped.
constexpr std::string_view kScript = R"(<script>
for (const id of ["retry", "back"]) {
  const button = document.getElementById(id);
  if (button) button.addEventListener("click", () =>
    location.replace(document.documentElement.dataset[id]));
}
</script>)";

}  // namespace

std::string escapeHtml(std::string_view text) {
  // Invalid bytes are replaced first. The loop can then go byte by byte, as no byte of a
  // multi-byte UTF-8 character equals one of the ASCII characters matched below.
  const std::string valid = toUtf8Lossy(text);
  std::string out;
  // A lower bound only: each escape makes the text longer, as "&" becomes the five bytes of
  // "&amp;".
  out.reserve(valid.size());
  for (char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // Both quote kinds are escaped, so the result fits text and attributes quoted either way.
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string failurePageHtml(const FailurePage& page) {
  const LiveTexts& texts = page.texts;
  const bool elsewhere = !page.backUrl.empty();
  std::string html =
      concat({"<!doctype html>\n<html lang=\"", escapeHtml(texts.lang), "\" data-failure=\"",
              kindName(page.kind), "\" data-retry=\"", escapeHtml(page.retryUrl), "\""});
  // Left out entirely for the service's own page, in step with the button further down: the script
  // would otherwise have a button without an address.
  if (elsewhere) html += concat({" data-back=\"", escapeHtml(page.backUrl), "\""});
  html += concat({">\n<head>\n", kHead, "<title>", escapeHtml(page.productName),
                  "</title>\n</head>\n<body>\n<main>\n"});
  html += iconMarkup(page.iconPng);
  html += concat({"\n<p class=\"product\">", escapeHtml(page.productName), "</p>\n<h1>",
                  escapeHtml(sentenceFor(page.kind, elsewhere, texts)),
                  "</h1>\n<p class=\"advice\">", escapeHtml(adviceFor(page.kind, elsewhere, texts)),
                  "</p>\n<button id=\"retry\" type=\"button\" autofocus>", escapeHtml(texts.retry),
                  "</button>\n"});
  if (elsewhere) {
    html += concat({"<button id=\"back\" type=\"button\">", escapeHtml(texts.back), "</button>\n"});
  }
  html += concat({"<p class=\"reason\">", escapeHtml(page.technicalReason), "</p>\n</main>\n",
                  kScript, "\n</body>\n</html>\n"});
  return html;
}

}  // namespace trellis
