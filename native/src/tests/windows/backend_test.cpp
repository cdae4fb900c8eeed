// The program as runApplication assembles it (real context, opener, command table), on the
// Windows backend, with the stand-in runtime recorded where an installer records a runtime. The
// stand-in records what the backend asks of the runtime and raises the runtime's events: a local
// request, page messages from local and remote documents, a new-window request.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "run_application.hpp"
#include "stand_in/stand_in_paths.hpp"
#include "trellis/live/failure_page.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/opener.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/win32/text.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"
#include "win32_backend.hpp"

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

// The reply the backend posted for call `id`, parsed; null when there is none.
nlohmann::json postedReply(const std::wstring& log, int id) {
  constexpr std::wstring_view prefix = L"PostWebMessageAsJson ";
  nlohmann::json found;
  for (std::size_t at = log.find(prefix); at != std::wstring::npos; at = log.find(prefix, at + 1)) {
    const std::size_t start = at + prefix.size();
    const std::string text = narrow(log.substr(start, log.find(L'\n', start) - start));
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_object() && message.value("id", -1) == id) found = std::move(message);
  }
  return found;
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

// The stand-in writes each script on one line.
std::wstring oneLine(std::string_view script) {
  std::wstring line = widen(script);
  for (wchar_t& c : line) {
    if (c == L'\n' || c == L'\r') c = L' ';
  }
  return line;
}

// The view got one document-start script, and in it this run's key as a string literal and the
// core page script whole.
void expectOnePageScript(const std::wstring& log, const std::wstring& key) {
  EXPECT_EQ(linesOf(log, L"AddScript "), 1u);
  const std::wstring script = lineText(log, L"AddScript ");
  EXPECT_TRUE(contains(script, L"\"" + key + L"\"")) << narrow(script.substr(0, 200));
  EXPECT_TRUE(contains(script, oneLine(kCorePageScript)));
}

// Every event the view was given to deliver, in order: the JSON argument of each script it ran
// with the core's delivery function.
std::vector<nlohmann::json> deliveredEvents(const std::wstring& log) {
  const std::wstring deliver = L"ExecuteScript " + oneLine(eventDeliveryScript(nullptr));
  // The script ends with the event and ");".
  const std::wstring head = deliver.substr(0, deliver.size() - std::wstring_view(L"null);").size());
  std::vector<nlohmann::json> events;
  for (std::size_t line = lineOf(log, head); line != std::wstring::npos;
       line = lineOf(log, head, line + 1)) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i) at = log.find(L'\n', at) + 1;
    const std::size_t end = log.find(L'\n', at);
    std::wstring text = log.substr(at + head.size(), end - at - head.size());
    text.resize(text.size() - 2);  // ");"
    events.push_back(nlohmann::json::parse(narrow(text)));
  }
  return events;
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

// Runs `app` until its loop ends. Every 20 ms `tick` runs on the loop's thread until it returns
// true; a run that takes longer than 20 s fails and ends the loop.
int runDriven(App& app, std::function<bool()> tick) {
  static std::function<bool()>* current = nullptr;
  static ULONGLONG deadline = 0;
  current = &tick;
  deadline = GetTickCount64() + 20000;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!current) return;
    if (GetTickCount64() > deadline) {
      ADD_FAILURE() << "the backend did not get there within 20 s";
      current = nullptr;
      KillTimer(nullptr, id);
      PostQuitMessage(0);
      return;
    }
    if ((*current)()) {
      current = nullptr;
      KillTimer(nullptr, id);
    }
  });
  const int status = app.exec();
  KillTimer(nullptr, timer);
  current = nullptr;
  return status;
}

class Win32BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    versionKey_.set(L"pv", kRuntimeVersion);
    versionLocation_ = versionKey_.location();
    folderLocation_ = folderKey_.location();
  }

  // The program on the Windows backend, runtime found through the test's keys; `adjust` changes
  // its context first.
  App product(const std::function<void(AppContext&)>& adjust = {}) {
    auto opener = std::make_unique<RecordingOpener>();
    opener_ = opener.get();
    auto backend = std::make_unique<Win32Backend>(
        RuntimeSearch{
            {&versionLocation_, 1}, {&folderLocation_, 1}, stand_in::testFolder() / L"no-loader"},
        std::move(opener));
    backend_ = backend.get();
    auto context = vireon::buildAppContext(vireon::embeddedAssets());
    EXPECT_TRUE(context);
    if (adjust) adjust(*context);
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
    EXPECT_TRUE(contains(log, L"AddWebResourceRequestedFilter http://trellis.localhost/* 0\n"));
    EXPECT_TRUE(contains(log, L"AddWebResourceRequestedFilter https://trellis.localhost/* 0\n"));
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
    const std::wstring log = runtime.log(view);
    EXPECT_EQ(postedReply(log, 1),
              (nlohmann::json{{"id", 1}, {"ok", "Hello, Ana! You've been greeted from C++!"}}))
        << narrow(log);
    EXPECT_EQ(postedReply(log, 2),
              (nlohmann::json{{"id", 2}, {"err", "Command greet not allowed by ACL"}}));
    EXPECT_EQ(postedReply(log, 3), nullptr);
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
      return postedReply(runtime.log(view), id);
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
      const nlohmann::json reply = postedReply(runtime.log(view), id);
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
    EXPECT_EQ(opener_->opened(),
              (std::vector<RecordingOpener::Opened>{
                  {RecordingOpener::Opened::Kind::Url, "https://example.com/from-blank", {}, {}}}));
  });
}

