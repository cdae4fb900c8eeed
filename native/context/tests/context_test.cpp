/*
 * Builds the application context from the embedded assets and compares it with literal values:
 * window, settings, package, icon, page scripts and the sizes of the access policy. Tests of the
 * product's context get a fresh one from a shared helper, so they share no mutable state. The
 * failure cases call the builder directly with their own address and version texts and compare the
 * whole error message. The last test takes the grants the policy yields for one command and feeds
 * them, with that policy, to the opener command, using a recording opener to see what got through.
 */
#include <gtest/gtest.h>

#include "trellis/opener.hpp"
#include "trellis/opener_plugin.hpp"
#include "trellis/page_scripts.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"
#include "vireon/service.hpp"

namespace {

// Moves the context out of the result, so the caller owns it. The check is an EXPECT because
// ASSERT macros return void and cannot be used in a function that returns a value.
trellis::AppContext productContext() {
  auto context = vireon::buildAppContext(vireon::embeddedAssets());
  EXPECT_TRUE(context) << context.error().message;
  return std::move(context).value();
}

TEST(ServiceHost, DashboardAndIdentifierDeriveFromTheHost) {
  EXPECT_EQ(vireon::kDashboardUrl, "https://vireon.io/dashboard");
  EXPECT_EQ(vireon::appIdFromHost(vireon::kServiceHost), "io.vireon.app");
  // The host's labels are reversed and "app" is added at the end: dash, example, co, uk becomes
  // uk.co.example.dash.app. A country suffix of two labels gets no special treatment.
  EXPECT_EQ(vireon::appIdFromHost("dash.example.co.uk"), "uk.co.example.dash.app");
  // With a single label there is nothing to reverse, so only the ending is added.
  EXPECT_EQ(vireon::appIdFromHost("localhost"), "localhost.app");
}

TEST(ProductContext, MainWindowSetsOnlyItsEightFields) {
  const trellis::AppContext context = productContext();
  ASSERT_EQ(context.settings.windows.size(), 1u);
  const trellis::WindowSettings& main = context.settings.windows[0];
  EXPECT_EQ(main.label, "main");
  // Comparing the whole WebviewUrl checks the kind of address, External, as well as its text.
  EXPECT_EQ(main.url,
            (trellis::WebviewUrl{trellis::WebviewUrl::External{"https://vireon.io/dashboard"}}));
  EXPECT_EQ(main.title, "Vireon");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.minWidth, 900);
  EXPECT_EQ(main.minHeight, 600);
  EXPECT_TRUE(main.center);
  // This field is not reset below, so together with the final comparison it also pins the shell's
  // default for it to true.
  EXPECT_TRUE(main.create);

  // Every other field is the shell's default.
  trellis::WindowSettings rest = main;
  const trellis::WindowSettings defaults;
  // Putting the eight checked fields back to their defaults leaves a copy that must equal a fresh
  // WindowSettings. If the builder starts to set a ninth field, the comparison fails without the
  // test having to name that field.
  rest.label = defaults.label;
  rest.url = defaults.url;
  rest.title = defaults.title;
  rest.width = defaults.width;
  rest.height = defaults.height;
  rest.minWidth = defaults.minWidth;
  rest.minHeight = defaults.minHeight;
  rest.center = defaults.center;
  EXPECT_EQ(rest, defaults);
}

