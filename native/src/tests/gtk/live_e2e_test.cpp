// End-to-end: what the window does when the dashboard cannot be shown, when its web process
// dies, with downloads and with permission requests. The test's loopback server plays the
// dashboard; a stand-in notification service on the test's session bus plays the desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "notification_server.hpp"
#include "product_session.hpp"
#include "trellis/live/download_names.hpp"

namespace trellis::gtk::test {
namespace {

using nlohmann::json;
using vireon::test::productContext;
using vireon::test::runProductSession;

const std::string kDashboardHtml =
    "<!doctype html><html><head><title>dashboard</title></head><body><p id=d>dashboard</p>"
    "</body></html>";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string viewUri() {
  const char* uri = webkit_web_view_get_uri(findWebView("main"));
  return uri ? uri : "";
}

// Lets the loop run for `time` whatever happens.
void pause(Session& session, std::chrono::milliseconds time) {
  session.waitUntil([] { return false; }, time);
}

// The failure page's kind ("offline", "unreachable", "not-secure", "crashed"), or "" for any
// other page (or none that answers).
std::string failureShown(Session& session) {
  auto kind = session.run("main", "return document.documentElement.dataset.failure || '';", 2s);
  return kind && kind->is_string() ? kind->get<std::string>() : "";
}

bool waitForFailure(Session& session, std::string_view kind,
                    std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (failureShown(session) == kind) return true;
    pause(session, 100ms);
  }
  return false;
}

// Clicks Retry on our page, marking the document first so that a new one can be told apart.
bool clickRetry(Session& session) {
  return session
      .run("main", "window.beforeRetry = true; document.getElementById('retry').click(); return 1;")
      .hasValue();
}

bool waitForNewFailurePage(Session& session, std::string_view kind) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto fresh = session.run("main", "return window.beforeRetry === undefined;", 2s);
    if (fresh && *fresh == true && failureShown(session) == kind) return true;
    pause(session, 100ms);
  }
  return false;
}

bool waitForTitle(Session& session, std::string_view title,
                  std::chrono::milliseconds timeout = 15s) {
  return session.waitUntil(
      [&] {
        WebKitWebView* view = findWebView("main");
        const char* shown = view ? webkit_web_view_get_title(view) : nullptr;
        return shown && title == shown;
      },
      timeout);
}

// When TRELLIS_SCREENSHOT_DIR is set, the whole virtual screen as a PNG there.
void screenshot(Session& session, const std::string& name) {
  const char* folder = std::getenv("TRELLIS_SCREENSHOT_DIR");
  if (!folder) return;
  pause(session, 500ms);  // let the page paint
  const std::string file = (std::filesystem::path(folder) / (name + ".png")).string();
  const char* argv[] = {"import", "-window", "root", file.c_str(), nullptr};
  gint status = 0;
  g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
               nullptr, nullptr, &status, nullptr);
}

// What our page says and shows, read from the page itself; `icon` is the width of the icon as
// the engine decoded it (0: not shown).
json pageFacts(Session& session) {
  auto facts = session.run("main", R"(
    const icon = document.querySelector('img.icon');
    const iconWidth = await (icon ? icon.decode().then(() => icon.naturalWidth, () => 0) : 0);
    return {
      icon: iconWidth,
      lang: document.documentElement.lang,
      sentence: document.querySelector('h1').textContent,
      retry: document.getElementById('retry').textContent,
      reason: document.querySelector('.reason').textContent,
      controls: document.querySelectorAll('a, button, input, form, iframe').length,
      history: history.length,
    };)");
  return facts ? *facts : json();
}

// Calls every key through the page API if the page has one; {key: "pending" | answer}.
json callsFromThePage(Session& session, const std::vector<std::string>& keys) {
  auto answers = session.run("main", "const keys = " + json(keys).dump() + R"(;
    const t = window.__TRELLIS__;
    if (!t || !t.core) return 'no bridge';
    const out = {};
    await Promise.all(keys.map((k) => Promise.race([
      t.core.invoke(k, {}).then((v) => { out[k] = { ok: v === undefined ? null : v }; },
                                (e) => { out[k] = { err: String(e) }; }),
      new Promise((r) => setTimeout(r, 1500)).then(() => { if (!(k in out)) out[k] = 'pending'; }),
    ])));
    return out;)",
                             20s);
  return answers ? *answers : json(answers.error().message);
}

std::vector<std::string> commandKeys(const AppContext& context) {
  std::vector<std::string> keys{"greet"};
  for (const auto& [key, grants] : context.accessPolicy.allowedCommands()) keys.push_back(key);
  return keys;
}

