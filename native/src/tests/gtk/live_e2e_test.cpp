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
// the engine decoded it (0: not shown), `iconShown` the CSS pixels it takes.
json pageFacts(Session& session) {
  auto facts = session.run("main", R"(
    const icon = document.querySelector('img.icon');
    const iconWidth = await (icon ? icon.decode().then(() => icon.naturalWidth, () => 0) : 0);
    const back = document.getElementById('back');
    return {
      icon: iconWidth,
      iconShown: icon ? icon.getBoundingClientRect().width : 0,
      back: back ? back.textContent : null,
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
  // The large icon, drawn at half its pixels so that it is sharp on a screen of twice the density.
  const std::uint32_t iconWidth = 128;
  const bool networkUp = g_network_monitor_get_network_available(g_network_monitor_get_default());
  const std::string expectedKind = networkUp ? "unreachable" : "offline";

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(waitForFailure(session, expectedKind));
    screenshot(session, "failure-" + expectedKind);
    json facts = pageFacts(session);
    EXPECT_EQ(facts["lang"], "ru");
    EXPECT_EQ(facts["icon"], iconWidth);
    EXPECT_EQ(facts["iconShown"], 64);
    EXPECT_EQ(facts["back"], nullptr);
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

// Every address the main view committed a document at, in order, from now on.
class Commits {
 public:
  explicit Commits(Session&) : view_(findWebView("main")) {
    handler_ =
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                           if (event != WEBKIT_LOAD_COMMITTED) return;
                           const char* uri = webkit_web_view_get_uri(view);
                           static_cast<Commits*>(self)->uris_.push_back(uri ? uri : "");
                         }),
                         this);
  }
  ~Commits() { g_signal_handler_disconnect(view_, handler_); }
  Commits(const Commits&) = delete;
  Commits& operator=(const Commits&) = delete;
  const std::vector<std::string>& uris() const { return uris_; }

 private:
  WebKitWebView* view_;
  gulong handler_ = 0;
  std::vector<std::string> uris_;
};

TEST(LiveEndToEnd, TheDashboardCannotTakeTheWindowToTheLocalOrigin) {
  TempFolder data;
  LoopbackServer server;
  server.page("/dashboard", kDashboardHtml);
  server.page("/after", "<!doctype html><title>after</title>");
  // The service's own redirect there is refused as well.
  LoopbackServer::Response redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", "trellis://localhost/index.html"}};
  server.respond("/redirect", redirect);
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    Commits commits(session);
    // Refused, the dashboard stays and goes on to its next page; followed, its document (and the
    // timer in it) would be gone.
    ASSERT_TRUE(session.run("main", R"(
      location.href = 'trellis://localhost/index.html';
      setTimeout(() => { location.href = '/after'; }, 300);
      return 1;)"));
    ASSERT_TRUE(waitForTitle(session, "after"));
    EXPECT_EQ(commits.uris(), std::vector<std::string>{server.url("/after")});

    ASSERT_TRUE(session.run("main", R"(
      location.href = '/redirect';
      setTimeout(() => { location.href = '/dashboard'; }, 1000);
      return 1;)"));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    for (const std::string& uri : commits.uris()) EXPECT_FALSE(uri.starts_with("trellis:")) << uri;
  });
  EXPECT_EQ(status, 0);
}

