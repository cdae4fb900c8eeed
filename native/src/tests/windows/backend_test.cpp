// The program as runApplication assembles it (real context, opener, command registry), on the
// Windows backend, with the stand-in runtime recorded where an installer records a runtime. The
// stand-in records what the backend asks of the runtime and raises the runtime's events: a local
// request, page messages from local and remote documents, a new-window request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend.hpp"
#include "driven_app.hpp"
#include "run_application.hpp"
#include "stand_in/stand_in_paths.hpp"
#include "trellis/live/failure_page.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/message_limits.hpp"
#include "trellis/opener.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/win32/text.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"

namespace trellis::win32 {
namespace {

using stand_in::Probe;
using stand_in::TestKey;

constexpr wchar_t kRuntimeVersion[] = L"120.0.2210.91";

std::size_t lineOf(const std::wstring& log, std::wstring_view prefix, std::size_t from = 0) {
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t end = log.find(L'\n', at);
    const std::wstring_view text(log.data() + at,
                                 (end == std::wstring::npos ? log.size() : end) - at);
    if (line >= from && text.starts_with(prefix)) return line;
    if (end == std::wstring::npos) break;
    at = end + 1;
    ++line;
  }
  return std::wstring::npos;
}

std::size_t lastLineOf(const std::wstring& log, std::wstring_view prefix) {
  std::size_t last = std::wstring::npos;
  for (std::size_t line = lineOf(log, prefix); line != std::wstring::npos;
       line = lineOf(log, prefix, line + 1)) {
    last = line;
  }
  return last;
}

std::size_t linesOf(const std::wstring& log, std::wstring_view prefix) {
  std::size_t count = 0;
  for (std::size_t line = lineOf(log, prefix); line != std::wstring::npos;
       line = lineOf(log, prefix, line + 1)) {
    ++count;
  }
  return count;
}

bool contains(const std::wstring& log, std::wstring_view text) {
  return log.find(text) != std::wstring::npos;
}

// The log's text of the first line that starts with `prefix`, less the prefix; empty for none.
std::wstring lineText(const std::wstring& log, std::wstring_view prefix) {
  const std::size_t line = lineOf(log, prefix);
  if (line == std::wstring::npos) return {};
  std::size_t at = 0;
  for (std::size_t i = 0; i < line; ++i) at = log.find(L'\n', at) + 1;
  const std::size_t end = log.find(L'\n', at);
  return log.substr(at + prefix.size(),
                    end == std::wstring::npos ? std::wstring::npos : end - at - prefix.size());
}

// The view got one document-start script, and in it this run's key as a string literal and the
// core page script whole.
void expectOnePageScript(const std::wstring& log, const std::wstring& key) {
  EXPECT_EQ(linesOf(log, L"AddScript "), 1u);
  const std::wstring script = lineText(log, L"AddScript ");
  EXPECT_TRUE(contains(script, L"\"" + key + L"\"")) << narrow(script.substr(0, 200));
  EXPECT_TRUE(contains(script, oneLine(kCorePageScript)));
}

std::string readAll(IStream* stream) {
  std::string bytes;
  char buffer[4096];
  ULONG read = 0;
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

class Win32BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    versionKey_.set(L"pv", kRuntimeVersion);
    versionLocation_ = versionKey_.location();
    folderLocation_ = folderKey_.location();
  }

  // The program on the Windows backend, runtime found through the test's keys; the opener records
  // what it is asked unless the test brings its own. `adjust` changes the built context.
  App product(std::filesystem::path loaderFolder = stand_in::testFolder() / L"no-loader",
              std::unique_ptr<SystemOpener> opener = nullptr,
              const std::function<void(AppContext&)>& adjust = {}) {
    if (!opener) {
      auto recording = std::make_unique<RecordingOpener>();
      opener_ = recording.get();
      opener = std::move(recording);
    }
    auto backend = std::make_unique<Win32Backend>(
        RuntimeSearch{{&versionLocation_, 1}, {&folderLocation_, 1}, std::move(loaderFolder)},
        std::move(opener));
    backend_ = backend.get();
    auto context = vireon::buildAppContext(vireon::embeddedAssets());
    EXPECT_TRUE(context);
    if (context && adjust) adjust(*context);
    auto app = vireon::productBuilder().build(std::move(*context), std::move(backend));
    EXPECT_TRUE(app) << app.error().message;
    return std::move(app).value();
  }

  void recordStandIn() { folderKey_.set(L"EBWebView", stand_in::runtimeFolder().native()); }

  // Runs the program on the stand-in until its view has made its first navigation, then `body`
  // on the loop's thread. The window is closed afterwards: the program ends with status 0, its
  // view closed and its window gone.
  void withProductWindow(const std::function<void(App&, Probe&, int view, HWND window)>& body) {
    recordStandIn();
    App app = product();
    int view = -1;
    HWND window = nullptr;
    const int status = runDriven(app, [&] {
      Probe* runtime = probe();
      if (!runtime || runtime->views() == 0) return false;
      view = runtime->views() - 1;
      if (!contains(runtime->log(view), L"Navigate ")) return false;
      window = runtime->parentWindow(view);
      body(app, *runtime, view, window);
      PostMessageW(window, WM_CLOSE, 0, 0);
      return true;
    });
    EXPECT_EQ(status, 0);
    ASSERT_NE(view, -1);
    EXPECT_TRUE(probe()->closed(view));
    EXPECT_FALSE(IsWindow(window));
  }

  static Probe* probe() {
    HMODULE module = GetModuleHandleW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
    return module ? stand_in::probeOf(module) : nullptr;
  }

  TestKey versionKey_{L"backend-version"};
  TestKey folderKey_{L"backend-folder"};
  RegistryLocation versionLocation_{};
  RegistryLocation folderLocation_{};
  RecordingOpener* opener_ = nullptr;
  Win32Backend* backend_ = nullptr;
};

TEST_F(Win32BackendTest, TheWindowFollowsTheProductSettings) {
  withProductWindow([&](App&, Probe&, int, HWND window) {
    EXPECT_EQ(backend_->windowLabels(), std::vector<std::string>{"main"});
    const auto facts = backend_->windowFacts("main");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->title, "Vireon");
    const UINT dpi = GetDpiForWindow(window);
    const auto scaled = [&](int logical) {
      return static_cast<std::uint32_t>(MulDiv(logical, static_cast<int>(dpi), 96));
    };
    EXPECT_EQ(facts->innerSize, (PhysicalSize{scaled(1280), scaled(800)}));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    EXPECT_NEAR(facts->outerPosition.x + facts->outerSize.width / 2.0,
                (work.left + work.right) / 2.0, 1.0);
    EXPECT_NEAR(facts->outerPosition.y + facts->outerSize.height / 2.0,
                (work.top + work.bottom) / 2.0, 1.0);
    EXPECT_TRUE(facts->visible);
    EXPECT_TRUE(facts->resizable);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);

    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT least{0, 0, static_cast<LONG>(scaled(900)), static_cast<LONG>(scaled(600))};
    AdjustWindowRectExForDpi(&least, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                             FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                             dpi);
    EXPECT_EQ(limits.ptMinTrackSize.x, least.right - least.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, least.bottom - least.top);
  });
}