TEST(LiveEndToEnd, DashboardDownAtStartShowsOurPageAndComesBackByItselfWithoutHistory) {
  TempFolder data;
  LoopbackServer server;
  server.page("/dashboard", kDashboardHtml);
  server.stop();
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());
  const std::vector<std::string> keys = commandKeys(context);
  const LiveTexts& texts = *context.liveTexts;
  const std::uint32_t iconWidth = context.defaultWindowIcon.width;
  const bool networkUp = g_network_monitor_get_network_available(g_network_monitor_get_default());
  const std::string expectedKind = networkUp ? "unreachable" : "offline";

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(waitForFailure(session, expectedKind));
    screenshot(session, "failure-" + expectedKind);
    json facts = pageFacts(session);
    EXPECT_EQ(facts["lang"], "ru");
    EXPECT_EQ(facts["icon"], iconWidth);
    EXPECT_EQ(facts["sentence"], networkUp ? texts.unreachable : texts.offline);
    EXPECT_EQ(facts["retry"], texts.retry);
    EXPECT_NE(facts["reason"], "");
    EXPECT_EQ(facts["history"], 1);
    // It stands in for the dashboard's address, which Retry loads again.
    EXPECT_EQ(viewUri(), server.url("/dashboard"));

    // Unanswered, or let go unanswered when the next automatic retry replaces the document.
    const json calls = callsFromThePage(session, keys);
    const json droppedWithTheDocument = {{"err", "invalid reply from the native side"}};
    if (calls.is_object()) {
      for (const std::string& key : keys) {
        EXPECT_TRUE(calls[key] == "pending" || calls[key] == droppedWithTheDocument)
            << key << ": " << calls[key];
      }
    } else {
      EXPECT_EQ(calls, "no bridge");
    }

    // Retry while the service is still down: our page again, for the same address.
    ASSERT_TRUE(clickRetry(session));
    EXPECT_TRUE(waitForNewFailurePage(session, expectedKind));
    EXPECT_EQ(viewUri(), server.url("/dashboard"));
    EXPECT_EQ(server.hits("/dashboard"), 0);

    // The service comes up: the next retry loads it in place. Three failures so far (start,
    // the first retry, the Retry click), so the wait is at most 8 s.
    server.resume();
    const auto up = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForTitle(session, "dashboard", 15s));
    EXPECT_LT(std::chrono::steady_clock::now() - up, 9s);
    EXPECT_EQ(viewUri(), server.url("/dashboard"));
    auto history = session.run("main", "return history.length;");
    ASSERT_TRUE(history) << history.error().message;
    EXPECT_EQ(*history, 1);
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(findWebView("main"));
    EXPECT_FALSE(webkit_back_forward_list_get_back_item(list));
  });
  EXPECT_EQ(status, 0);
}

TEST(LiveEndToEnd, RejectedCertificateShowsTheNotSecurePageAndNoWayPast) {
  TempFolder data;
  LoopbackServer server(LoopbackServer::Scheme::Https);
  server.page("/dashboard", kDashboardHtml);
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());
  const LiveTexts& texts = *context.liveTexts;

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(waitForFailure(session, "not-secure"));
    screenshot(session, "failure-not-secure");
    json facts = pageFacts(session);
    EXPECT_EQ(facts["sentence"], texts.notSecure);
    EXPECT_EQ(facts["retry"], texts.retry);
    EXPECT_NE(facts["reason"].get<std::string>().find("issuer not trusted"), std::string::npos)
        << facts["reason"];
    EXPECT_EQ(facts["controls"], 1);  // Retry, and nothing that could go on regardless

    // It does not try again by itself; Retry tries and is refused the same way.
    const int loads = session.finishedLoads("main");
    pause(session, 3s);
    EXPECT_EQ(session.finishedLoads("main"), loads);
    ASSERT_TRUE(clickRetry(session));
    EXPECT_TRUE(waitForNewFailurePage(session, "not-secure"));
    EXPECT_EQ(server.hits("/dashboard"), 0);
  });
  EXPECT_EQ(status, 0);
}