TEST(LiveEndToEnd, AnotherSiteThatFailsIsNotRetriedAndOffersTheWayBack) {
  TempFolder data;
  LoopbackServer server;
  server.page("/dashboard", kDashboardHtml);
  LoopbackServer other;
  other.page("/login", "<!doctype html><title>other</title>");
  other.stop();
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());
  const LiveTexts& texts = *context.liveTexts;

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    const std::string url = other.url("/login");
    ASSERT_TRUE(session.run("main", "location.href = " + json(url).dump() + "; return 1;"));
    ASSERT_TRUE(waitForFailure(session, "unreachable"));
    json facts = pageFacts(session);
    EXPECT_EQ(facts["sentence"], texts.pageUnreachable);
    EXPECT_EQ(facts["back"], texts.back);
    EXPECT_EQ(viewUri(), url);

    // Past the first retry's time: nothing was tried again.
    const int loads = session.finishedLoads("main");
    pause(session, 3s);
    EXPECT_EQ(session.finishedLoads("main"), loads);

    // The way back replaces our page with the dashboard.
    ASSERT_TRUE(session.run("main", "document.getElementById('back').click(); return 1;"));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    EXPECT_EQ(viewUri(), server.url("/dashboard"));
    other.resume();
    EXPECT_EQ(other.hits("/login"), 0);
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
  // How many downloads of `name` are being written below the folder (each in a folder of its
  // own, where the engine may keep more than one file for it).
  int writingCount(std::string_view name) const {
    std::set<std::filesystem::path> folders;
    if (!std::filesystem::exists(folder_)) return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
      if (entry.path().parent_path() != folder_ &&
          entry.path().filename().string().starts_with(name)) {
        folders.insert(entry.path().parent_path());
      }
    }
    return static_cast<int>(folders.size());
  }
  bool writing(std::string_view name) const { return writingCount(name) > 0; }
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
  server.respond("/engine-name", attachment("report.csv.part.wkdownload", "announced first"));
  LoopbackServer::Response nul = attachment("", "nul");
  nul.headers = {{"Content-Disposition", "attachment; filename*=UTF-8''nul%00byte.txt"}};
  server.respond("/nul", nul);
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
    // The name of a saved file that contains `part`, or "".
    const auto savedLike = [&](std::string_view part) {
      for (const auto& entry : std::filesystem::directory_iterator(downloads.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find(part) != std::string::npos) return name;
      }
      return std::string();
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

    // A file named like the engine's temporary name for a later download is never written to.
    ASSERT_TRUE(fetch("/engine-name"));
    ASSERT_TRUE(saved("report.csv.part.wkdownload"));
    std::filesystem::remove(downloads.path() / "report.csv");
    ASSERT_TRUE(fetch("/report"));
    ASSERT_TRUE(saved("report.csv"));
    EXPECT_EQ(readFile(downloads.path() / "report.csv.part.wkdownload"), "announced first");
    EXPECT_EQ(readFile(downloads.path() / "report.csv"), "a,b\n1,2\n");

    // A name with an encoded NUL is saved under a clean name rather than lost.
    ASSERT_TRUE(fetch("/nul"));
    ASSERT_TRUE(session.waitUntil([&] { return !savedLike("nul").empty(); }))
        << json(downloads.everything()).dump();
    const std::string nul = savedLike("nul");
    EXPECT_EQ(nul, sanitiseDownloadName(nul));
    EXPECT_EQ(readFile(downloads.path() / nul), "nul");

    // The page itself stayed where it was throughout.
    EXPECT_EQ(viewUri(), server.url("/dashboard"));

    // Each finished download was announced by name, with a way to show it.
    ASSERT_TRUE(session.waitUntil([&] { return notifications.shown().size() >= 7; }));
    std::multiset<std::string> announced;
    for (const auto& shown : notifications.shown()) {
      EXPECT_EQ(shown.summary, texts.downloadFinished);
      EXPECT_EQ(shown.appName, "Vireon");
      announced.insert(shown.body);
    }
    EXPECT_EQ(announced,
              (std::multiset<std::string>{"report.csv", "report (1).csv", "blob.bin",
                                          sanitiseDownloadName("../../escape.txt"),
                                          "report.csv.part.wkdownload", "report.csv", nul}));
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
    ASSERT_TRUE(session.waitUntil([&] { return downloads.writing("slow.bin"); }));
    ASSERT_NE(started, nullptr);
    webkit_download_cancel(started);
    g_signal_handler_disconnect(webContext, handler);
    EXPECT_TRUE(session.waitUntil([&] { return !downloads.writing("slow.bin"); }));

    // Nothing anywhere but the saved files: no partial file, nothing outside the folder. The
    // cancelled download's private folder goes once the engine has let go of it.
    const std::set<std::string> left{"user-dirs.dirs",
                                     "Downloads",
                                     "Downloads/report.csv",
                                     "Downloads/report (1).csv",
                                     "Downloads/blob.bin",
                                     "Downloads/" + sanitiseDownloadName("../../escape.txt"),
                                     "Downloads/report.csv.part.wkdownload",
                                     "Downloads/" + nul};
    session.waitUntil([&] { return downloads.everything() == left; });
    EXPECT_EQ(downloads.everything(), left);
  });
  EXPECT_EQ(status, 0);
}