// A window whose settings ask for it starts without a frame over its whole monitor, and says so.
TEST_F(Win32BackendTest, AWindowSetToFullscreenStartsSo) {
  recordStandIn();
  App app = product(stand_in::testFolder() / L"no-loader", nullptr,
                    [](AppContext& context) { context.settings.windows.at(0).fullscreen = true; });
  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    const int view = runtime->views() - 1;
    if (!contains(runtime->log(view), L"Navigate ")) return false;
    HWND window = runtime->parentWindow(view);
    const auto facts = backend_->windowFacts("main");
    EXPECT_TRUE(facts && facts->fullscreen);
    EXPECT_TRUE(facts && facts->visible);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_TRUE(EqualRect(&frame, &monitor.rcMonitor));
    RECT client{};
    GetClientRect(window, &client);
    const RECT bounds = runtime->bounds(view);
    EXPECT_TRUE(EqualRect(&bounds, &client));
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Win32BackendTest, TheViewFillsTheClientAreaAndFollowsResizes) {
  withProductWindow([&](App&, Probe& runtime, int view, HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    RECT bounds = runtime.bounds(view);
    EXPECT_TRUE(EqualRect(&bounds, &client));
    SetWindowPos(window, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window, &client);
    bounds = runtime.bounds(view);
    EXPECT_TRUE(EqualRect(&bounds, &client))
        << bounds.right << "x" << bounds.bottom << " vs " << client.right << "x" << client.bottom;
    EXPECT_LT(client.right, 1000);

    // Moved to a monitor of another scale: the system's suggested rectangle is taken.
    RECT suggested{100, 50, 1100, 800};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    GetWindowRect(window, &now);
    EXPECT_TRUE(EqualRect(&now, &suggested));
    GetClientRect(window, &client);
    bounds = runtime.bounds(view);
    EXPECT_TRUE(EqualRect(&bounds, &client));
  });
}

TEST_F(Win32BackendTest, TheViewIsSetUpBeforeItsFirstNavigation) {
  withProductWindow([&](App& app, Probe& runtime, int view, HWND) {
    const std::wstring log = runtime.log(view);
    EXPECT_TRUE(contains(log, L"Settings.put_IsWebMessageEnabled 1\n"));
    EXPECT_TRUE(contains(log, L"Settings.put_IsScriptEnabled 1\n"));
    EXPECT_TRUE(contains(log,
                         L"AddWebResourceRequestedFilterWithRequestSourceKinds "
                         L"http://trellis.localhost/* 0 4294967295\n"));
    EXPECT_TRUE(contains(log,
                         L"AddWebResourceRequestedFilterWithRequestSourceKinds "
                         L"https://trellis.localhost/* 0 4294967295\n"));
    EXPECT_EQ(lineOf(log, L"Navigate "), lineOf(log, L"Navigate https://vireon.io/dashboard"));
    EXPECT_LT(lastLineOf(log, L"AddScript.completed"), lineOf(log, L"Navigate "));
    expectOnePageScript(log, widen(app.invocationKey()));
  });
}

TEST_F(Win32BackendTest, LocalRequestsAreAnsweredFromTheAssetTable) {
  withProductWindow([&](App&, Probe& runtime, int view, HWND) {
    struct Case {
      const wchar_t* uri;
      const char* key;
      const wchar_t* type;
    };
    for (const Case& c :
         {Case{L"http://trellis.localhost/", "/index.html", L"text/html"},
          Case{L"https://trellis.localhost/main.js?x=1", "/main.js", L"text/javascript"}}) {
      SCOPED_TRACE(narrow(c.uri));
      ComPtr<wv::ICoreWebView2WebResourceResponse> response;
      const wchar_t* headers = nullptr;
      ASSERT_EQ(runtime.requestResource(view, c.uri, response.put(), &headers), S_OK);
      ASSERT_TRUE(response);
      int statusCode = 0;
      response->get_StatusCode(&statusCode);
      EXPECT_EQ(statusCode, 200);
      EXPECT_EQ(takeString([&](LPWSTR* out) { return response->get_ReasonPhrase(out); }), L"OK");
      EXPECT_EQ(std::wstring(headers), std::wstring(L"Access-Control-Allow-Origin: "
                                                    L"https://vireon.io\r\nContent-Type: ") +
                                           c.type);
      ComPtr<IStream> content;
      ASSERT_EQ(response->get_Content(content.put()), S_OK);
      const auto expected = lookup(vireon::embeddedAssets(), c.key);
      ASSERT_TRUE(expected);
      EXPECT_EQ(readAll(content.get()), std::string(expected->begin(), expected->end()));
    }
    ComPtr<wv::ICoreWebView2WebResourceResponse> none;
    const wchar_t* headers = nullptr;
    EXPECT_EQ(runtime.requestResource(view, L"https://vireon.io/dashboard", none.put(), &headers),
              S_FALSE);
    EXPECT_FALSE(none);
  });
}

TEST_F(Win32BackendTest, PageMessagesAreJudgedByTheEnginesSourceAndAnsweredByPostedMessages) {
  withProductWindow([&](App& app, Probe& runtime, int view, HWND) {
    const std::wstring key = widen(app.invocationKey());
    const std::wstring greet =
        L"{\"key\":\"" + key + L"\",\"cmd\":\"greet\",\"payload\":{\"name\":\"Ana\"},\"id\":";
    runtime.postFromPage(view, L"http://trellis.localhost/index.html", (greet + L"1}").c_str());
    runtime.postFromPage(view, L"https://vireon.io/dashboard", (greet + L"2}").c_str());
    // A wrong key: dropped, nothing posted back.
    runtime.postFromPage(
        view, L"http://trellis.localhost/index.html",
        L"{\"key\":\"0000\",\"cmd\":\"greet\",\"payload\":{\"name\":\"x\"},\"id\":3}");
    // Answered in order: once the last has its reply, the wrong key's turn has passed.
    runtime.postFromPage(view, L"http://trellis.localhost/index.html", (greet + L"9}").c_str());
    ASSERT_TRUE(replyTo(runtime, view, 9).contains("ok"));
    const std::wstring log = runtime.log(view);
    EXPECT_EQ(postedReply(log, 1),
              (nlohmann::json{{"id", 1}, {"ok", "Hello, Ana! You've been greeted from C++!"}}))
        << narrow(log);
    EXPECT_EQ(postedReply(log, 2),
              (nlohmann::json{{"id", 2}, {"err", "Command greet not allowed by ACL"}}));
    EXPECT_EQ(postedReply(log, 3), nullptr);
  });
}

// More than a call may hold: with the key, answered with what is wrong and never built; without
// it, dropped. Past the size limit, without the key first, not even copied.
TEST_F(Win32BackendTest, OversizedMessagesAreAnsweredWithWhatIsWrongOrDropped) {
  withProductWindow([&](App& app, Probe& runtime, int view, HWND) {
    const std::wstring key = widen(app.invocationKey());
    std::wstring zeros = L"[0";
    for (std::size_t i = 0; i < trellis::maxMessageValues(0); ++i) zeros += L",0";
    const std::wstring big(trellis::kMaxMessageBytes, L'A');
    for (const std::wstring& message :
         {L"{\"key\":\"" + key + L"\",\"cmd\":\"greet\",\"id\":5,\"payload\":" + zeros + L"]}",
          L"{\"key\":\"" + key + L"\",\"cmd\":\"greet\",\"id\":6,\"bytes\":\"" + big + L"\"}",
          L"{\"key\":\"x\",\"cmd\":\"greet\",\"id\":7,\"bytes\":\"" + big + L"\"}"}) {
      runtime.postFromPage(view, L"http://trellis.localhost/index.html", message.c_str());
    }
    const nlohmann::json tooMany = replyTo(runtime, view, 5);
    EXPECT_EQ(tooMany.value("err", ""), "the message holds more than 65536 values");
    const nlohmann::json tooLarge = replyTo(runtime, view, 6);
    EXPECT_TRUE(tooLarge.value("err", "").ends_with(" bytes; a call carries at most " +
                                                    std::to_string(trellis::kMaxMessageBytes)))
        << tooLarge.dump();
    EXPECT_FALSE(contains(runtime.log(view), L"\"id\":7"));
  });
}

