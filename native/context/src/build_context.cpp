/*
 * Builds the application context in one pass from compiled-in constants, the asset table handed in
 * and two texts, the dashboard address and the package version. The short buildAppContext supplies
 * the product's own texts and forwards to the long one, which fills the context step by step. An
 * address, version or access policy that fails ends the pass with an Error whose prefix tells the
 * step, and the half-filled context is dropped.
 */
#include "trellis/opener_plugin.hpp"
#include "trellis/page_scripts.hpp"
#include "url.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"
#include "vireon/service.hpp"

namespace vireon {
namespace {

// Set by the build from the project's name and version, which the Windows version block uses too.
constexpr std::string_view kDisplayName = VIREON_PRODUCT_NAME;
constexpr std::string_view kVersionText = VIREON_VERSION_TEXT;

trellis::Expected<trellis::WindowSettings> mainWindow(std::string_view dashboardUrl) {
  auto url = parseUrl(dashboardUrl);
  if (!url) return trellis::Error{"dashboard address: " + url.error().message};
  trellis::WindowSettings window;
  window.label = std::string(kMainWindowLabel);
  // An address for which isWeb() is false is no error; it becomes a CustomProtocol target.
  if (url->isWeb()) {
    window.url.target = trellis::WebviewUrl::External{url->text()};
  } else {
    window.url.target = trellis::WebviewUrl::CustomProtocol{url->text()};
  }
  window.title = kDisplayName;
  window.width = 1280;
  window.height = 800;
  window.minWidth = 900;
  window.minHeight = 600;
  window.center = true;
  return window;
}

// In the language of the splash page (src/index.html), which the user sees first.
constexpr trellis::LiveTexts kLiveTexts{
    .lang = "ru",
    .offline = "Нет подключения к интернету.",
    .unreachable = "Не удаётся связаться с сервисом.",
    .pageUnreachable = "Не удаётся открыть эту страницу.",
    .notSecure = "Соединение не защищено.",
    .crashed = "Страница перестала работать.",
    .reconnecting = "Подключение восстановится само, как только сервис станет доступен.",
    .notRetried = "Это не страница сервиса, поэтому повторных попыток не будет.",
    .notSecureAdvice =
        "Сертификат сервиса не прошёл проверку, поэтому страница не открыта и ничего не "
        "отправлено.",
    .crashedAdvice = "Она дважды прервалась за короткое время и больше не перезагружается сама.",
    .retry = "Повторить",
    .back = "Вернуться к сервису",
    .downloadFinished = "Загрузка завершена",
    .showInFolder = "Показать в папке",
};

}  // namespace

// Takes labels off the end: "vireon.io" appends "io.", then "vireon.", then "app". An empty host
// gives just "app".
std::string appIdFromHost(std::string_view host) {
  std::string id;
  while (!host.empty()) {
    const std::size_t dot = host.rfind('.');
    const std::string_view label = dot == std::string_view::npos ? host : host.substr(dot + 1);
    id.append(label).append(".");
    // With no dot left, the label was the whole rest, so an empty view ends the loop.
    host = dot == std::string_view::npos ? std::string_view() : host.substr(0, dot);
  }
  return id.append("app");
}

trellis::Expected<trellis::AppContext> buildAppContext(trellis::AssetTable assets,
                                                       const ContextTexts& texts) {
  trellis::AppContext context;
  trellis::AppSettings& settings = context.settings;
  settings.displayName = std::string(kDisplayName);
  settings.versionText = std::string(texts.versionText);
  settings.appId = appIdFromHost(kServiceHost);

  auto window = mainWindow(texts.dashboardUrl);
  if (!window) return window.error();

  settings.frontendFolder = "../src";
  settings.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"};
  settings.injectGlobalApi = true;
  settings.windows.push_back(std::move(*window));

  context.assets = std::move(assets);

  auto version = trellis::parseSemVer(texts.versionText);
  if (!version) return trellis::Error{"package version: " + version.error().message};
  context.packageDetails = {std::string(kDisplayName), std::move(*version), "you",
                            "Desktop client for the Vireon dashboard", "vireon-desktop"};

  // The capability names "core:default" and "opener:default", sets that moduleManifests() defines,
  // so the two must change together.
  const trellis::Capability capabilities[] = {grantedCapability()};
  auto policy = trellis::resolveCapabilities(moduleManifests(), capabilities);
  if (!policy) return trellis::Error{"access policy: " + policy.error().message};
  context.accessPolicy = std::move(*policy);

  // 32 x 32 pixels of 4 bytes are the 4096 bytes the span's type fixes.
  context.defaultWindowIcon = {32, 32, defaultWindowIconRgba()};
  context.largeIconPng = {reinterpret_cast<const std::uint8_t*>(kLargeIconPng.data()),
                          kLargeIconPng.size()};
  // The core API defines the global object that the opener's script extends, so it runs first.
  context.globalScripts = {trellis::kCorePageScript, trellis::kOpenerPageScript};
  // The context keeps a bare pointer, which stays valid because kLiveTexts has static storage.
  context.liveTexts = &kLiveTexts;
  return context;
}

// Both texts are string views, so swapping them would still compile; the address comes first.
trellis::Expected<trellis::AppContext> buildAppContext(trellis::AssetTable assets) {
  return buildAppContext(std::move(assets), {kDashboardUrl, kVersionText});
}

}  // namespace vireon
