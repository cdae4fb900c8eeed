// Builder and app: plugin replacement, page scripts, start-up windows and their failure.
#include <gtest/gtest.h>

#include "test_shell.hpp"

namespace trellis {
namespace {

using testing_support::testContext;
using testing_support::TestShell;

// Page scripts are read back per window. The shared test context lists two global scripts and the
// echo plugin adds one, so the expected order is global-1, global-2, echo-init. With
// injectGlobalApi off, the context still carries its global scripts but only echo-init remains.
TEST(App, PageScriptsAreGlobalScriptsThenPluginScripts) {
  TestShell shell;
  EXPECT_EQ(shell.backend->initScripts("main"),
            (std::vector<std::string_view>{"global-1", "global-2", "echo-init"}));

  AppContext withoutGlobalApi = testContext();
  withoutGlobalApi.settings.injectGlobalApi = false;
  TestShell bare(std::move(withoutGlobalApi));
  EXPECT_EQ(bare.backend->initScripts("main"), (std::vector<std::string_view>{"echo-init"}));
}

// The settings list holds main, later and aside, and only later has creation switched off. The
// labels are expected as aside, main, which is not the order of the settings.
TEST(App, CreatesOnlyTheWindowsMarkedForCreation) {
  AppContext context = testContext();
  WindowSettings later = context.settings.windows.front();
  later.label = "later";
  later.create = false;
  WindowSettings aside = later;
  aside.label = "aside";
  aside.create = true;
  context.settings.windows.push_back(later);
  context.settings.windows.push_back(aside);
  TestShell shell(std::move(context));
  EXPECT_EQ(shell.backend->windowLabels(), (std::vector<std::string>{"aside", "main"}));
  Expected<WindowFacts> facts = shell.backend->windowFacts("main");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->title, "Test");
}

// A window that starts on a local page allows the origin that page really has, also when the
// backend serves the local files over both http and https.
TEST(App, LocalStartPageAllowsItsOwnOrigin) {
  for (const bool https : {false, true}) {
    SCOPED_TRACE(https ? "https" : "http");
    AppContext context = testContext();
    context.settings.windows.front().url.target = WebviewUrl::App{"index.html"};
    context.settings.windows.front().useHttpsScheme = https;
    // The backend is given both origins, so the test can tell whether the window's own scheme
    // picks the right one. The reference is taken before ownership moves into the app, and it
    // stays valid because the heap object itself does not move.
    auto owned = std::make_unique<HeadlessBackend>(
        std::vector<std::string>{"http://trellis.localhost", "https://trellis.localhost"});
    HeadlessBackend& backend = *owned;
    Expected<App> app = Builder().build(std::move(context), std::move(owned));
    ASSERT_TRUE(app) << app.error().message;
    ASSERT_EQ(app->exec(), 0);

    // The allowed origin has to follow useHttpsScheme: in the https round, a header naming the
    // http origin would fail the comparison.
    const std::string origin = https ? "https://trellis.localhost" : "http://trellis.localhost";
    Expected<LocalResponse> response = backend.request("main", origin + "/index.html");
    ASSERT_TRUE(response) << response.error().message;
    ASSERT_FALSE(response->headers.empty());
    EXPECT_EQ(response->headers.front(),
              (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", origin}));
  }
}

// Shares the name "echo" with EchoPlugin but supplies no page scripts, so both a changed answer
// and a missing script reveal which plugin is installed.
class Replacement final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool handle(std::string_view, CommandCall& call) override {
    call.responder.resolve("replaced");
    return true;
  }
};

TEST(Builder, PluginOfTheSameNameReplacesTheFirst) {
  auto owned = std::make_unique<HeadlessBackend>();
  HeadlessBackend& backend = *owned;
  Builder builder;
  // The order of registration matters: the plugin added last under a name is the one that stays.
  builder.plugin(std::make_unique<testing_support::EchoPlugin>());
  builder.plugin(std::make_unique<Replacement>());
  Expected<App> app = std::move(builder).build(testContext(), std::move(owned));
  ASSERT_TRUE(app);
  ASSERT_EQ(app->exec(), 0);
  // The start page is remote, while the grant for echo|say covers local pages, so the window has
  // to move to a local page before the call can pass.
  ASSERT_TRUE(backend.navigate("main", "trellis://localhost/"));
  EXPECT_EQ(backend.invoke("main", "plugin:echo|say"), (nlohmann::json{{"ok", "replaced"}}));
  // The first plugin's echo-init is gone too, so replacement removes the whole plugin and not just
  // its command handler.
  EXPECT_EQ(backend.initScripts("main"), (std::vector<std::string_view>{"global-1", "global-2"}));
}

TEST(Builder, RefusesTwoWindowsWithOneLabel) {
  AppContext context = testContext();
  // The copy keeps the label "main". The clash is reported by build, so no window has been opened
  // when it fails.
  context.settings.windows.push_back(context.settings.windows.front());
  Expected<App> app = Builder{}.build(std::move(context), std::make_unique<HeadlessBackend>());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "two windows are labelled \"main\"");
}

TEST(App, FailedStartupWindowEndsTheLoopWithItsLine) {
  auto owned = std::make_unique<HeadlessBackend>();
  // Taking the label on the backend beforehand lets build succeed, since the settings name "main"
  // only once. The clash then appears when exec opens the start-up window.
  ASSERT_TRUE(owned->openWindow("main", "about:blank"));
  Expected<App> app = Builder{}.build(testContext(), std::move(owned));
  ASSERT_TRUE(app);
  // Capture has to start before exec, because the failure line is written to stderr during that
  // call, and exec returns 101 instead of throwing.
  testing::internal::CaptureStderr();
  const int status = app->exec();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to setup app: a window labelled \"main\" exists\n");
  EXPECT_EQ(status, 101);
}

// Both shells are alive at once, so the differing keys belong to the single run and not to the
// process. The backend must hold the same key as its app, because the tests build their messages
// from the backend's copy.
TEST(App, EveryRunHasItsOwnInvocationKey) {
  TestShell a;
  TestShell b;
  EXPECT_EQ(a.app->invocationKey(), a.backend->invocationKey());
  EXPECT_NE(a.app->invocationKey(), b.app->invocationKey());
}

}  // namespace
}  // namespace trellis