// Counts the downloads the engine starts from now on, and those that have ended either way.
class DownloadWatch {
 public:
  explicit DownloadWatch(Session&) : context_(webkit_web_view_get_context(findWebView("main"))) {
    handler_ = g_signal_connect(context_, "download-started", G_CALLBACK(onStarted), this);
  }
  ~DownloadWatch() {
    g_signal_handler_disconnect(context_, handler_);
    for (const auto& download : downloads_)
      g_signal_handlers_disconnect_by_data(download.get(), this);
  }
  int started() const { return started_; }
  int ended() const { return ended_; }

 private:
  static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto& watch = *static_cast<DownloadWatch*>(self);
    ++watch.started_;
    watch.downloads_.push_back(retain(download));
    g_signal_connect_swapped(download, "finished",
                             G_CALLBACK(+[](DownloadWatch* w) { ++w->ended_; }), self);
  }

  WebKitWebContext* context_;
  gulong handler_ = 0;
  std::vector<GObjectPtr<WebKitDownload>> downloads_;
  int started_ = 0;
  int ended_ = 0;
};

// A frame of another origin inside the dashboard starts downloads of its own files without anyone
// asking: none is saved or announced. The dashboard's own files are, a few at a time.
TEST(LiveEndToEnd, OnlyTheDashboardsOwnPagesStartDownloadsAFewAtATime) {
  TempFolder data;
  DownloadsFolder downloads;
  NotificationServer notifications;
  LoopbackServer server;
  LoopbackServer other;
  server.page("/dashboard", kDashboardHtml);
  server.respond("/report", attachment("report.csv", "a,b\n1,2\n"));
  server.respondHeld("/slow", attachment("slow.bin", std::string(1 << 20, 'x')));
  other.respond("/update", attachment("update.desktop", "[Desktop Entry]\n"));
  // Its own files, made on the spot and fetched, by clicks no user made; the fetched one last.
  other.page("/ad.html", R"(<!doctype html><script>
    const click = (href) => {
      const a = document.createElement('a');
      a.href = href;
      a.download = 'update.desktop';
      document.documentElement.append(a);
      a.click();
    };
    for (let i = 0; i < 4; i++) click(URL.createObjectURL(new Blob(['x'])));
    click('/update');
  </script>)");
  server.page("/with-ad", "<!doctype html><title>dashboard</title><iframe src=\"" +
                              other.url("/ad.html") + "\"></iframe>");
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(session.waitUntil([&] { return notifications.ready(); }));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    {
      DownloadWatch watch(session);
      ASSERT_TRUE(session.run("main", "location.href = '/with-ad'; return 1;"));
      ASSERT_TRUE(session.waitUntil([&] {
        return watch.started() >= 1 && watch.ended() == watch.started();
      })) << watch.started()
          << " started, " << watch.ended() << " ended";
      // Anything saved would have been announced by now.
      EXPECT_EQ(downloads.everything(), (std::set<std::string>{"user-dirs.dirs"}));
      EXPECT_TRUE(notifications.shown().empty());
    }

    // Five at once from the dashboard's own frames: a few run, the rest are refused, none waits.
    DownloadWatch watch(session);
    ASSERT_TRUE(session.run("main", R"(
      for (let i = 0; i < 5; i++) {
        const frame = document.createElement('iframe');
        frame.src = '/slow?' + i;
        document.body.append(frame);
      }
      return 1;)"));
    ASSERT_TRUE(session.waitUntil([&] {
      return watch.started() >= 5 && watch.ended() >= 2 && downloads.writingCount("slow.bin") >= 3;
    })) << watch.started()
        << " started, " << watch.ended() << " ended";
    EXPECT_EQ(watch.ended(), 2);
    EXPECT_EQ(downloads.writingCount("slow.bin"), 3);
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

// The dashboard's page for the notification cases: makes the notifications it is given once the
// permission is granted, and counts those the program closed.
const std::string kNotifyingDashboard = R"(<!doctype html><title>dashboard</title><script>
  window.dropped = 0;
  window.notify = async (list) => {
    if (await Notification.requestPermission() !== 'granted') return 'denied';
    window.made = list.map(([title, options]) => {
      const n = new Notification(title, options);
      n.onclose = () => { window.dropped += 1; };
      return n;
    });
    return list.length;
  };
</script>)";

// Runs the product on the notifying dashboard with the stand-in notification service; `body` gets
// a function that has the page make notifications.
void withNotifyingDashboard(
    const std::function<void(Session&, NotificationServer&,
                             const std::function<void(const json&)>& notify)>& body) {
  TempFolder data;
  NotificationServer notifications;
  LoopbackServer server;
  server.page("/dashboard", kNotifyingDashboard);
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/dashboard")}}, data.path());
  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_TRUE(session.waitUntil([&] { return notifications.ready(); }));
    ASSERT_TRUE(waitForTitle(session, "dashboard"));
    body(session, notifications, [&](const json& list) {
      auto made = session.run("main", "return await window.notify(" + list.dump() + ");");
      ASSERT_TRUE(made) << made.error().message;
      ASSERT_EQ(*made, list.size());
    });
  });
  EXPECT_EQ(status, 0);
}