TEST(ProductContext, SettingsPackageIconAndPolicy) {
  const trellis::AppContext context = productContext();
  const trellis::AppSettings& settings = context.settings;
  EXPECT_EQ(settings.displayName, "Vireon");
  EXPECT_EQ(settings.versionText, "1.0.0");
  EXPECT_EQ(settings.appId, "io.vireon.app");
  EXPECT_FALSE(settings.executableName);
  EXPECT_FALSE(settings.updateChannel);
  // Equality with a default object says only that nothing was changed. The lines after it spell
  // out the values, so a change to the defaults themselves is noticed here too.
  EXPECT_EQ(settings.pageSecurity, trellis::PageSecurity{});
  EXPECT_FALSE(settings.pageSecurity.contentPolicy);
  EXPECT_FALSE(settings.pageSecurity.freezeObjectPrototype);
  EXPECT_FALSE(settings.pageSecurity.localFileProtocol.enabled);
  EXPECT_TRUE(
      std::holds_alternative<trellis::BrownfieldBridge>(settings.pageSecurity.bridgePattern));
  EXPECT_TRUE(settings.pageSecurity.extraCapabilities.empty());
  EXPECT_FALSE(settings.pageSecurity.extraHeaders);
  EXPECT_FALSE(settings.trayIconSettings);
  EXPECT_TRUE(settings.injectGlobalApi);
  EXPECT_FALSE(settings.exposePrivateApis);
  EXPECT_FALSE(settings.quitWithoutWindows);
  EXPECT_EQ(settings.frontendFolder, std::filesystem::path("../src"));
  EXPECT_FALSE(settings.devServerUrl);
  // Vector equality fixes the order of the icons as well as their names.
  EXPECT_EQ(settings.bundleIcons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png",
                                                            "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(settings.pluginSettings.empty());
  // Only the fixed runtime is ruled out; which other install mode is set is left open.
  EXPECT_FALSE(
      std::holds_alternative<trellis::FixedRuntime>(settings.packaging.webviewInstallMode));
  EXPECT_FALSE(settings.packaging.publisher);
  EXPECT_FALSE(settings.packaging.homepage);

  const trellis::PackageDetails& package = context.packageDetails;
  EXPECT_EQ(package.name, "Vireon");
  // The two empty lists at the end mean that "1.0.0" carries no suffix; a pre-release such as rc.1
  // would fill the first of them.
  EXPECT_EQ(package.version, (trellis::SemVer{1, 0, 0, {}, {}}));
  EXPECT_EQ(package.authors, "you");
  EXPECT_FALSE(package.description.empty());
  // The description has to be a single line of text, whatever it says.
  EXPECT_EQ(package.description.find('\n'), std::string::npos);
  EXPECT_EQ(package.packageName, "vireon-desktop");

  EXPECT_EQ(context.defaultWindowIcon.width, 32u);
  EXPECT_EQ(context.defaultWindowIcon.height, 32u);
  // 32 by 32 pixels at four bytes each make 4096.
  EXPECT_EQ(context.defaultWindowIcon.rgba.size(), 4096u);
  // Referred to where it lies, not copied.
  EXPECT_EQ(context.defaultWindowIcon.rgba.data(), vireon::defaultWindowIconRgba().data());

  // The two page scripts in order, referred to where they lie.
  ASSERT_EQ(context.globalScripts.size(), 2u);
  // Address and size are compared separately because == on string views compares characters and
  // would also accept a copy. The context only refers to the scripts, so their storage must
  // outlive it.
  EXPECT_EQ(context.globalScripts[0].data(), trellis::kCorePageScript.data());
  EXPECT_EQ(context.globalScripts[0].size(), trellis::kCorePageScript.size());
  EXPECT_EQ(context.globalScripts[1].data(), trellis::kOpenerPageScript.data());
  EXPECT_EQ(context.globalScripts[1].size(), trellis::kOpenerPageScript.size());
  // Identity does not show what the two constants hold. One marker from each text ties the first
  // to the global object and the second to the opener's command.
  EXPECT_NE(context.globalScripts[0].find("__TRELLIS__"), std::string_view::npos);
  EXPECT_NE(context.globalScripts[1].find("plugin:opener|open_url"), std::string_view::npos);

  // Only sizes are checked here; the policy table tests compare the 94 keys and name the 11
  // manifests.
  EXPECT_EQ(context.accessPolicy.allowedCommands().size(), 94u);
  EXPECT_EQ(context.accessPolicy.manifests().size(), 11u);
  EXPECT_EQ(context.assets.files.entries.size(), 5u);  // the five front-end files
}

// The failure page speaks the splash page's language: both are what a user sees before the
// dashboard.
TEST(ProductContext, FailurePageSpeaksTheSplashPagesLanguage) {
  const trellis::AppContext context = productContext();
  const auto splash = trellis::lookup(context.assets, "/index.html");
  ASSERT_TRUE(splash);
  const std::string html(splash->begin(), splash->end());
  // The closing ">" is left out of the searched text, so the html tag may carry more attributes
  // after lang.
  const std::string lang =
      std::string("<html lang=\"") + std::string(context.liveTexts->lang) + "\"";
  EXPECT_NE(html.find(lang), std::string::npos) << lang;
  // A comparison of addresses: the context must point at a table of its own, not at the shell's
  // English one.
  EXPECT_NE(context.liveTexts, &trellis::kEnglishLiveTexts);
  for (std::string_view text :
       {context.liveTexts->offline, context.liveTexts->unreachable, context.liveTexts->notSecure,
        context.liveTexts->crashed, context.liveTexts->reconnecting,
        context.liveTexts->notSecureAdvice, context.liveTexts->crashedAdvice,
        context.liveTexts->retry, context.liveTexts->downloadFinished,
        context.liveTexts->showInFolder}) {
    EXPECT_FALSE(text.empty());
  }
}

TEST(BuildAppContext, ParseFailuresAreErrors) {
  // The texts are filled in order: dashboard address first, package version second.
  struct Case {
    vireon::ContextTexts texts;
    std::string error;
  };
  // Each case spoils one of the two texts and leaves the other valid, so the prefix of the message
  // must name the right one. For example "1.0" has two of the three version parts and is reported
  // under "package version", with the parser's own reason after it.
  const Case cases[] = {
      {{"https//vireon.io/dashboard", "1.0.0"},
       "dashboard address: invalid URL \"https//vireon.io/dashboard\": no scheme"},
      {{"https://vireon io/dashboard", "1.0.0"},
       "dashboard address: invalid URL \"https://vireon io/dashboard\": contains a character "
       "that must be percent-encoded"},
      {{"https:///dashboard", "1.0.0"},
       "dashboard address: invalid URL \"https:///dashboard\": empty host"},
      {{"https://vireon.io/dashboard", "1.0"},
       "package version: invalid semantic version \"1.0\": expected major.minor.patch"},
      {{"https://vireon.io/dashboard", "v1.0.0"},
       "package version: invalid semantic version \"v1.0.0\": major is not a number"},
  };
  for (const Case& c : cases) {
    auto context = vireon::buildAppContext(vireon::embeddedAssets(), c.texts);
    ASSERT_FALSE(context) << c.error;
    EXPECT_EQ(context.error().message, c.error);
  }
  // Another scheme than http(s) makes a custom-protocol address, not an external one.
  auto custom =
      vireon::buildAppContext(vireon::embeddedAssets(), {"Trellis:localhost/x", "2.1.0-rc.1"});
  ASSERT_TRUE(custom) << custom.error().message;
  // The scheme is lower-cased, so "Trellis:" becomes "trellis:". Without "//" the rest is opaque
  // and stays as written.
  EXPECT_EQ(custom->settings.windows[0].url,
            (trellis::WebviewUrl{trellis::WebviewUrl::CustomProtocol{"trellis:localhost/x"}}));
  // The suffix "rc.1" is split at the dot into the identifiers "rc" and "1".
  EXPECT_EQ(custom->packageDetails.version, (trellis::SemVer{2, 1, 0, {"rc", "1"}, {}}));
}

// The opener against the product's own policy, grants as the bridge would pass them.
TEST(ProductContext, OpenerFollowsTheGrantedScope) {
  const trellis::AppContext context = productContext();
  const trellis::AccessPolicy& policy = context.accessPolicy;
  const trellis::CallOrigin local{trellis::CallOrigin::Kind::Local, "trellis://localhost/"};
  const auto grants = policy.grantsFor("plugin:opener|open_url", "main", "main", local);
  ASSERT_EQ(grants.size(), 1u);

  // Notes the calls it gets, so the test can see which requests reached the opener.
  trellis::RecordingOpener opener;
  EXPECT_TRUE(trellis::openUrlCommand(nlohmann::json{{"url", "https://vireon.io/help"}},
                                      grants.view(), policy, opener));
  // The address is the one just accepted; only the named program is new. The scope entries hold a
  // url and nothing about programs, so the call is refused.
  auto refused = trellis::openUrlCommand(
      nlohmann::json{{"url", "https://vireon.io/help"}, {"with", "browser"}}, grants.view(), policy,
      opener);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Not allowed to open url https://vireon.io/help with browser");
  // Still one entry: the refused call must stop before it reaches the opener.
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0].target, "https://vireon.io/help");
}

}  // namespace