TEST_F(Win32BackendTest, EventsReachTheDocumentThatListensAndGoWithIt) {
  withProductWindow([&](App& app, Probe& runtime, int view, HWND) {
    const std::string key(app.invocationKey());
    const wchar_t* page = L"http://trellis.localhost/index.html";
    runtime.showDocument(view, page);
    int id = 200;
    const auto call = [&](std::string_view cmd, nlohmann::json payload) {
      const nlohmann::json message{{"key", key}, {"cmd", cmd}, {"payload", payload}, {"id", ++id}};
      runtime.postFromPage(view, page, widen(message.dump()).c_str());
      return replyTo(runtime, view, id);
    };
    ASSERT_TRUE(call("plugin:event|listen", {{"event", "ping"}, {"handler", 4242}}).contains("ok"));
    ASSERT_TRUE(call("plugin:event|emit", {{"event", "ping"}}).contains("ok"));
    // Delivered by running the core's delivery script in the page.
    const std::vector<nlohmann::json> delivered = deliveredEvents(runtime.log(view));
    ASSERT_EQ(delivered.size(), 1u) << narrow(runtime.log(view));
    EXPECT_EQ(delivered[0].value("event", ""), "ping");
    EXPECT_EQ(delivered[0].value("handler", 0), 4242);
    // The same address again, but a new document: it has not listened.
    runtime.showDocument(view, page);
    ASSERT_TRUE(call("plugin:event|emit", {{"event", "ping"}}).contains("ok"));
    EXPECT_EQ(deliveredEvents(runtime.log(view)).size(), 1u);
  });
}

TEST_F(Win32BackendTest, ModulesAnswerALocalPageFromTheWindowSystem) {
  withProductWindow([&](App& app, Probe& runtime, int view, HWND window) {
    const std::string key(app.invocationKey());
    runtime.showDocument(view, L"http://trellis.localhost/index.html");
    int id = 100;
    const auto call = [&](std::string_view cmd, nlohmann::json payload = nlohmann::json::object()) {
      const nlohmann::json message{{"key", key}, {"cmd", cmd}, {"payload", payload}, {"id", ++id}};
      runtime.postFromPage(view, L"http://trellis.localhost/index.html",
                           widen(message.dump()).c_str());
      const nlohmann::json reply = replyTo(runtime, view, id);
      EXPECT_TRUE(reply.contains("ok")) << cmd << ": " << reply.dump();
      return reply.value("ok", nlohmann::json());
    };
    RECT client{};
    GetClientRect(window, &client);
    const nlohmann::json size{{"width", client.right}, {"height", client.bottom}};
    EXPECT_EQ(call("plugin:window|title"), "Vireon");
    EXPECT_EQ(call("plugin:window|inner_size"), size);
    EXPECT_EQ(call("plugin:webview|webview_size"), size);
    EXPECT_EQ(call("plugin:webview|get_all_webviews"),
              nlohmann::json::parse(R"([{"label":"main","windowLabel":"main"}])"));
    EXPECT_EQ(call("plugin:window|is_resizable"), true);

    HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(primary, &info);
    const nlohmann::json monitor = call("plugin:window|primary_monitor");
    EXPECT_EQ(monitor["size"],
              (nlohmann::json{{"width", info.rcMonitor.right - info.rcMonitor.left},
                              {"height", info.rcMonitor.bottom - info.rcMonitor.top}}));
    EXPECT_EQ(monitor["workArea"]["position"],
              (nlohmann::json{{"x", info.rcWork.left}, {"y", info.rcWork.top}}));
    EXPECT_EQ(monitor["scaleFactor"], GetDpiForWindow(window) / 96.0);

    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(call("plugin:window|cursor_position"),
              (nlohmann::json{{"x", cursor.x}, {"y", cursor.y}}));

    EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), nullptr);
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_EQ(call("plugin:window|is_maximized"), true);
    EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), nullptr);
    EXPECT_FALSE(IsZoomed(window));
  });
}

TEST_F(Win32BackendTest, NewWindowRequestsNeverGetAViewAndAUsersLinkGoesToTheOpener) {
  withProductWindow([&](App&, Probe& runtime, int view, HWND) {
    // The dashboard is remote: the policy grants it no opener, so nothing opens.
    EXPECT_TRUE(runtime.requestNewWindow(view, L"https://example.com/from-dashboard", true));
    EXPECT_TRUE(opener_->opened().empty());
    runtime.showDocument(view, L"http://trellis.localhost/index.html");
    EXPECT_TRUE(runtime.requestNewWindow(view, L"https://example.com/from-blank", true));
    // A script's window.open is refused without opening anything.
    EXPECT_TRUE(runtime.requestNewWindow(view, L"https://example.com/popup", false));
    // Outside the opener's URL scope.
    EXPECT_TRUE(runtime.requestNewWindow(view, L"file:///C:/Windows/notepad.exe", true));
    // The opener is called once the runtime's handler has returned.
    stand_in::pumpUntil([&] { return !opener_->opened().empty(); }, 5000);
    EXPECT_EQ(opener_->opened(),
              (std::vector<RecordingOpener::Opened>{
                  {RecordingOpener::Opened::Kind::Url, "https://example.com/from-blank", {}, {}}}));
  });
}

constexpr wchar_t kDashboard[] = L"https://vireon.io/dashboard";
constexpr wchar_t kRetryScript[] =
    L"ExecuteScript location.replace(\"https://vireon.io/dashboard\");";

// The words the product's failure page uses.
const LiveTexts& productTexts() {
  static const LiveTexts* texts = vireon::buildAppContext(vireon::embeddedAssets())->liveTexts;
  return *texts;
}

bool says(const std::string& html, std::string_view text) {
  return html.find(escapeHtml(text)) != std::string::npos;
}

// The kind of failure page the view was last given, as the page names it; "" for none.
std::string failureShown(Probe& runtime, int view) {
  const std::string html = narrow(runtime.shownString(view));
  const std::size_t at = html.find("data-failure=\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + 14;
  return html.substr(start, html.find('"', start) - start);
}

TEST_F(Win32BackendTest, UnreachableDashboardShowsOurPageAndReconnectsWithBackOff) {
  recordStandIn();
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  Probe* runtime = stand_in::probeOf(module);
  runtime->refuseNavigations(L"https://vireon.io/", wv::kWebErrorHostNameNotResolved);
  App app = product();
  const std::wstring key = widen(app.invocationKey());
  int view = -1;
  HWND window = nullptr;
  enum class Stage { Start, FirstRetry, SecondRetry, Loaded } stage = Stage::Start;
  ULONGLONG since = 0;

  const int status = runDriven(app, [&] {
    if (runtime->views() == 0) return false;
    view = runtime->views() - 1;
    window = runtime->parentWindow(view);
    const std::wstring log = runtime->log(view);
    const ULONGLONG now = GetTickCount64();
    bool done = false;
    [&] {
      switch (stage) {
        case Stage::Start: {
          if (linesOf(log, L"NavigateToString ") == 0) return;
          SCOPED_TRACE("the start page could not be loaded: our page instead of the engine's");
          EXPECT_TRUE(contains(log, L"Settings.put_IsBuiltInErrorPageEnabled 0\n"));
          EXPECT_LT(lineOf(log, L"Navigate https://vireon.io/dashboard"),
                    lineOf(log, L"NavigateToString "));
          EXPECT_EQ(failureShown(*runtime, view), "unreachable");
          const std::string html = narrow(runtime->shownString(view));
          EXPECT_NE(html.find("<title>Vireon</title>"), std::string::npos);
          EXPECT_TRUE(says(html, productTexts().unreachable));
          EXPECT_TRUE(says(html, productTexts().retry));
          EXPECT_NE(html.find(" data-retry=\"https://vireon.io/dashboard\">"), std::string::npos);
          EXPECT_NE(html.find("The host name could not be resolved (web error status 13)"),
                    std::string::npos);
          // The page reaches no command: not even a refusal is posted back to it.
          runtime->postFromPage(
              view, L"about:blank",
              (L"{\"key\":\"" + key + L"\",\"cmd\":\"greet\",\"payload\":{},\"id\":7}").c_str());
          EXPECT_FALSE(contains(runtime->log(view), L"PostWebMessageAsJson"));
          stage = Stage::FirstRetry;
          since = now;
          return;
        }
        case Stage::FirstRetry: {
          if (linesOf(log, kRetryScript) == 0) return;
          SCOPED_TRACE("the first retry, about 2 s later, reloads the failed address in place");
          EXPECT_GE(now - since, 1500u);
          EXPECT_EQ(linesOf(log, L"Navigate "), 1u);
          // Still down: the engine's load fails again and our page comes back.
          runtime->completeNavigation(view, kDashboard, false, wv::kWebErrorCannotConnect, 0);
          EXPECT_EQ(linesOf(runtime->log(view), L"NavigateToString "), 2u);
          stage = Stage::SecondRetry;
          since = now;
          return;
        }
        case Stage::SecondRetry: {
          if (linesOf(log, kRetryScript) < 2) return;
          SCOPED_TRACE("the second retry waits twice as long; the dashboard answers");
          EXPECT_GE(now - since, 3500u);
          runtime->allowNavigations();
          runtime->completeNavigation(view, kDashboard, true, wv::kWebErrorUnknown, 200);
          stage = Stage::Loaded;
          since = now;
          return;
        }
        case Stage::Loaded: {
          // Loaded: no more retries come.
          if (now - since < 3000) return;
          EXPECT_EQ(linesOf(log, kRetryScript), 2u);
          EXPECT_EQ(linesOf(log, L"NavigateToString "), 2u);
          EXPECT_EQ(std::wstring(runtime->source(view)), kDashboard);
          done = true;
          return;
        }
      }
    }();
    if (!done && !::testing::Test::HasFailure()) return false;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  });
  runtime->allowNavigations();
  FreeLibrary(module);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, Stage::Loaded);
}