// The web processes this test process started (through the sandbox launcher), by pid.
std::vector<pid_t> webProcesses() {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(entry.path() / "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    names[pid] = stat.substr(open + 1, close - open - 1);
    parents[pid] = std::atoi(stat.c_str() + close + 4);  // ") S <ppid>"
  }
  std::vector<pid_t> found;
  for (const auto& [pid, name] : names) {
    if (!name.starts_with("WebKitWebProces")) continue;
    for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// Kills the view's web process with SIGKILL when it can be found among this process's
// descendants; a relaunched one can be out of reach (reparented by the sandbox launcher), and
// then the engine is asked to end it instead.
bool killWebProcess() {
  const std::vector<pid_t> pids = webProcesses();
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  if (pids.empty()) webkit_web_view_terminate_web_process(findWebView("main"));
  return !pids.empty();
}

// The engine brings back a page whose web process died by loading its history entry again, which
// may take the document from the HTTP cache (whether the cache holds it yet when the process dies
// is a race with the cache's writer), so the service need not see a request for it. A reload shows
// as a new document at the same address in the same, single history entry.
TEST(LiveEndToEnd, KilledWebProcessReloadsOnceThenOurPageUntilRetry) {
  TempFolder data;
  LoopbackServer server;
  server.page("/dashboard", kDashboardHtml);
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    ASSERT_TRUE(session.run("main", "window.before = 1; return 1;"));

    ASSERT_TRUE(killWebProcess());
    ASSERT_TRUE(session.waitUntil([&] {
      auto fresh = session.run(
          "main", "return document.title === 'dashboard' && window.before === undefined;", 2s);
      return fresh && *fresh == true;
    }));
    EXPECT_EQ(viewUri(), server.url("/dashboard"));
    auto history = session.run("main", "return history.length;");
    ASSERT_TRUE(history) << history.error().message;
    EXPECT_EQ(*history, 1);
    const int requests = server.hits("/dashboard");

    // A second death soon after: no reload loop, our page instead.
    killWebProcess();
    ASSERT_TRUE(waitForFailure(session, "crashed"));
    EXPECT_EQ(server.hits("/dashboard"), requests);
    EXPECT_EQ(viewUri(), server.url("/dashboard"));

    // Retry is an ordinary load, which asks the service.
    ASSERT_TRUE(clickRetry(session));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    EXPECT_EQ(server.hits("/dashboard"), requests + 1);
  });
  EXPECT_EQ(status, 0);
}

// The user's Downloads folder for this test: where XDG's user-dirs file says it is.
class DownloadsFolder {
 public:
  DownloadsFolder() : folder_(config_.path() / "Downloads") {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) saved_ = old;
    std::ofstream(config_.path() / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << folder_.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  ~DownloadsFolder() {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  const std::filesystem::path& path() const { return folder_; }
  // Every entry under the config folder, Downloads included, relative to it.
  std::set<std::string> everything() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config_.path())) {
      out.insert(std::filesystem::relative(entry.path(), config_.path()).string());
    }
    return out;
  }

 private:
  TempFolder config_;
  std::filesystem::path folder_;
  std::optional<std::string> saved_;
};

LoopbackServer::Response attachment(std::string name, std::string body) {
  LoopbackServer::Response response;
  response.contentType = "application/octet-stream";
  response.body = std::move(body);
  response.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""}};
  return response;
}

TEST(LiveEndToEnd, DownloadsLandInTheDownloadsFolderUnderUniqueSafeNames) {
  TempFolder data;
  DownloadsFolder downloads;
  NotificationServer notifications;
  LoopbackServer server;
  server.page("/dashboard", kDashboardHtml);
  server.respond("/report", attachment("report.csv", "a,b\n1,2\n"));
  server.respond("/hostile", attachment("../../escape.txt", "hostile"));
  std::string big(8 << 20, 'x');
  server.respondHeld("/slow", attachment("slow.bin", big));
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());
  const LiveTexts& texts = *context.liveTexts;

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(session.waitUntil([&] { return notifications.ready(); }));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    const auto fetch = [&](const std::string& path) {
      return session.run("main", "location.href = " + json(path).dump() + "; return 1;");
    };
    const auto saved = [&](const std::string& name) {
      return session.waitUntil([&] { return std::filesystem::exists(downloads.path() / name); });
    };

    ASSERT_TRUE(fetch("/report"));
    ASSERT_TRUE(saved("report.csv"));
    ASSERT_TRUE(fetch("/report"));
    ASSERT_TRUE(saved("report (1).csv"));
    EXPECT_EQ(readFile(downloads.path() / "report.csv"), "a,b\n1,2\n");
    EXPECT_EQ(readFile(downloads.path() / "report (1).csv"), "a,b\n1,2\n");

    ASSERT_TRUE(session.run("main", R"(
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([new Uint8Array([0, 1, 2, 255, 10])]));
      a.download = 'blob.bin';
      document.body.append(a);
      a.click();
      return 1;)"));
    ASSERT_TRUE(saved("blob.bin"));
    EXPECT_EQ(readFile(downloads.path() / "blob.bin"), std::string("\0\1\2\xff\n", 5));

    ASSERT_TRUE(fetch("/hostile"));
    ASSERT_TRUE(saved(sanitiseDownloadName("../../escape.txt")));

    // The page itself stayed where it was throughout.
    EXPECT_EQ(viewUri(), server.url("/dashboard"));

    // Each finished download was announced by name, with a way to show it.
    ASSERT_TRUE(session.waitUntil([&] { return notifications.shown().size() >= 4; }));
    std::set<std::string> announced;
    for (const auto& shown : notifications.shown()) {
      EXPECT_EQ(shown.summary, texts.downloadFinished);
      EXPECT_EQ(shown.appName, "Vireon");
      announced.insert(shown.body);
    }
    EXPECT_EQ(announced, (std::set<std::string>{"report.csv", "report (1).csv", "blob.bin",
                                                sanitiseDownloadName("../../escape.txt")}));
    const auto& first = notifications.shown().front();
    ASSERT_GE(first.actions.size(), 4u);
    EXPECT_EQ(first.actions[3], texts.showInFolder);
    notifications.invoke(first.id, first.actions[2]);
    ASSERT_TRUE(session.waitUntil([&] { return !session.opener().opened().empty(); }));
    const auto& revealed = session.opener().opened().front();
    EXPECT_EQ(revealed.kind, RecordingOpener::Opened::Kind::Reveal);
    EXPECT_EQ(revealed.target, downloads.path().string());
    EXPECT_EQ(revealed.items, (std::vector<std::string>{(downloads.path() / first.body).string()}));

    // A download cancelled half-way leaves nothing behind.
    WebKitWebContext* webContext = webkit_web_view_get_context(findWebView("main"));
    WebKitDownload* started = nullptr;
    const gulong handler =
        g_signal_connect(webContext, "download-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer out) {
                           *static_cast<WebKitDownload**>(out) = download;
                         }),
                         &started);
    ASSERT_TRUE(fetch("/slow"));
    ASSERT_TRUE(saved(partialName("slow.bin")));
    ASSERT_NE(started, nullptr);
    webkit_download_cancel(started);
    g_signal_handler_disconnect(webContext, handler);
    EXPECT_TRUE(session.waitUntil(
        [&] { return !std::filesystem::exists(downloads.path() / partialName("slow.bin")); }));

    // Nothing anywhere but the saved files: no partial file, nothing outside the folder.
    EXPECT_EQ(downloads.everything(),
              (std::set<std::string>{"user-dirs.dirs", "Downloads", "Downloads/report.csv",
                                     "Downloads/report (1).csv", "Downloads/blob.bin",
                                     "Downloads/" + sanitiseDownloadName("../../escape.txt")}));
  });
  EXPECT_EQ(status, 0);
}