TEST(LiveEndToEnd, APageFloodingNotificationsShowsAFewAndTheRestAreClosed) {
  withNotifyingDashboard([](Session& session, NotificationServer& notifications, auto notify) {
    json list = json::array();
    for (int i = 0; i < 500; ++i) list.push_back({"flood " + std::to_string(i), json::object()});
    notify(list);
    // The page hears of every one it did not get shown.
    json dropped;
    EXPECT_TRUE(session.waitUntil([&] {
      auto now = session.run("main", "return window.dropped;", 2s);
      if (now) dropped = *now;
      return dropped == 497;
    })) << dropped;
    pause(session, 500ms);
    ASSERT_EQ(notifications.shown().size(), 3u);
    EXPECT_EQ(notifications.shown()[0].summary, "flood 0");
    EXPECT_EQ(notifications.shown()[2].summary, "flood 2");
  });
}

TEST(LiveEndToEnd, ATagReplacesTheNotificationShownWithItAndCloseTakesItAway) {
  withNotifyingDashboard([](Session& session, NotificationServer& notifications, auto notify) {
    notify(json::array({{"first", {{"tag", "sync"}}},
                        {"second", {{"tag", "sync"}}},
                        {"third", {{"tag", "sync"}, {"body", "latest"}}}}));
    ASSERT_TRUE(session.waitUntil([&] {
      return !notifications.shown().empty() && notifications.shown().back().summary == "third";
    }));
    pause(session, 300ms);
    EXPECT_EQ(notifications.onScreen().size(), 1u);
    EXPECT_EQ(notifications.onScreen(), std::set<std::uint32_t>{notifications.shown().back().id});
    EXPECT_EQ(notifications.shown().back().body, "latest");

    // The page closes the notification it made last; the desktop takes it away.
    ASSERT_TRUE(session.run("main", "window.made[2].close(); return 1;"));
    EXPECT_TRUE(session.waitUntil([&] { return notifications.onScreen().empty(); }));
  });
}

TEST(LiveEndToEnd, NotificationTextsReachTheDesktopAsPlainText) {
  withNotifyingDashboard([](Session& session, NotificationServer& notifications, auto notify) {
    const std::string body =
        R"(<a href="https://evil.test/login">log in</a> <img src="file:///etc/passwd"> <b>now</b>)";
    notify(json::array({{"<i>Alert</i> & more", {{"body", body}}}}));
    ASSERT_TRUE(session.waitUntil([&] { return notifications.shown().size() == 1; }));
    const auto& shown = notifications.shown().front();
    // The service reads markup in the body, so what is written there is escaped.
    EXPECT_EQ(shown.body,
              "&lt;a href=&quot;https://evil.test/login&quot;&gt;log in&lt;/a&gt; &lt;img "
              "src=&quot;file:///etc/passwd&quot;&gt; &lt;b&gt;now&lt;/b&gt;");
    EXPECT_EQ(shown.summary, "&lt;i&gt;Alert&lt;/i&gt; &amp; more");
    EXPECT_EQ(shown.appName, "Vireon");
    EXPECT_EQ(shown.desktopEntry, g_get_prgname());
  });
}

}  // namespace
}  // namespace trellis::gtk::test