// Raises each failed load on a view that shows the dashboard; which ones get our page.
void expectFailedLoadsClassified(Probe& runtime, int view) {
  struct Case {
    const wchar_t* uri;
    wv::WebErrorStatus status;
    int httpStatus;
    const char* shown;  // "" for none
  };
  for (const Case& c : {
           // The service's own error page is its answer.
           Case{kDashboard, wv::kWebErrorUnknown, 404, ""},
           Case{kDashboard, wv::kWebErrorUnknown, 503, ""},
           // Superseded, stopped, turned into a download, waiting for a login.
           Case{kDashboard, wv::kWebErrorOperationCanceled, 0, ""},
           Case{kDashboard, wv::kWebErrorConnectionAborted, 0, ""},
           Case{kDashboard, wv::kWebErrorValidAuthenticationCredentialsRequired, 0, ""},
           // The local origin's answers are the serving table's.
           Case{L"http://trellis.localhost/missing", wv::kWebErrorCannotConnect, 0, ""},
           Case{kDashboard, wv::kWebErrorDisconnected, 0, "offline"},
           Case{kDashboard, wv::kWebErrorConnectionReset, 0, "unreachable"},
           Case{kDashboard, wv::kWebErrorTimeout, 0, "unreachable"},
           // A status newer than the runtime's table still fails the load.
           Case{kDashboard, static_cast<wv::WebErrorStatus>(77), 0, "unreachable"},
           Case{kDashboard, wv::kWebErrorCertificateExpired, 0, "not-secure"},
           Case{kDashboard, wv::kWebErrorCertificateIsInvalid, 0, "not-secure"},
       }) {
    SCOPED_TRACE(narrow(c.uri) + " " + std::to_string(c.status) + " " +
                 std::to_string(c.httpStatus));
    const std::size_t before = linesOf(runtime.log(view), L"NavigateToString ");
    runtime.completeNavigation(view, c.uri, false, c.status, c.httpStatus);
    const std::size_t after = linesOf(runtime.log(view), L"NavigateToString ");
    if (*c.shown == '\0') {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after, before + 1);
      EXPECT_EQ(failureShown(runtime, view), c.shown);
    }
    // The dashboard answers again before the next case.
    runtime.completeNavigation(view, kDashboard, true, wv::kWebErrorUnknown, 200);
  }
}

void expectCrashRecovery(Probe& runtime, int view) {
  // The runtime brings these back by itself.
  for (const auto kind : {wv::kFrameRenderProcessExited, wv::kRenderProcessUnresponsive,
                          static_cast<wv::ProcessFailedKind>(6)}) {
    runtime.failProcess(view, kind, wv::kProcessFailedCrashed);
  }
  EXPECT_EQ(linesOf(runtime.log(view), L"Reload"), 0u);
  runtime.failProcess(view, wv::kRenderProcessExited, wv::kProcessFailedCrashed);
  EXPECT_EQ(linesOf(runtime.log(view), L"Reload"), 1u);
  const std::size_t pages = linesOf(runtime.log(view), L"NavigateToString ");
  runtime.completeNavigation(view, kDashboard, true, wv::kWebErrorUnknown, 200);
  // Again within the minute: our page instead of a reload loop.
  runtime.failProcess(view, wv::kRenderProcessExited, wv::kProcessFailedOutOfMemory);
  EXPECT_EQ(linesOf(runtime.log(view), L"Reload"), 1u);
  EXPECT_EQ(linesOf(runtime.log(view), L"NavigateToString "), pages + 1);
  EXPECT_EQ(failureShown(runtime, view), "crashed");
  const std::string html = narrow(runtime.shownString(view));
  EXPECT_TRUE(says(html, productTexts().crashed));
  EXPECT_NE(html.find("The web process ran out of memory."), std::string::npos);
}

void expectPermissionsFromTheTable(Probe& runtime, int view) {
  struct Case {
    const wchar_t* requester;
    wv::PermissionKind kind;
    wv::PermissionState expected;
  };
  // The view shows the dashboard; a request comes from it or from a frame in it.
  runtime.completeNavigation(view, kDashboard, true, wv::kWebErrorUnknown, 200);
  for (const Case& c : {
           Case{kDashboard, wv::kPermissionNotifications, wv::kPermissionStateAllow},
           Case{L"https://vireon.io", wv::kPermissionNotifications, wv::kPermissionStateAllow},
           Case{L"https://vireon.io/dashboard/embedded/feed", wv::kPermissionNotifications,
                wv::kPermissionStateAllow},
           // Frames of other origins inside the dashboard are judged by their own origin.
           Case{L"https://widgets.example.com/embed/chart?x=1", wv::kPermissionNotifications,
                wv::kPermissionStateDeny},
           Case{L"https://example.com", wv::kPermissionNotifications, wv::kPermissionStateDeny},
           Case{L"http://vireon.io", wv::kPermissionNotifications, wv::kPermissionStateDeny},
           Case{L"http://trellis.localhost", wv::kPermissionNotifications,
                wv::kPermissionStateDeny},
           Case{L"https://vireon.io", wv::kPermissionCamera, wv::kPermissionStateDeny},
           Case{L"https://vireon.io", wv::kPermissionMicrophone, wv::kPermissionStateDeny},
           Case{L"https://vireon.io", wv::kPermissionGeolocation, wv::kPermissionStateDeny},
           Case{L"https://vireon.io", wv::kPermissionClipboardRead, wv::kPermissionStateDeny},
           Case{L"https://vireon.io", wv::kPermissionMidiSystemExclusiveMessages,
                wv::kPermissionStateDeny},
           Case{L"https://vireon.io", static_cast<wv::PermissionKind>(40),
                wv::kPermissionStateDeny},
       }) {
    SCOPED_TRACE(narrow(c.requester) + " " + std::to_string(c.kind));
    bool saved = true;
    EXPECT_EQ(runtime.requestPermission(view, c.requester, c.kind, &saved), c.expected);
    // Decided anew each time, never remembered in the profile.
    EXPECT_FALSE(saved);
  }
}

