#include "trellis/live/failure_page.hpp"

#include <cstdint>
#include <vector>

#include "../bridge/base64.hpp"
#include "trellis/concat.hpp"
#include "trellis/utf8.hpp"

namespace trellis {

const LiveTexts kEnglishLiveTexts{
    .lang = "en",
    .offline = "You are offline.",
    .unreachable = "The service cannot be reached.",
    .notSecure = "The connection is not secure.",
    .crashed = "The page stopped working.",
    .reconnecting = "It will reconnect by itself as soon as it can.",
    .notSecureAdvice = "The service's certificate was not accepted, so nothing was sent or shown.",
    .crashedAdvice = "It stopped twice in a short time, so it was not reloaded again.",
    .retry = "Retry",
    .downloadFinished = "Download complete",
    .showInFolder = "Show in folder",
};

namespace {

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The icon as a BMP: the one image format every web engine decodes that needs no compressor to
// write. 32-bit pixels (BGRA, rows bottom-up) keep their alpha in engines' readers.
std::vector<std::uint8_t> bmpOf(const Image& icon) {
  constexpr std::uint32_t kFileHeader = 14;
  constexpr std::uint32_t kInfoHeader = 40;  // BITMAPINFOHEADER
  const std::uint32_t pixels = icon.width * icon.height * 4;
  std::vector<std::uint8_t> out;
  out.reserve(kFileHeader + kInfoHeader + pixels);
  out.push_back('B');
  out.push_back('M');
  putLittleEndian(out, kFileHeader + kInfoHeader + pixels, 4);
  putLittleEndian(out, 0, 4);
  putLittleEndian(out, kFileHeader + kInfoHeader, 4);
  putLittleEndian(out, kInfoHeader, 4);
  putLittleEndian(out, icon.width, 4);
  putLittleEndian(out, icon.height, 4);
  putLittleEndian(out, 1, 2);   // planes
  putLittleEndian(out, 32, 2);  // bits per pixel
  putLittleEndian(out, 0, 4);   // BI_RGB
  putLittleEndian(out, pixels, 4);
  putLittleEndian(out, 2835, 4);  // 72 dpi
  putLittleEndian(out, 2835, 4);
  putLittleEndian(out, 0, 4);
  putLittleEndian(out, 0, 4);
  for (std::uint32_t row = icon.height; row-- > 0;) {
    for (std::uint32_t column = 0; column < icon.width; ++column) {
      const std::size_t at = (static_cast<std::size_t>(row) * icon.width + column) * 4;
      out.push_back(icon.rgba[at + 2]);
      out.push_back(icon.rgba[at + 1]);
      out.push_back(icon.rgba[at]);
      out.push_back(icon.rgba[at + 3]);
    }
  }
  return out;
}

std::string iconMarkup(const Image& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return {};
  }
  return concat({R"(<img class="icon" alt="" src="data:image/bmp;base64,)",
                 encodeBase64(bmpOf(icon)), R"(">)"});
}

std::string_view sentenceFor(FailureKind kind, const LiveTexts& texts) {
  switch (kind) {
    case FailureKind::Offline:
      return texts.offline;
    case FailureKind::Unreachable:
      return texts.unreachable;
    case FailureKind::NotSecure:
      return texts.notSecure;
    case FailureKind::Crashed:
      return texts.crashed;
  }
  return texts.unreachable;
}

std::string_view adviceFor(FailureKind kind, const LiveTexts& texts) {
  switch (kind) {
    case FailureKind::NotSecure:
      return texts.notSecureAdvice;
    case FailureKind::Crashed:
      return texts.crashedAdvice;
    default:
      return texts.reconnecting;
  }
}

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
// page with the failed address rather than reloading: a reload of this content would reload its
// own blank base, not the address it stands in for.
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

constexpr std::string_view kScript = R"(<script>
document.getElementById("retry").addEventListener("click", () =>
  location.replace(document.documentElement.dataset.retry));
</script>)";

}  // namespace

std::string escapeHtml(std::string_view text) {
  const std::string valid = toUtf8Lossy(text);
  std::string out;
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
  std::string html = concat({"<!doctype html>\n<html lang=\"", escapeHtml(texts.lang),
                             "\" data-failure=\"", kindName(page.kind), "\" data-retry=\"",
                             escapeHtml(page.retryUrl), "\">\n<head>\n", kHead, "<title>",
                             escapeHtml(page.productName), "</title>\n</head>\n<body>\n<main>\n"});
  html += iconMarkup(page.icon);
  html += concat({"\n<p class=\"product\">", escapeHtml(page.productName), "</p>\n<h1>",
                  escapeHtml(sentenceFor(page.kind, texts)), "</h1>\n<p class=\"advice\">",
                  escapeHtml(adviceFor(page.kind, texts)),
                  "</p>\n<button id=\"retry\" type=\"button\" autofocus>", escapeHtml(texts.retry),
                  "</button>\n<p class=\"reason\">", escapeHtml(page.technicalReason),
                  "</p>\n</main>\n", kScript, "\n</body>\n</html>\n"});
  return html;
}

}  // namespace trellis