// The runtime reaches no profile of its that stays in memory: a window that asks to keep nothing
// on disk is refused rather than given one that does.
TEST_F(Win32BackendTest, AnIncognitoWindowIsRefusedWithTheFatalLine) {
  recordStandIn();
  App app = product([](AppContext& context) { context.settings.windows.at(0).incognito = true; });
  testing::internal::CaptureStderr();
  const int status = app.exec();
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_EQ(line.rfind("Failed to setup app: an incognito window is not available on Windows", 0),
            0u)
      << line;
  EXPECT_TRUE(backend_->windowLabels().empty());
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
          ASSERT_TRUE(postedReply(runtime->log(last), 1).contains("ok"));
          // The page moves on, but the service does not answer: our page stands in for it.
          runtime->completeNavigation(last, kReports, false, wv::kWebErrorCannotConnect, 0);
          ASSERT_EQ(failureShown(*runtime, last), "unreachable");

          SCOPED_TRACE("the browser process ends: a new environment at once, the window stays");
          runtime->failProcess(last, wv::kBrowserProcessExited, wv::kProcessFailedUnexpected);
          EXPECT_EQ(runtime->environmentsCreated(), 2);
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
          EXPECT_TRUE(
              contains(log, L"AddWebResourceRequestedFilter http://trellis.localhost/* 0\n"));
          EXPECT_TRUE(
              contains(log, L"AddWebResourceRequestedFilter https://trellis.localhost/* 0\n"));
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
          EXPECT_TRUE(postedReply(runtime->log(1), 2).contains("ok")) << narrow(runtime->log(1));
          const nlohmann::json emit{{"key", narrow(key)},
                                    {"cmd", "plugin:event|emit"},
                                    {"payload", {{"event", "ping"}}},
                                    {"id", 3}};
          runtime->postFromPage(1, kLocalPage, widen(emit.dump()).c_str());
          ASSERT_TRUE(postedReply(runtime->log(1), 3).contains("ok"));
          EXPECT_FALSE(contains(runtime->log(1), L"\"handler\":4343")) << narrow(runtime->log(1));
          // Permission requests reach the table from the new view too.
          bool saved = true;
          EXPECT_EQ(runtime->requestPermission(1, kDashboard, wv::kPermissionNotifications, &saved),
                    wv::kPermissionStateAllow);
          EXPECT_EQ(callsOnTheDead(*runtime, 0), 0u) << narrow(runtime->log(0));

          SCOPED_TRACE("the browser ends again within the minute: our page, not a loop");
          runtime->completeNavigation(1, kSettings, true, wv::kWebErrorUnknown, 200);
          runtime->failProcess(1, wv::kBrowserProcessExited, wv::kProcessFailedUnexpected);
          EXPECT_EQ(runtime->environmentsCreated(), 3);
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

TEST_F(Win32BackendTest, RuntimeRecordedButItsFilesMissingEndsWithTheFatalLine) {
  // A version is recorded, the folder is not, and no loader lies beside the program.
  App app = product();
  testing::internal::CaptureStderr();
  const int status = app.exec();
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_EQ(line.rfind("Failed to setup app: cannot start the web-view runtime: no runtime folder "
                       "is recorded; ",
                       0),
            0u)
      << line;
  EXPECT_TRUE(backend_->windowLabels().empty());
}

TEST_F(Win32BackendTest, RuntimeFailingToCreateTheEnvironmentEndsWithTheFatalLine) {
  recordStandIn();
  HMODULE module = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  stand_in::probeOf(module)->failNextEnvironment(E_ACCESSDENIED);
  App app = product();
  testing::internal::CaptureStderr();
  const int status = app.exec();
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_EQ(line.rfind("Failed to setup app: cannot create the web-view environment: ", 0), 0u)
      << line;
}

}  // namespace
}  // namespace trellis::win32