TEST_F(Win32BackendTest, FailedLoadsCrashesAndPermissionsAreAnsweredByTheCoreTables) {
  recordStandIn();
  App app = product();
  int view = -1;
  HWND window = nullptr;
  ULONGLONG notSecureSince = 0;

  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    view = runtime->views() - 1;
    window = runtime->parentWindow(view);
    if (notSecureSince == 0) {
      // Wait for the dashboard to load.
      if (std::wstring(runtime->source(view)) != kDashboard) return false;
      {
        SCOPED_TRACE("which failed loads get our page");
        expectFailedLoadsClassified(*runtime, view);
      }
      SCOPED_TRACE("a certificate the engine rejects: no way past it");
      runtime->completeNavigation(view, kDashboard, false,
                                  wv::kWebErrorCertificateCommonNameIsIncorrect, 0);
      const std::string html = narrow(runtime->shownString(view));
      EXPECT_EQ(failureShown(*runtime, view), "not-secure");
      EXPECT_TRUE(says(html, productTexts().notSecure));
      EXPECT_NE(html.find("The certificate was issued for another host"), std::string::npos);
      // Retry is the page's one control: nothing to proceed with.
      EXPECT_EQ(html.find("<a "), std::string::npos);
      EXPECT_EQ(html.find("<button"), html.rfind("<button"));
      notSecureSince = GetTickCount64();
      if (!::testing::Test::HasFailure()) return false;
    } else {
      // Well past the first retry's time: the not-secure page has brought none.
      if (GetTickCount64() - notSecureSince < 3000) return false;
      EXPECT_FALSE(contains(runtime->log(view), L"ExecuteScript location.replace"));
      runtime->completeNavigation(view, kDashboard, true, wv::kWebErrorUnknown, 200);
      {
        SCOPED_TRACE("the page's process dies: one reload, a second death soon after: our page");
        expectCrashRecovery(*runtime, view);
      }
      SCOPED_TRACE("permission requests");
      expectPermissionsFromTheTable(*runtime, view);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(notSecureSince, 0u);
}

TEST_F(Win32BackendTest, TheDashboardCannotGoLocalAndAnotherSitesFailureIsNotRetried) {
  recordStandIn();
  App app = product();
  constexpr wchar_t kLocalPage[] = L"http://trellis.localhost/index.html";
  constexpr wchar_t kElsewhere[] = L"https://evil.test:4444/login";
  HWND window = nullptr;
  ULONGLONG shownAt = 0;

  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    const int view = runtime->views() - 1;
    window = runtime->parentWindow(view);
    if (shownAt == 0) {
      if (std::wstring(runtime->source(view)) != kDashboard) return false;
      {
        SCOPED_TRACE("a remote document cannot take the window to the local origin");
        EXPECT_TRUE(runtime->startNavigation(view, kLocalPage, false));
        EXPECT_TRUE(runtime->startNavigation(view, L"https://trellis.localhost/", false));
        EXPECT_FALSE(runtime->startNavigation(view, L"https://vireon.io/dashboard/reports", false));
        // Nor can the service's redirect.
        EXPECT_TRUE(runtime->startNavigation(view, kLocalPage, true));
        // A local document may.
        runtime->completeNavigation(view, kLocalPage, true, wv::kWebErrorUnknown, 200);
        EXPECT_FALSE(
            runtime->startNavigation(view, L"http://trellis.localhost/second.html", false));
        runtime->completeNavigation(view, kDashboard, true, wv::kWebErrorUnknown, 200);
      }
      SCOPED_TRACE("another site that fails: our page with the way back, not retried");
      runtime->completeNavigation(view, kElsewhere, false, wv::kWebErrorCannotConnect, 0);
      const std::string html = narrow(runtime->shownString(view));
      EXPECT_EQ(failureShown(*runtime, view), "unreachable");
      EXPECT_TRUE(says(html, productTexts().pageUnreachable));
      EXPECT_TRUE(says(html, productTexts().back));
      EXPECT_NE(html.find(" data-back=\"https://vireon.io/dashboard\""), std::string::npos);
      EXPECT_NE(html.find(" data-retry=\"https://evil.test:4444/login\""), std::string::npos);
      shownAt = GetTickCount64();
      if (!::testing::Test::HasFailure()) return false;
    } else {
      // Well past the first retry's time.
      if (GetTickCount64() - shownAt < 3000) return false;
      EXPECT_FALSE(contains(runtime->log(view), L"ExecuteScript location.replace"));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(shownAt, 0u);
}

// Every call the host made on a view whose browser is gone.
std::size_t callsOnTheDead(Probe& runtime, int view) {
  return linesOf(runtime.log(view), L"refused ");
}

TEST_F(Win32BackendTest, BrowserProcessEndingReplacesTheViewOnceThenShowsOurPage) {
  recordStandIn();
  App app = product();
  const std::wstring key = widen(app.invocationKey());
  constexpr wchar_t kReports[] = L"https://vireon.io/dashboard/reports";
  constexpr wchar_t kSettings[] = L"https://vireon.io/dashboard/settings";
  constexpr wchar_t kLocalPage[] = L"http://trellis.localhost/index.html";
  HWND window = nullptr;
  enum class Stage { Start, Replaced, ReplacedAgain, Done } stage = Stage::Start;

  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    const int last = runtime->views() - 1;
    [&] {
      switch (stage) {
        case Stage::Start: {
          if (std::wstring(runtime->source(last)) != kDashboard) return;
          window = runtime->parentWindow(last);
          // A local document of the page listens to "ping".
          runtime->showDocument(last, kLocalPage);
          const nlohmann::json listen{{"key", narrow(key)},
                                      {"cmd", "plugin:event|listen"},
                                      {"payload", {{"event", "ping"}, {"handler", 4343}}},
                                      {"id", 1}};
          runtime->postFromPage(last, kLocalPage, widen(listen.dump()).c_str());
          ASSERT_TRUE(replyTo(*runtime, last, 1).contains("ok"));
          // The page moves on, but the service does not answer: our page stands in for it.
          runtime->completeNavigation(last, kReports, false, wv::kWebErrorCannotConnect, 0);
          ASSERT_EQ(failureShown(*runtime, last), "unreachable");

          SCOPED_TRACE(
              "the browser process ends: a new environment once it has exited, the window stays");
          runtime->failProcess(last, wv::kBrowserProcessExited, wv::kProcessFailedUnexpected);
          EXPECT_TRUE(IsWindow(window));
          EXPECT_EQ(backend_->windowLabels(), std::vector<std::string>{"main"});
          // Nothing more is asked of the dead view, not even to close.
          EXPECT_EQ(callsOnTheDead(*runtime, last), 0u) << narrow(runtime->log(last));
          stage = Stage::Replaced;
          return;
        }
        case Stage::Replaced: {
          if (runtime->views() != 2 || !contains(runtime->log(1), L"Navigate ")) return;
          SCOPED_TRACE(
              "the new view is set up as at the start and opens the address shown before, the "
              "one our page stood in for");
          const std::wstring log = runtime->log(1);
          EXPECT_EQ(runtime->parentWindow(1), window);
          RECT client{};
          GetClientRect(window, &client);
          const RECT bounds = runtime->bounds(1);
          EXPECT_TRUE(EqualRect(&bounds, &client));
          EXPECT_TRUE(contains(log, L"put_IsVisible 1\n"));
          EXPECT_TRUE(contains(log, L"Settings.put_IsBuiltInErrorPageEnabled 0\n"));
          EXPECT_TRUE(contains(
              log,
              L"AddWebResourceRequestedFilterWithRequestSourceKinds http://trellis.localhost/* 0 "
              L"4294967295\n"));
          EXPECT_TRUE(contains(
              log,
              L"AddWebResourceRequestedFilterWithRequestSourceKinds https://trellis.localhost/* 0 "
              L"4294967295\n"));
          expectOnePageScript(log, key);
          EXPECT_LT(lastLineOf(log, L"AddScript.completed"), lineOf(log, L"Navigate "));
          EXPECT_EQ(linesOf(log, L"Navigate "), 1u);
          EXPECT_EQ(lineOf(log, L"Navigate "),
                    lineOf(log, L"Navigate https://vireon.io/dashboard/reports"));

          // Local requests are answered through the new environment.
          ComPtr<wv::ICoreWebView2WebResourceResponse> response;
          const wchar_t* headers = nullptr;
          EXPECT_EQ(
              runtime->requestResource(1, L"http://trellis.localhost/", response.put(), &headers),
              S_OK);
          EXPECT_TRUE(response);
          // The bridge answers the new view's page; the old document's listener went with it.
          runtime->showDocument(1, kLocalPage);
          const nlohmann::json greet{
              {"key", narrow(key)}, {"cmd", "greet"}, {"payload", {{"name", "Ana"}}}, {"id", 2}};
          runtime->postFromPage(1, kLocalPage, widen(greet.dump()).c_str());
          EXPECT_TRUE(replyTo(*runtime, 1, 2).contains("ok")) << narrow(runtime->log(1));
          const nlohmann::json emit{{"key", narrow(key)},
                                    {"cmd", "plugin:event|emit"},
                                    {"payload", {{"event", "ping"}}},
                                    {"id", 3}};
          runtime->postFromPage(1, kLocalPage, widen(emit.dump()).c_str());
          ASSERT_TRUE(replyTo(*runtime, 1, 3).contains("ok"));
          EXPECT_FALSE(contains(runtime->log(1), L"\"handler\":4343")) << narrow(runtime->log(1));
          // Permission requests reach the table from the new view too.
          bool saved = true;
          EXPECT_EQ(runtime->requestPermission(1, kDashboard, wv::kPermissionNotifications, &saved),
                    wv::kPermissionStateAllow);
          EXPECT_EQ(callsOnTheDead(*runtime, 0), 0u) << narrow(runtime->log(0));

          SCOPED_TRACE("the browser ends again within the minute: our page, not a loop");
          runtime->completeNavigation(1, kSettings, true, wv::kWebErrorUnknown, 200);
          runtime->failProcess(1, wv::kBrowserProcessExited, wv::kProcessFailedUnexpected);
          stage = Stage::ReplacedAgain;
          return;
        }
        case Stage::ReplacedAgain: {
          if (runtime->views() != 3 || !contains(runtime->log(2), L"NavigateToString ")) return;
          const std::wstring log = runtime->log(2);
          EXPECT_EQ(runtime->parentWindow(2), window);
          EXPECT_LT(lastLineOf(log, L"AddScript.completed"), lineOf(log, L"NavigateToString "));
          EXPECT_EQ(linesOf(log, L"Navigate "), 0u);
          EXPECT_EQ(failureShown(*runtime, 2), "crashed");
          const std::string html = narrow(runtime->shownString(2));
          EXPECT_TRUE(says(html, productTexts().crashed));
          EXPECT_TRUE(says(html, "The web runtime's browser process ended."));
          EXPECT_NE(html.find(" data-retry=\"https://vireon.io/dashboard/settings\">"),
                    std::string::npos);
          EXPECT_EQ(callsOnTheDead(*runtime, 1), 0u) << narrow(runtime->log(1));
          EXPECT_EQ(runtime->environmentsCreated(), 3);
          EXPECT_EQ(runtime->environmentsOnAHeldFolder(), 0) << narrow(runtime->environmentLog());
          EXPECT_EQ(runtime->environmentsInsideHandlers(), 0) << narrow(runtime->environmentLog());
          stage = Stage::Done;
          return;
        }
        case Stage::Done:
          return;
      }
    }();
    if (stage != Stage::Done && !::testing::Test::HasFailure()) return false;
    PostMessageW(window ? window : runtime->parentWindow(last), WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, Stage::Done);
}

// The dialog a failed start shows, as the Win32 API sees it from another thread: found among
// this process's visible top-level windows by its title, its text read from its controls, then
// closed as the user would. Gives up after 20 s, ending the waiting loop instead.
class DialogWatch {
 public:
  DialogWatch() : loopThread_(GetCurrentThreadId()), thread_([this] { watch(); }) {}
  ~DialogWatch() {
    if (thread_.joinable()) thread_.join();
  }
  // Once the watched loop has returned.
  bool seen() {
    thread_.join();
    return seen_;
  }
  const std::wstring& text() const { return text_; }

 private:
  void watch() {
    const ULONGLONG end = GetTickCount64() + 20000;
    while (GetTickCount64() < end) {
      if (HWND dialog = find()) {
        seen_ = true;
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM to) {
              wchar_t text[2048] = {};
              GetWindowTextW(child, text, 2048);
              *reinterpret_cast<std::wstring*>(to) += std::wstring(text) + L"\n";
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&text_));
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return;
      }
      Sleep(50);
    }
    PostThreadMessageW(loopThread_, WM_QUIT, 0, 0);
  }

  static HWND find() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM out) {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t title[16] = {};
          GetWindowTextW(window, title, 16);
          if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
              std::wstring_view(title) == L"Error") {
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  DWORD loopThread_;
  bool seen_ = false;
  std::wstring text_;
  std::thread thread_;
};