TEST(LiveEndToEnd, OnlyTheDashboardMayNotifyAndNothingElseIsGranted) {
  TempFolder data;
  NotificationServer notifications;
  LoopbackServer server;
  LoopbackServer other;
  const std::string probe = R"(<!doctype html><title>dashboard</title><script>
    window.ask = async () => {
      const permission = await Notification.requestPermission();
      if (permission === 'granted') {
        const n = new Notification('Alert', { body: 'disk almost full' });
        n.onclick = () => { window.clicked = (window.clicked || 0) + 1; };
      }
      let camera;
      try {
        await navigator.mediaDevices.getUserMedia({ video: true });
        camera = 'granted';
      } catch (e) { camera = e.name; }
      return { permission, camera };
    };
  </script>)";
  server.page("/dashboard", probe);
  other.page("/elsewhere", probe);
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(session.waitUntil([&] { return notifications.ready(); }));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    // A camera that exists, so that the request reaches the permission table instead of
    // failing for want of a device.
    WebKitSettings* settings = webkit_web_view_get_settings(findWebView("main"));
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    auto asked = session.run("main", "return await window.ask();");
    ASSERT_TRUE(asked) << asked.error().message;
    EXPECT_EQ((*asked)["permission"], "granted");
    EXPECT_EQ((*asked)["camera"], "NotAllowedError");
    ASSERT_TRUE(session.waitUntil([&] { return notifications.shown().size() == 1; }));
    const auto shown = notifications.shown().front();
    EXPECT_EQ(shown.summary, "Alert");
    EXPECT_EQ(shown.body, "disk almost full");

    // A click that does not come from the notification service is nobody's click.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", shown.id, "default"), nullptr);
    g_object_unref(bus);
    pause(session, 500ms);
    auto clicked = session.run("main", "return window.clicked || 0;");
    ASSERT_TRUE(clicked);
    EXPECT_EQ(*clicked, 0);
    notifications.invoke(shown.id, "default");
    EXPECT_TRUE(session.waitUntil([&] {
      auto now = session.run("main", "return window.clicked || 0;");
      return now && *now == 1;
    }));

    // Another origin in the same window gets nothing.
    ASSERT_TRUE(session.navigate("main", other.url("/elsewhere")));
    auto elsewhere = session.run("main", "return await window.ask();");
    ASSERT_TRUE(elsewhere) << elsewhere.error().message;
    EXPECT_EQ((*elsewhere)["permission"], "denied");
    EXPECT_EQ((*elsewhere)["camera"], "NotAllowedError");
    pause(session, 300ms);
    EXPECT_EQ(notifications.shown().size(), 1u);
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace trellis::gtk::test