// A start that fails shows the dialog once the loop is over, then ends with status 101 and its
// line on standard error.
struct FailedStart {
  int status = 0;
  std::string line;
  bool dialog = false;
  std::wstring text;
};
FailedStart runFailing(App& app) {
  DialogWatch watch;
  testing::internal::CaptureStderr();
  FailedStart run;
  run.status = app.exec();
  run.line = testing::internal::GetCapturedStderr();
  run.dialog = watch.seen();
  run.text = watch.text();
  return run;
}

// The runtime reaches no profile of its that stays in memory: a window that asks to keep nothing
// on disk is refused rather than given one that does. The dialog blames the request, not the
// runtime, which is fine.
TEST_F(Win32BackendTest, AnIncognitoWindowIsRefusedWithTheFatalLineAndADialogThatSaysWhy) {
  recordStandIn();
  App app = product(stand_in::testFolder() / L"no-loader", nullptr,
                    [](AppContext& context) { context.settings.windows.at(0).incognito = true; });
  const FailedStart run = runFailing(app);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(
      run.line.rfind("Failed to setup app: an incognito window is not available on Windows", 0), 0u)
      << run.line;
  EXPECT_TRUE(run.dialog);
  EXPECT_TRUE(contains(run.text, L"asked for a private window")) << narrow(run.text);
  EXPECT_TRUE(contains(run.text, L"Nothing is wrong with the runtime")) << narrow(run.text);
  EXPECT_FALSE(contains(run.text, L"could not be used")) << narrow(run.text);
  EXPECT_TRUE(backend_->windowLabels().empty());
}

TEST_F(Win32BackendTest, RuntimeRecordedButItsFilesMissingEndsWithTheFatalLine) {
  // A version is recorded, the folder is not, and no loader lies beside the program.
  App app = product();
  const FailedStart run = runFailing(app);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.line.rfind("Failed to setup app: cannot start the web-view runtime: no runtime "
                           "folder is recorded; ",
                           0),
            0u)
      << run.line;
  EXPECT_TRUE(backend_->windowLabels().empty());
  EXPECT_TRUE(run.dialog);
  EXPECT_TRUE(contains(run.text, L"is installed but could not be used")) << narrow(run.text);
}

TEST_F(Win32BackendTest, RuntimeFailingToCreateTheEnvironmentEndsWithTheFatalLine) {
  recordStandIn();
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  stand_in::probeOf(module)->failNextEnvironment(E_ACCESSDENIED);
  App app = product();
  const FailedStart run = runFailing(app);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.line.rfind("Failed to setup app: cannot create the web-view environment: ", 0), 0u)
      << run.line;
  EXPECT_TRUE(run.dialog);
}

// What each failure of the runtime or of the data folder shows: which dialog, and the line on
// standard error. None of them leaves the program running without a view.
TEST_F(Win32BackendTest, FailedStartsSayWhatFailedAndWhatToDo) {
  recordStandIn();
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  Probe* runtime = stand_in::probeOf(module);
  // A file where the data folder's parent should be: the runtime cannot make the folder.
  const std::filesystem::path blocker =
      std::filesystem::temp_directory_path() /
      (L"trellis-blocker-" + std::to_wstring(GetCurrentProcessId()));
  { std::ofstream(blocker) << "not a folder"; }
  struct Case {
    const char* name;
    HRESULT returned;
    HRESULT completed;
    bool withEnvironment;
    bool blockedFolder;
    const wchar_t* says;   // in the dialog
    const char* linePart;  // on standard error
  };
  for (const Case& c : {
           Case{"a runtime mid-update", S_OK, HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED), false,
                false, L"is installed but could not be used",
                "Failed to setup app: cannot create the web-view environment: "},
           Case{"a data folder that cannot be made", S_OK, S_OK, true, true,
                L"Could not use the folder where the browsing data is kept", "trellis-blocker-"},
           Case{"success without an environment", S_OK, S_OK, false, false,
                L"is installed but could not be used",
                "the runtime reported success but gave no environment"},
           Case{"an entry point that answers S_FALSE", S_FALSE, S_OK, true, false,
                L"is installed but could not be used", "the runtime answered 0x00000001, not S_OK"},
       }) {
    SCOPED_TRACE(c.name);
    runtime->answerNextEnvironment(c.returned, c.completed, c.withEnvironment);
    App app = product(stand_in::testFolder() / L"no-loader", nullptr, [&](AppContext& context) {
      if (c.blockedFolder) context.settings.windows.at(0).dataDirectory = blocker / L"data";
    });
    const FailedStart run = runFailing(app);
    EXPECT_EQ(run.status, 101);
    EXPECT_NE(run.line.find(c.linePart), std::string::npos) << run.line;
    EXPECT_TRUE(run.dialog);
    EXPECT_TRUE(contains(run.text, c.says)) << narrow(run.text);
  }
  std::filesystem::remove(blocker);
}

// Runs every message posted to this thread so far, as the loop would, and returns once they have
// all run (what they post in turn may still wait).
void runPostedSoFar() {
  constexpr UINT kMarker = WM_APP + 0x2a7;
  PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kMarker) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The loop was told to end meanwhile: it still must be.
  PostQuitMessage(0);
}

// How many pixels of the window's client area show the window-text colour now, as painted.
int inkIn(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(window);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(copy, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  const DWORD wanted = (GetRValue(ink) << 16) | (GetGValue(ink) << 8) | GetBValue(ink);
  int found = 0;
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (int i = 0; bits && i < width * height; ++i) found += (pixels[i] & 0xFFFFFF) == wanted;
  SelectObject(copy, old);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(window, screen);
  return found;
}

constexpr wchar_t kReportsPage[] = L"https://vireon.io/dashboard/reports";

// A browser process that fails while the view shows the dashboard's reports, and how it fails.
struct BrowserFailure {
  const char* name;
  std::function<void(Probe&, int view)> fail;
  // Environments made after the failure until a view stands again.
  int environments;
};

class Win32RecoveryTest : public Win32BackendTest {
 protected:
  void expectRecovery(const BrowserFailure& failure);
};

// Runs the program until its view shows the reports, fails its browser process as `failure`
// says, and waits for a view in the same window again: it opens the reports and its page's
// bridge calls are answered. No environment was made on the folder the failed process held, nor
// inside a runtime handler, and nothing more was asked of the dead view.
void Win32RecoveryTest::expectRecovery(const BrowserFailure& failure) {
  SCOPED_TRACE(failure.name);
  recordStandIn();
  App app = product();
  const std::string key(app.invocationKey());
  constexpr wchar_t kLocalPage[] = L"http://trellis.localhost/index.html";
  HWND window = nullptr;
  int failed = -1;
  // What the stand-in had counted before the failure.
  int environmentsBefore = 0;
  int onHeldFolderBefore = 0;
  int insideHandlersBefore = 0;
  bool recovered = false;

  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    const int last = runtime->views() - 1;
    if (failed < 0) {
      if (std::wstring(runtime->source(last)) != kDashboard) return false;
      window = runtime->parentWindow(last);
      runtime->completeNavigation(last, kReportsPage, true, wv::kWebErrorUnknown, 200);
      failed = last;
      environmentsBefore = runtime->environmentsCreated();
      onHeldFolderBefore = runtime->environmentsOnAHeldFolder();
      insideHandlersBefore = runtime->environmentsInsideHandlers();
      failure.fail(*runtime, failed);
      EXPECT_TRUE(IsWindow(window));
      return false;
    }
    if (last == failed || !contains(runtime->log(last), L"Navigate ")) return false;
    const std::wstring log = runtime->log(last);
    EXPECT_EQ(runtime->parentWindow(last), window);
    EXPECT_EQ(linesOf(log, L"Navigate "), 1u);
    EXPECT_EQ(lineOf(log, L"Navigate "),
              lineOf(log, L"Navigate https://vireon.io/dashboard/reports"))
        << narrow(log);
    runtime->showDocument(last, kLocalPage);
    const nlohmann::json greet{
        {"key", key}, {"cmd", "greet"}, {"payload", {{"name", "Ana"}}}, {"id", 7}};
    runtime->postFromPage(last, kLocalPage, widen(greet.dump()).c_str());
    EXPECT_TRUE(replyTo(*runtime, last, 7).contains("ok")) << narrow(runtime->log(last));
    EXPECT_EQ(runtime->environmentsCreated() - environmentsBefore, failure.environments)
        << narrow(runtime->environmentLog());
    EXPECT_EQ(runtime->environmentsOnAHeldFolder(), onHeldFolderBefore)
        << narrow(runtime->environmentLog());
    EXPECT_EQ(runtime->environmentsInsideHandlers(), insideHandlersBefore)
        << narrow(runtime->environmentLog());
    EXPECT_EQ(callsOnTheDead(*runtime, failed), 0u) << narrow(runtime->log(failed));
    recovered = true;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(recovered);
}

TEST_F(Win32RecoveryTest, AFailedBrowserIsReplacedOnlyOnceItsProcessExitedInEitherOrder) {
  for (const BrowserFailure& failure : {
           BrowserFailure{"the views are told first, the exit is held back",
                          [](Probe&runtime, int view) {
                            runtime.holdBrowserExits(true);
                            runtime.failBrowser(view, false);
                            const int environments = runtime.environmentsCreated();
                            runPostedSoFar();
                            // Everything the failure led to has run: still no new environment.
                            EXPECT_EQ(runtime.environmentsCreated(), environments)
                                << narrow(runtime.environmentLog());
                            // Meanwhile the window says what happened instead of going blank.
                            EXPECT_GT(inkIn(runtime.parentWindow(view)), 0);
                            runtime.holdBrowserExits(false);
                          },
                          1},
           BrowserFailure{"the views are told first, the exit follows from the loop",
                          [](Probe&runtime, int view) { runtime.failBrowser(view, false); }, 1},
           BrowserFailure{"the exit comes first",
                          [](Probe&runtime, int view) { runtime.failBrowser(view, true); }, 1},
       }) {
    expectRecovery(failure);
  }
}

// Without the exit event the view is made again on its failure alone, from the loop.
TEST_F(Win32RecoveryTest, AnOlderRuntimeWithoutTheExitEventStillGetsANewView) {
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  Probe* standIn = stand_in::probeOf(module);
  standIn->offerEnvironment5(false);
  expectRecovery({"an environment without version 5",
                  [](Probe& runtime, int view) { runtime.failBrowser(view, true); }, 1});
  standIn->offerEnvironment5(true);
}

TEST_F(Win32RecoveryTest, ACreationThatFailsWhileTheViewIsReplacedIsTriedAgain) {
  for (const BrowserFailure& failure : {
           BrowserFailure{"the controller fails once",
                          [](Probe&runtime, int view) {
                            runtime.failNextController(E_ABORT);
                            runtime.failBrowser(view, false);
                          },
                          2},
           BrowserFailure{"the environment fails once",
                          [](Probe&runtime, int view) {
                            runtime.failNextEnvironment(E_FAIL);
                            runtime.failBrowser(view, true);
                          },
                          2},
       }) {
    expectRecovery(failure);
  }
}

// The runtime's documentation names one failure not to try again after: the program ends as a
// failed start does, saying what it was doing.
TEST_F(Win32BackendTest, AControllerRefusedForItsStateIsNotTriedAgain) {
  recordStandIn();
  // Kept loaded, so that what the stand-in counted can be read once the program has ended.
  ASSERT_NE(LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str()), nullptr);
  App app = product();
  DialogWatch watch;
  testing::internal::CaptureStderr();
  int environmentsAfter = 0;
  bool failed = false;
  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    const int last = runtime->views() - 1;
    if (std::wstring(runtime->source(last)) != kDashboard) return false;
    // One environment for the one attempt at a new view.
    environmentsAfter = runtime->environmentsCreated() + 1;
    runtime->failNextController(HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    runtime->failBrowser(last, true);
    failed = true;
    return true;
  });
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(failed);
  EXPECT_EQ(status, 101);
  EXPECT_EQ(line.rfind("cannot restart the web view after its browser process ended: cannot "
                       "create the web view: ",
                       0),
            0u)
      << line;
  EXPECT_TRUE(watch.seen());
  ASSERT_NE(probe(), nullptr);
  EXPECT_EQ(probe()->environmentsCreated(), environmentsAfter) << narrow(probe()->environmentLog());
}

// The window has the focus once it shows, long before the runtime has made the view; the view
// gets it as soon as it exists, so keys reach the page without a click first.
TEST_F(Win32BackendTest, KeysGoToTheViewFromTheStart) {
  recordStandIn();
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  Probe* runtime = stand_in::probeOf(module);
  runtime->holdControllers(true);
  App app = product();
  int view = -1;
  const int status = runDriven(app, [&] {
    if (runtime->views() == 0) return false;
    view = runtime->views() - 1;
    HWND window = runtime->parentWindow(view);
    if (GetFocus() == window) runtime->holdControllers(false);
    if (!contains(runtime->log(view), L"Navigate ")) return false;
    EXPECT_TRUE(contains(runtime->log(view), L"MoveFocus\n")) << narrow(runtime->log(view));
    EXPECT_EQ(GetFocus(), runtime->viewWindow(view));
    PostMessageW(runtime->parentWindow(view), WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
}

// Where the runtime has version 22 of the view, the local origin's filters name every source, so
// what service workers, shared workers and frames of other origins ask of it is answered here
// too; an older runtime has only the call that covers documents.
TEST_F(Win32BackendTest, LocalOriginFiltersCoverWorkersWhereTheRuntimeCan) {
  recordStandIn();
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  Probe* runtime = stand_in::probeOf(module);
  for (const bool newest : {true, false}) {
    SCOPED_TRACE(newest ? "version 22" : "an older runtime");
    runtime->offerNewestViews(newest);
    App app = product();
    const int status = runDriven(app, [&] {
      if (runtime->views() == 0) return false;
      const int view = runtime->views() - 1;
      const std::wstring log = runtime->log(view);
      if (!contains(log, L"Navigate ")) return false;
      for (const wchar_t* origin :
           {L"http://trellis.localhost/*", L"https://trellis.localhost/*"}) {
        const std::wstring withKinds = L"AddWebResourceRequestedFilterWithRequestSourceKinds " +
                                       std::wstring(origin) + L" 0 4294967295\n";
        const std::wstring older =
            L"AddWebResourceRequestedFilter " + std::wstring(origin) + L" 0\n";
        EXPECT_EQ(contains(log, withKinds), newest) << narrow(log);
        EXPECT_EQ(contains(log, older), !newest) << narrow(log);
      }
      for (const auto source : {wv::kRequestSourceDocument, wv::kRequestSourceServiceWorker,
                                wv::kRequestSourceSharedWorker}) {
        SCOPED_TRACE(static_cast<int>(source));
        ComPtr<wv::ICoreWebView2WebResourceResponse> response;
        const wchar_t* headers = nullptr;
        const HRESULT answered = runtime->requestResourceFrom(
            view, L"http://trellis.localhost/main.js", source, response.put(), &headers);
        const bool covered = newest || source == wv::kRequestSourceDocument;
        EXPECT_EQ(answered, covered ? S_OK : S_FALSE);
        EXPECT_EQ(static_cast<bool>(response), covered);
      }
      PostMessageW(runtime->parentWindow(view), WM_CLOSE, 0, 0);
      return true;
    });
    EXPECT_EQ(status, 0);
  }
  runtime->offerNewestViews(true);
}

// An opener that notes, for each call, whether one of the runtime's handlers was still running.
class HandlerWatchingOpener final : public SystemOpener {
 public:
  explicit HandlerWatchingOpener(std::vector<std::string>& calls) : calls_(calls) {}
  Expected<void> openUrl(std::string_view url, std::optional<std::string_view>) override {
    return note(url);
  }
  Expected<void> openPath(std::string_view path, std::optional<std::string_view>) override {
    return note(path);
  }
  Expected<void> revealItems(const std::filesystem::path& folder,
                             std::span<const std::filesystem::path>) override {
    return note(narrow(folder.native()));
  }

 private:
  Expected<void> note(std::string_view target) {
    HMODULE module = GetModuleHandleW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
    const int running = module ? stand_in::probeOf(module)->handlersRunning() : -1;
    calls_.push_back(std::string(target) + " with " + std::to_string(running) +
                     " handlers running");
    return {};
  }
  std::vector<std::string>& calls_;
};

// Opening a program from inside a runtime handler runs a message loop the runtime does not allow
// there: the opener is reached once the handler has returned, for a link meant for a new window
// and for the page's own call alike.
TEST_F(Win32BackendTest, OpenerRunsAfterTheRuntimesHandlerReturned) {
  recordStandIn();
  std::vector<std::string> calls;
  App app = product(stand_in::testFolder() / L"no-loader",
                    std::make_unique<HandlerWatchingOpener>(calls));
  const std::wstring key = widen(app.invocationKey());
  const int status = runDriven(app, [&] {
    Probe* runtime = probe();
    if (!runtime || runtime->views() == 0) return false;
    const int view = runtime->views() - 1;
    if (!contains(runtime->log(view), L"Navigate ")) return false;
    constexpr wchar_t kLocalPage[] = L"http://trellis.localhost/index.html";
    runtime->showDocument(view, kLocalPage);
    EXPECT_TRUE(runtime->requestNewWindow(view, L"https://example.com/link", true));
    const nlohmann::json open{{"key", narrow(key)},
                              {"cmd", "plugin:opener|open_url"},
                              {"payload", {{"url", "https://example.com/called"}}},
                              {"id", 1}};
    runtime->postFromPage(view, kLocalPage, widen(open.dump()).c_str());
    EXPECT_TRUE(replyTo(*runtime, view, 1).contains("ok")) << narrow(runtime->log(view));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"https://example.com/link with 0 handlers running",
                                        "https://example.com/called with 0 handlers running"}));
    PostMessageW(runtime->parentWindow(view), WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace trellis::win32
