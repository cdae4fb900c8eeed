// End-to-end: real pages in real WebKitGTK web views, the product's shell behind them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "product_session.hpp"
#include "status_watcher.hpp"
#include "vireon/embedded_assets.hpp"
#include "vireon/service.hpp"

namespace trellis::gtk::test {
namespace {

using nlohmann::json;
using vireon::test::productContext;
using vireon::test::runProductSession;

const std::string kLocalIndex = "trellis://localhost/index.html";

std::string aclRefusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

std::vector<std::string> openedCommands(const AppContext& context) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : context.accessPolicy.allowedCommands()) keys.push_back(key);
  // The program's policy opens 94 commands; a short list here would leave the loops hollow.
  EXPECT_EQ(keys.size(), 94u);
  return keys;
}

// Runs `body` once the fixture's index page has loaded in `main`; the program must then end
// cleanly.
void onLocalIndex(const std::function<void(Session&)>& body) {
  TempFolder data;
  const int status = runProductSession(
      productContext(fixtureAssets(), {WebviewUrl::App{"index.html"}}, data.path()),
      [&](Session& session) {
        ASSERT_NE(session.page("main"), nullptr);
        body(session);
      });
  EXPECT_EQ(status, 0);
}

// Calls every key with `{}` through the page API; {key: {"ok": v} | {"err": text} |
// {"pending": true}}, the last for a call still unanswered after two seconds.
std::string callEachScript(const std::vector<std::string>& keys) {
  return "const keys = " + json(keys).dump() + R"(;
    const out = {};
    const invoke = window.__TRELLIS__.core.invoke;
    await Promise.all(keys.map((k) => Promise.race([
      invoke(k, {}).then((v) => { out[k] = { ok: v === undefined ? null : v }; },
                         (e) => { out[k] = { err: e }; }),
      new Promise((r) => setTimeout(r, 2000)).then(() => { if (!(k in out)) out[k] = { pending: true }; }),
    ])));
    return out;)";
}

TEST(GtkEndToEnd, LocalPageInMainPassesThePolicyForEveryOpenedCommandAndGreet) {
  TempFolder data;
  AppContext context =
      productContext(fixtureAssets(), {WebviewUrl::App{"index.html"}}, data.path());
  const std::vector<std::string> keys = openedCommands(context);
  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_NE(session.page("main"), nullptr);

    auto greeted = session.run("main", R"(
      const invoke = window.__TRELLIS__.core.invoke;
      const ok = await invoke('greet', { name: 'Ada' });
      const err = await invoke('greet', {}).then(() => null, (e) => e);
      const missing = await invoke('no_such_command', {}).then(() => null, (e) => e);
      return { ok, err, missing };)");
    ASSERT_TRUE(greeted) << greeted.error().message;
    EXPECT_EQ((*greeted)["ok"], "Hello, Ada! You've been greeted from C++!");
    EXPECT_EQ((*greeted)["err"],
              "invalid args `name` for command `greet`: command greet missing required key name");
    EXPECT_EQ((*greeted)["missing"], "Command no_such_command not found");

    auto answers = session.run("main", callEachScript(keys), 30s);
    ASSERT_TRUE(answers) << answers.error().message;
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(answers->contains(key));
      const json& answer = (*answers)[key];
      EXPECT_FALSE(answer.contains("pending"));
      if (answer.contains("err")) {
        EXPECT_NE(answer["err"], aclRefusal(key));
      }
    }
  });
  EXPECT_EQ(status, 0);
}

// What the window and webview modules answer comes from GTK: a fresh `main` on the 1920x1080
// screen of the test display, with no window manager to move it.
TEST(GtkEndToEnd, WindowAndWebviewQueriesReportTheRealWindow) {
  onLocalIndex([&](Session& session) {
    const struct {
      const char* command;
      json expected;
    } cases[] = {
        {"plugin:window|title", "Vireon"},
        {"plugin:window|get_all_windows", json::array({"main"})},
        {"plugin:window|scale_factor", 1},
        {"plugin:window|inner_size", {{"width", 1280}, {"height", 800}}},
        {"plugin:window|inner_position", {{"x", 320}, {"y", 140}}},
        {"plugin:window|is_visible", true},
        {"plugin:window|is_decorated", true},
        {"plugin:window|is_resizable", true},
        {"plugin:window|is_maximized", false},
        {"plugin:window|is_fullscreen", false},
        {"plugin:webview|webview_size", {{"width", 1280}, {"height", 800}}},
        {"plugin:webview|webview_position", {{"x", 0}, {"y", 0}}},
        {"plugin:webview|get_all_webviews",
         json::array({{{"label", "main"}, {"windowLabel", "main"}}})},
    };
    for (const auto& [command, expected] : cases) {
      SCOPED_TRACE(command);
      auto reply = session.run(
          "main", "return await window.__TRELLIS__.core.invoke('" + std::string(command) + "');");
      ASSERT_TRUE(reply) << reply.error().message;
      EXPECT_EQ(*reply, expected);
    }
    auto monitor = session.run("main",
                               "return await window.__TRELLIS__.core.invoke("
                               "'plugin:window|primary_monitor');");
    ASSERT_TRUE(monitor) << monitor.error().message;
    EXPECT_EQ((*monitor)["size"], (json{{"width", 1920}, {"height", 1080}}));
    EXPECT_EQ((*monitor)["position"], (json{{"x", 0}, {"y", 0}}));
  });
}

// The user reads American English and a language no system has a dictionary for: text fields
// are checked in the first.
TEST(GtkEndToEnd, TextFieldsAreSpellCheckedInTheUsersLanguagesThatHaveADictionary) {
  const char* before = std::getenv("LANGUAGE");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  setenv("LANGUAGE", "en_US:xx_YY", 1);
  onLocalIndex([&](Session& session) {
    WebKitWebContext* context = webkit_web_view_get_context(session.page("main"));
    EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
    std::vector<std::string> languages;
    const gchar* const* set = webkit_web_context_get_spell_checking_languages(context);
    for (; set && *set; ++set) languages.emplace_back(*set);
    EXPECT_EQ(languages, std::vector<std::string>{"en_US"});
  });
  if (saved) {
    setenv("LANGUAGE", saved->c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
}

TEST(GtkEndToEnd, RemotePageIsRefusedEveryCommandInMainAndInAnotherWindow) {
  TempFolder data;
  LoopbackServer server;
  server.page("/remote.html", "<!doctype html><title>remote</title><p>remote page</p>");
  AppContext context = productContext(
      fixtureAssets(), {WebviewUrl::External{server.url("/remote.html")}}, data.path());
  WindowSettings other = context.settings.windows.at(0);
  other.label = "other";
  other.center = false;
  context.settings.windows.push_back(other);
  std::vector<std::string> keys = openedCommands(context);
  keys.push_back("greet");

  const int status = runProductSession(std::move(context), [&](Session& session) {
    for (const char* label : {"main", "other"}) {
      SCOPED_TRACE(label);
      ASSERT_NE(session.page(label), nullptr);
      auto answers = session.run(label, callEachScript(keys), 30s);
      ASSERT_TRUE(answers) << answers.error().message;
      for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ((*answers)[key], (json{{"err", aclRefusal(key)}}));
      }
    }
  });
  EXPECT_EQ(status, 0);
}

// The engine exposes the message channel to every frame and tells the native side only the
// view's URL. What keeps a foreign frame out is the invocation key, which lives in the closure of
// the top frame's bridge script: the frame gets no global object, cannot read the top frame's,
// and whatever it posts by hand is dropped without an answer.
TEST(GtkEndToEnd, CrossOriginSubFrameInALocalPageReachesNoCommand) {
  TempFolder data;
  LoopbackServer server;
  AppContext context =
      productContext(fixtureAssets(), {WebviewUrl::App{"index.html"}}, data.path());
  std::vector<std::string> keys = openedCommands(context);
  keys.push_back("greet");
  server.page("/child.html",
              "<!doctype html><script>(async () => {\n"
              "const keys = " +
                  json(keys).dump() + R"(;
      const report = {
        hasGlobal: window.__TRELLIS__ !== undefined,
        hasInternals: '__TRELLIS_INTERNALS__' in window,
        hasChannel: !!(window.webkit && window.webkit.messageHandlers.trellis),
      };
      try { report.topGlobal = typeof window.top.__TRELLIS__; } catch (e) { report.topGlobal = 'blocked'; }
      const answers = [];
      if (report.hasChannel) {
        const channel = window.webkit.messageHandlers.trellis;
        for (const cmd of keys) {
          for (const key of [undefined, '', '0'.repeat(32)]) {
            const message = key === undefined ? { cmd, payload: {} } : { key, cmd, payload: {} };
            for (const posted of [message, JSON.stringify(message)]) {
              channel.postMessage(posted).then((v) => answers.push([cmd, v]), (e) => answers.push([cmd, String(e)]));
            }
          }
        }
      }
      await new Promise((r) => setTimeout(r, 1500));
      report.answers = answers;
      parent.postMessage(report, '*');
    })();</script>)");

  const int status = runProductSession(std::move(context), [&](Session& session) {
    ASSERT_NE(session.page("main"), nullptr);
    auto report = session.run("main", R"(
      const frame = document.createElement('iframe');
      const reported = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
      frame.src = )" + json(server.url("/child.html")).dump() +
                                          R"(;
      document.body.appendChild(frame);
      return await reported;)");
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ((*report)["hasGlobal"], false);
    EXPECT_EQ((*report)["hasInternals"], false);
    EXPECT_EQ((*report)["hasChannel"], true);  // the engine's doing; the key is what stops it
    EXPECT_EQ((*report)["topGlobal"], "blocked");
    EXPECT_EQ((*report)["answers"], json::array());
  });
  EXPECT_EQ(status, 0);
}

TEST(GtkEndToEnd, OnlyMessagesCarryingThisRunsKeyAreAnswered) {
  onLocalIndex([&](Session& session) {
    std::string upper = session.invocationKey();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The bridge posts each call as JSON text; the same message as an object is no call of ours.
    const struct {
      const char* name;
      json key;
      bool asText;
      bool answered;
    } cases[] = {
        {"this run's key", session.invocationKey(), true, true},
        {"this run's key, posted as an object", session.invocationKey(), false, false},
        {"another key", std::string(32, 'f'), true, false},
        {"the key in upper case", upper, true, false},
        {"no key", nullptr, true, false},
        {"an empty key", "", true, false},
        {"a number", 12345, true, false},
    };
    for (const auto& [name, key, asText, answered] : cases) {
      SCOPED_TRACE(name);
      json message = {{"cmd", "greet"}, {"payload", {{"name", "Ada"}}}};
      if (!key.is_null()) message["key"] = key;
      const std::string posted = asText ? json(message.dump()).dump() : message.dump();
      auto reply = session.run("main", "const message = " + posted + R"(;
        return await Promise.race([
          window.webkit.messageHandlers.trellis.postMessage(message).then((v) => ({ answered: JSON.parse(v) })),
          new Promise((r) => setTimeout(() => r({ pending: true }), 1000)),
        ]);)");
      ASSERT_TRUE(reply) << reply.error().message;
      if (answered) {
        EXPECT_EQ(*reply,
                  (json{{"answered", {{"ok", "Hello, Ada! You've been greeted from C++!"}}}}));
      } else {
        EXPECT_EQ(*reply, (json{{"pending", true}}));
      }
    }
  });
}

// Whatever else is wrong with a message that carries this run's key, its promise settles: with
// the answer, or with what is wrong. Half a surrogate pair is what the engine sends for a
// JavaScript string holding one; it arrives as U+FFFD.
TEST(GtkEndToEnd, EveryMessageWithThisRunsKeyIsAnswered) {
  onLocalIndex([&](Session& session) {
    const json key = session.invocationKey();
    const std::string tooDeep = "the message nests deeper than 128 levels of arrays and objects";
    const auto asText = [](const std::string& object) { return "JSON.stringify(" + object + ")"; };
    const struct {
      const char* name;
      std::string message;  // JavaScript expression for the posted JSON text
      json answer;
    } cases[] = {
        {"half a surrogate pair",
         asText("{ key: " + key.dump() + ", cmd: 'greet', payload: { name: '\\uD800x' } }"),
         {{"ok", "Hello, \xEF\xBF\xBDx! You've been greeted from C++!"}}},
        {"payload and bytes",
         asText("{ key: " + key.dump() + ", cmd: 'greet', payload: {}, bytes: 'AA==' }"),
         {{"err", "a bridge message carries \"payload\" or \"bytes\", not both"}}},
        {"bytes that are not Base64",
         asText("{ key: " + key.dump() + ", cmd: 'greet', bytes: '%%%' }"),
         {{"err", "\"bytes\" is not valid Base64"}}},
        {"a payload nested 1,000 deep",
         asText("{ key: " + key.dump() +
                ", cmd: 'plugin:menu|new', payload: { kind: 'Menu', x: (() => { let d = 0; "
                "for (let i = 0; i < 1000; i++) d = [d]; return d; })() } }"),
         {{"err", tooDeep}}},
        // Text nests as deep as a page likes, deeper than any recursive reader's stack.
        {"a payload nested 100,000 deep",
         "'{\"key\":' + JSON.stringify(" + key.dump() +
             ") + ',\"cmd\":\"plugin:menu|new\",\"payload\":' + '['.repeat(100000) + "
             "']'.repeat(100000) + '}'",
         {{"err", tooDeep}}},
        // Each value costs the native side far more than the two bytes of text it takes.
        {"a payload of 70,000 zeros",
         "'{\"key\":' + JSON.stringify(" + key.dump() +
             ") + ',\"cmd\":\"greet\",\"payload\":[' + '0,'.repeat(70000) + '0]}'",
         {{"err", "the message holds more than 65536 values"}}},
    };
    for (const auto& [name, message, answer] : cases) {
      SCOPED_TRACE(name);
      auto reply = session.run("main", "const message = " + message + R"(;
        return await Promise.race([
          window.webkit.messageHandlers.trellis.postMessage(message).then((v) => ({ answered: JSON.parse(v) })),
          new Promise((r) => setTimeout(() => r({ pending: true }), 2000)),
        ]);)");
      ASSERT_TRUE(reply) << reply.error().message;
      EXPECT_EQ(*reply, (json{{"answered", answer}}));
    }
    // Through the page API too, which is how a page meets it.
    auto greeted = session.run("main",
                               "return await window.__TRELLIS__.core.invoke('greet', "
                               "{ name: '\\uD800x' });");
    ASSERT_TRUE(greeted) << greeted.error().message;
    EXPECT_EQ(*greeted, "Hello, \xEF\xBF\xBDx! You've been greeted from C++!");
  });
}

// A remote page that posts calls and at once tries to send the view to a local page: the view
// refuses to go (a remote document never takes it to the local origin), and none of the calls may
// run with a local page's rights, whenever they reach the native side: here, nothing may reach the
// opener.
TEST(GtkEndToEnd, CallsOfARemotePageThatNavigatesToALocalOneNeverRunAsLocal) {
  TempFolder data;
  LoopbackServer server;
  server.page("/hop.html",
              "<!doctype html><title>hop</title><script>\n"
              "const { core } = window.__TRELLIS__;\n"
              "for (let i = 0; i < 20; i++) {\n"
              "  core.invoke('plugin:opener|open_url', "
              "{ url: 'https://example.com/hijack' }).catch(() => {});\n"
              "}\n"
              "location.href = " +
                  json(kLocalIndex).dump() + ";\n</script>");
  const int status = runProductSession(
      productContext(fixtureAssets(), {WebviewUrl::App{"index.html"}}, data.path()),
      [&](Session& session) {
        WebKitWebView* view = session.page("main");
        ASSERT_NE(view, nullptr);
        for (int round = 0; round < 30; ++round) {
          SCOPED_TRACE(round);
          ASSERT_TRUE(session.navigate("main", server.url("/hop.html")));
          ASSERT_TRUE(session.waitUntil([&] {
            return server.url("/hop.html") == webkit_web_view_get_uri(view) &&
                   !webkit_web_view_is_loading(view);
          }));
        }
        // Late answers have time to arrive before the count.
        session.waitUntil([] { return false; }, 500ms);
        EXPECT_EQ(session.opener().opened(), std::vector<RecordingOpener::Opened>{});
        // Control: the page's calls are answered, with the refusal a remote page gets.
        auto refused = session.run("main",
                                   "try { await window.__TRELLIS__.core.invoke("
                                   "'plugin:opener|open_url', { url: 'https://example.com/x' }); "
                                   "return 'ran'; } catch (error) { return String(error); }");
        ASSERT_TRUE(refused) << refused.error().message;
        EXPECT_EQ(*refused, "Command plugin:opener|open_url not allowed by ACL");
        EXPECT_EQ(session.opener().opened(), std::vector<RecordingOpener::Opened>{});
      });
  EXPECT_EQ(status, 0);
}

TEST(GtkEndToEnd, BlankTargetLinkGoesToTheOpenerAndAnOrdinaryLinkNavigatesInPlace) {
  TempFolder data;
  AppContext context =
      productContext(fixtureAssets(), {WebviewUrl::App{"index.html"}}, data.path());
  const int status = runProductSession(std::move(context), [&](Session& session) {
    WebKitWebView* view = session.page("main");
    ASSERT_NE(view, nullptr);

    ASSERT_TRUE(session.run("main", "document.getElementById('blank').click();"));
    ASSERT_TRUE(session.waitUntil([&] { return !session.opener().opened().empty(); }));
    EXPECT_EQ(session.opener().opened(),
              (std::vector<RecordingOpener::Opened>{
                  {RecordingOpener::Opened::Kind::Url, "https://example.com/from-blank", {}, {}}}));
    // Nothing else opened: no second view, and a script's window.open gets nothing either.
    auto opened = session.run("main", "return window.open('https://example.com/popup') === null;");
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(*opened, true);
    EXPECT_EQ(session.backend().windowLabels(), std::vector<std::string>{"main"});
    EXPECT_STREQ(webkit_web_view_get_uri(view), kLocalIndex.c_str());

    const int loads = session.finishedLoads("main");
    ASSERT_TRUE(session.run("main", "document.getElementById('plain').click();"));
    ASSERT_TRUE(session.waitUntil([&] { return session.finishedLoads("main") > loads; }));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "trellis://localhost/second.html");
    EXPECT_EQ(session.opener().opened().size(), 1u);
  });
  EXPECT_EQ(status, 0);
}

TEST(GtkEndToEnd, FetchOnTheLocalOriginSeesStatusContentTypeAndCrossOriginHeader) {
  onLocalIndex([&](Session& session) {
    auto reply = session.run("main", R"(
      const response = await fetch('/data.json');
      return {
        secure: window.isSecureContext,
        status: response.status,
        type: response.headers.get('content-type'),
        allowOrigin: response.headers.get('access-control-allow-origin'),
        body: await response.json(),
      };)");
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["secure"], true);
    EXPECT_EQ((*reply)["status"], 200);
    EXPECT_EQ((*reply)["type"], "application/json");
    EXPECT_EQ((*reply)["allowOrigin"], "http://trellis.localhost");
    EXPECT_EQ((*reply)["body"], (json{{"fixture", true}, {"items", {1, 2, 3}}}));
  });
}

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  unsigned port_ = 0;
};

// The product's own splash page at the bare local origin. The dashboard is not fetched: the
// window's proxy refuses every connection, so the engine shows its error page for that address.
TEST(GtkEndToEnd, BareLocalOriginHandsOverToTheDashboardWithoutAHistoryEntry) {
  TempFolder data;
  RefusingPort proxy;
  AppContext context = productContext(
      vireon::embeddedAssets(), {WebviewUrl::CustomProtocol{"trellis://localhost"}}, data.path());
  context.settings.windows.at(0).proxyUrl = proxy.url();
  const std::string dashboard(vireon::kDashboardUrl);
  const int status = runProductSession(std::move(context), [&](Session& session) {
    WebKitWebView* view = session.page("main", 0);
    ASSERT_NE(view, nullptr);
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    const auto uris = [&] {
      std::vector<std::string> all;
      for (GList* item = webkit_back_forward_list_get_back_list(history); item; item = item->next) {
        all.push_back(
            webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(item->data)));
      }
      if (auto* current = webkit_back_forward_list_get_current_item(history)) {
        all.push_back(webkit_back_forward_list_item_get_uri(current));
      }
      return all;
    };
    const auto settled = [&](const std::string& uri) {
      return session.waitUntil([&] {
        return uri == webkit_web_view_get_uri(view) && !webkit_web_view_is_loading(view);
      });
    };
    ASSERT_TRUE(settled(dashboard)) << "view at " << webkit_web_view_get_uri(view);
    const auto afterSplash = uris();
    // Control: a navigation that does add an entry shows up in the same list.
    ASSERT_TRUE(session.run("main", "location.href = 'https://vireon.io/elsewhere';"));
    ASSERT_TRUE(settled("https://vireon.io/elsewhere"));
    EXPECT_EQ(afterSplash, std::vector<std::string>{"trellis://localhost"});
    EXPECT_EQ(uris().size(), 2u);
  });
  EXPECT_EQ(status, 0);
}

// A page's cookie is on disk when the program ends and there again at the next start with the
// same data folder; an incognito window starts empty every time.
TEST(GtkEndToEnd, CookieSurvivesARestartUnlessTheWindowIsIncognito) {
  LoopbackServer server;
  server.page("/cookie.html", "<!doctype html><title>cookie</title>");
  for (const bool incognito : {false, true}) {
    SCOPED_TRACE(incognito ? "incognito" : "persistent");
    TempFolder data;
    auto context = [&] {
      AppContext made = productContext(
          fixtureAssets(), {WebviewUrl::External{server.url("/cookie.html")}}, data.path());
      made.settings.windows.at(0).incognito = incognito;
      return made;
    };
    int status = runProductSession(context(), [&](Session& session) {
      WebKitWebView* view = session.page("main");
      ASSERT_NE(view, nullptr);
      // The cookie belongs to the served page, so that document must be the one shown.
      ASSERT_TRUE(session.waitUntil([&] {
        const char* title = webkit_web_view_get_title(view);
        return title && std::string_view(title) == "cookie" && !webkit_web_view_is_loading(view);
      }));
      auto set = session.run("main", R"(
        document.cookie = 'session=kept; max-age=3600; path=/';
        return document.cookie;)");
      ASSERT_TRUE(set) << set.error().message;
      // The engine's cookie store answers the page from another process; on a busy machine the
      // read that follows the write can come back before the write is applied.
      const auto deadline = std::chrono::steady_clock::now() + 15s;
      while (*set != "session=kept" && std::chrono::steady_clock::now() < deadline) {
        session.waitUntil([] { return false; }, 100ms);
        set = session.run("main", "return document.cookie;");
        ASSERT_TRUE(set) << set.error().message;
      }
      EXPECT_EQ(*set, "session=kept");
    });
    EXPECT_EQ(status, 0);
    status = runProductSession(context(), [&](Session& session) {
      ASSERT_NE(session.page("main"), nullptr);
      auto read = session.run("main", "return document.cookie;");
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(*read, incognito ? "" : "session=kept");
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(GtkEndToEnd, EventsEmittedByAPageReachItsListeners) {
  onLocalIndex([&](Session& session) {
    auto reply = session.run("main", R"(
      const { event } = window.__TRELLIS__;
      let heard;
      const delivered = new Promise((resolve) => { heard = resolve; });
      await event.listen('ping', (e) => heard(e));
      await event.emit('ping', { n: 7 });
      const e = await Promise.race([delivered, new Promise((r) => setTimeout(() => r('nothing'), 3000))]);
      return e === 'nothing' ? e : { event: e.event, payload: e.payload };)");
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(*reply, (json{{"event", "ping"}, {"payload", {{"n", 7}}}}));
  });
}

// The widget of the item the page named `id`, anywhere in `shell` or its submenus.
GtkMenuItem* findMenuItem(GtkMenuShell* shell, std::string_view id) {
  GtkMenuItem* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* each = children; each && !found; each = each->next) {
    GtkWidget* widget = GTK_WIDGET(each->data);
    if (!GTK_IS_MENU_ITEM(widget)) continue;
    if (gtk_widget_get_name(widget) == id) {
      found = GTK_MENU_ITEM(widget);
    } else if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      found = findMenuItem(GTK_MENU_SHELL(submenu), id);
    }
  }
  g_list_free(children);
  return found;
}

// The text a menu item shows: its label, wherever in the item it sits.
std::string shownText(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget)) return "";
  std::string text;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* each = children; each && text.empty(); each = each->next) {
    text = shownText(GTK_WIDGET(each->data));
  }
  g_list_free(children);
  return text;
}

std::vector<std::string> shownTexts(GtkMenuShell* shell) {
  std::vector<std::string> texts;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* each = children; each; each = each->next) {
    texts.push_back(shownText(GTK_WIDGET(each->data)));
  }
  g_list_free(children);
  return texts;
}

// What the page's menu listener has heard so far.
json heardMenuEvents(Session& session) {
  auto heard = session.run("main", "return window.__heard;");
  return heard ? *heard : json(heard.error().message);
}

TEST(GtkEndToEnd, PageBuiltMenuIsTheWindowMenuBarAndItsItemsReachThePage) {
  onLocalIndex([&](Session& session) {
    auto built = session.run("main", R"(
      const { menu: { Menu, MenuItem }, image: { Image }, event } = window.__TRELLIS__;
      window.__heard = [];
      await event.listen('trellis://menu', (e) => window.__heard.push(e.payload));
      const icon = await Image.new(new Uint8Array(16 * 16 * 4).fill(200), 16, 16);
      const open = await MenuItem.new({ id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+O' });
      const bar = await Menu.new({ id: 'bar', items: [
        { kind: 'Submenu', id: 'file', text: 'File', items: [
          open,
          { kind: 'Predefined', id: 'line', item: 'separator' },
          { kind: 'Check', id: 'autosave', text: 'Autosave', checked: true },
          { kind: 'Icon', id: 'picture', text: 'Picture', icon },
          { kind: 'Predefined', id: 'quit', item: 'quit' },
        ] },
        { kind: 'MenuItem', id: 'help', text: 'Help', enabled: false },
      ] });
      const file = await bar.get('file');
      const autosave = await file.get('autosave');
      const help = await bar.get('help');
      const read = {
        kinds: (await file.items()).map((i) => [i.kind, i.id]),
        text: await autosave.text(),
        checked: await autosave.isChecked(),
        enabled: await help.isEnabled(),
      };
      await autosave.setText('Save automatically');
      await help.setEnabled(true);
      await bar.setAsWindowMenu();
      window.__bar = bar;
      window.__autosave = autosave;
      return read;)");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(*built, json::parse(R"({
      "kinds": [["MenuItem", "open"], ["Predefined", "line"], ["Check", "autosave"],
                ["Icon", "picture"], ["Predefined", "quit"]],
      "text": "Autosave", "checked": true, "enabled": false})"));

    // The bar sits in the window's widget tree, drawn from the menu as the page left it.
    GtkMenuBar* bar = findMenuBar("main");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(bar), GTK_WIDGET(findWindow("main"))));
    EXPECT_EQ(shownTexts(GTK_MENU_SHELL(bar)), (std::vector<std::string>{"File", "Help"}));
    GtkMenuItem* autosave = findMenuItem(GTK_MENU_SHELL(bar), "autosave");
    ASSERT_NE(autosave, nullptr);
    EXPECT_EQ(shownText(GTK_WIDGET(autosave)), "Save automatically");
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(autosave)));
    EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(findMenuItem(GTK_MENU_SHELL(bar), "help"))));
    GtkMenuItem* picture = findMenuItem(GTK_MENU_SHELL(bar), "picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(shownText(GTK_WIDGET(picture)), "Picture");
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(findMenuItem(GTK_MENU_SHELL(bar), "line")));
    GtkWidget* file = gtk_menu_item_get_submenu(findMenuItem(GTK_MENU_SHELL(bar), "file"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(shownTexts(GTK_MENU_SHELL(file)),
              (std::vector<std::string>{"Open", "", "Save automatically", "Picture", "Quit"}));

    // A click on an item, and its accelerator pressed in the window.
    gtk_menu_item_activate(findMenuItem(GTK_MENU_SHELL(bar), "open"));
    gtk_menu_item_activate(autosave);
    EXPECT_TRUE(
        gtk_accel_groups_activate(G_OBJECT(findWindow("main")), GDK_KEY_o, GDK_CONTROL_MASK));
    const json expected =
        json::parse(R"([{"id": "open"}, {"id": "autosave", "checked": false}, {"id": "open"}])");
    EXPECT_TRUE(session.waitUntil([&] { return heardMenuEvents(session) == expected; }, 5s))
        << heardMenuEvents(session).dump();
    auto checked = session.run("main", "return await window.__autosave.isChecked();");
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(*checked, false);

    // Freed by resources|close: the id is dead, the window keeps showing its menu.
    auto closed = session.run("main", R"(
      const rid = window.__bar.rid;
      await window.__bar.close();
      return await window.__TRELLIS__.core.invoke('plugin:menu|items', { rid }).then(
        () => 'answered', (e) => [rid, e]);)");
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_EQ((*closed)[1], "no menu or menu item with resource id " + (*closed)[0].dump());
    EXPECT_NE(findMenuBar("main"), nullptr);
  });
}

// The window shows the application's menu until it has one of its own; a new application menu
// then leaves the window's own in place.
TEST(GtkEndToEnd, TheApplicationMenuShowsUntilTheWindowHasItsOwn) {
  onLocalIndex([&](Session& session) {
    const auto barTexts = [] {
      GtkMenuBar* bar = findMenuBar("main");
      return bar ? shownTexts(GTK_MENU_SHELL(bar)) : std::vector<std::string>{"(no bar)"};
    };
    const auto run = [&](const char* script) {
      auto done = session.run("main", script);
      ASSERT_TRUE(done) << done.error().message;
    };
    run(R"(
      const { menu: { Menu } } = window.__TRELLIS__;
      const app = await Menu.new({ items: [{ kind: 'MenuItem', id: 'a', text: 'App' }] });
      await app.setAsAppMenu();)");
    EXPECT_EQ(barTexts(), (std::vector<std::string>{"App"}));
    run(R"(
      const { menu: { Menu } } = window.__TRELLIS__;
      const own = await Menu.new({ items: [{ kind: 'MenuItem', id: 'o', text: 'Own' }] });
      await own.setAsWindowMenu();)");
    EXPECT_EQ(barTexts(), (std::vector<std::string>{"Own"}));
    run(R"(
      const { menu: { Menu } } = window.__TRELLIS__;
      const next = await Menu.new({ items: [{ kind: 'MenuItem', id: 'n', text: 'Next app' }] });
      await next.setAsAppMenu();)");
    EXPECT_EQ(barTexts(), (std::vector<std::string>{"Own"}));
  });
}

// After the window moves from the local page to a remote one, the menu's events must not follow:
// the remote document could read them by replacing Map.prototype.get, through which the core page
// script finds a listener.
TEST(GtkEndToEnd, MenuEventsDoNotReachTheNextDocumentOfTheView) {
  TempFolder data;
  LoopbackServer server;
  server.page("/dashboard.html", R"(<!doctype html><title>dashboard</title><script>
    window.__leaked = [];
    const get = Map.prototype.get;
    Map.prototype.get = function (key) {
      return get.call(this, key) ?? ((e) => window.__leaked.push(e.payload));
    };
  </script>)");
  const int status = runProductSession(
      productContext(fixtureAssets(), {WebviewUrl::App{"index.html"}}, data.path()),
      [&](Session& session) {
        ASSERT_NE(session.page("main"), nullptr);
        auto built = session.run("main", R"(
          const { menu: { Menu }, event } = window.__TRELLIS__;
          window.__heard = [];
          await event.listen('trellis://menu', (e) => window.__heard.push(e.payload));
          const bar = await Menu.new({ items: [{ kind: 'MenuItem', id: 'open', text: 'Open' }] });
          await bar.setAsWindowMenu();)");
        ASSERT_TRUE(built) << built.error().message;
        GtkMenuBar* bar = findMenuBar("main");
        ASSERT_NE(bar, nullptr);
        // Control: the page that listens hears the item.
        gtk_menu_item_activate(findMenuItem(GTK_MENU_SHELL(bar), "open"));
        ASSERT_TRUE(session.waitUntil(
            [&] { return heardMenuEvents(session) == json::parse(R"([{"id": "open"}])"); }, 5s));

        ASSERT_TRUE(session.navigate("main", server.url("/dashboard.html")));
        gtk_menu_item_activate(findMenuItem(GTK_MENU_SHELL(bar), "open"));
        session.waitUntil([] { return false; }, 1s);
        auto leaked = session.run("main", "return window.__leaked;");
        ASSERT_TRUE(leaked) << leaked.error().message;
        EXPECT_EQ(*leaked, json::array());
      });
  EXPECT_EQ(status, 0);
}

TEST(GtkEndToEnd, PopupOpensOverTheWebViewAndThePlatformOnlyItemsSaySo) {
  onLocalIndex([&](Session& session) {
    auto shown = session.run("main", R"(
      const { menu: { Menu }, dpi: { LogicalPosition } } = window.__TRELLIS__;
      const menu = await Menu.new({ items: [{ kind: 'MenuItem', id: 'a', text: 'Alpha' }] });
      await menu.popup(new LogicalPosition(40, 30));
      const refusals = [];
      for (const f of [() => menu.setAsWindowsMenuForNSApp(), () => menu.setAsHelpMenuForNSApp()]) {
        refusals.push(await f().then(() => 'answered', (e) => e));
      }
      return refusals;)");
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_EQ(*shown,
              json::array({"`set_as_windows_menu_for_nsapp` is not available on this platform",
                           "`set_as_help_menu_for_nsapp` is not available on this platform"}));
    GtkMenu* popup = findPopup("main");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(session.waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popup)); }, 5s));
    EXPECT_EQ(shownTexts(GTK_MENU_SHELL(popup)), (std::vector<std::string>{"Alpha"}));
    // An open popup holds the grab, and GTK lets no window close under a grab.
    gtk_menu_popdown(popup);
  });
}

json heardTrayEvents(Session& session) { return heardMenuEvents(session); }

TEST(GtkEndToEnd, TrayIconRegistersWithTheStatusNotifierWatcherAndGoesAway) {
  StatusWatcher watcher;
  onLocalIndex([&](Session& session) {
    ASSERT_TRUE(session.waitUntil([&] { return watcher.ready(); }, 5s));
    auto made = session.run("main", R"(
      const { tray: { TrayIcon }, image: { Image }, menu: { Menu } } = window.__TRELLIS__;
      const pixels = new Uint8Array(24 * 24 * 4);
      for (let i = 0; i < pixels.length; i += 4) pixels.set([200, 30, 40, 255], i);
      const icon = await Image.new(pixels, 24, 24);
      const menu = await Menu.new({ items: [{ kind: 'MenuItem', id: 'show', text: 'Show' }] });
      window.__heard = [];
      const tray = await TrayIcon.new({
        id: 'vireon-status', icon, menu, title: 'Vireon', action: (e) => window.__heard.push(e),
      });
      // What the status-notifier tray cannot show is refused, and the icon stays as it was.
      const refused = [];
      for (const f of [() => tray.setTooltip('Ready'), () => tray.setIconAsTemplate(true),
                       () => tray.setShowMenuOnLeftClick(false)]) {
        refused.push(await f().then(() => 'answered', (e) => e));
      }
      return { id: tray.id, refused };)");
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(*made, json::parse(R"({"id": "vireon-status", "refused": [
      "a tray icon tooltip is not available on this platform",
      "a template tray icon is not available on this platform",
      "a tray icon that keeps its menu closed on a left click is not available on this platform"
    ]})"));

    ASSERT_TRUE(session.waitUntil([&] { return !watcher.items().empty(); }, 20s))
        << "the tray icon never registered with the watcher";
    const StatusWatcher::Item item = watcher.items().front();
    auto title = watcher.property(session, item, "Title");
    ASSERT_TRUE(title) << title.error().message;
    EXPECT_STREQ(g_variant_get_string(title->get(), nullptr), "Vireon");
    auto iconName = watcher.property(session, item, "IconName");
    ASSERT_TRUE(iconName) << iconName.error().message;
    // The tray reads the icon from the file the name points at: the page's pixels, as PNG.
    const std::filesystem::path iconFile = g_variant_get_string(iconName->get(), nullptr);
    GErrorOut error;
    auto pixbuf = adopt(gdk_pixbuf_new_from_file(iconFile.c_str(), error.out()));
    ASSERT_TRUE(pixbuf) << iconFile << ": " << error.message();
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 24);
    const guchar* first = gdk_pixbuf_get_pixels(pixbuf.get());
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2]}), (std::vector<int>{200, 30, 40}));
    auto status = watcher.property(session, item, "Status");
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_STREQ(g_variant_get_string(status->get(), nullptr), "Active");

    // A scroll on the icon, as the tray host reports it. (A click opens the menu: the host shows
    // it, and what the page hears is the item chosen there.)
    ASSERT_TRUE(watcher.call(session, item, "Scroll", g_variant_new("(is)", 3, "vertical")));
    ASSERT_TRUE(watcher.call(session, item, "Scroll", g_variant_new("(is)", -1, "horizontal")));
    const json expected = json::parse(R"([
      {"id": "vireon-status", "type": "Scroll", "delta": 3, "direction": "Down"},
      {"id": "vireon-status", "type": "Scroll", "delta": 1, "direction": "Left"}])");
    EXPECT_TRUE(session.waitUntil([&] { return heardTrayEvents(session) == expected; }, 5s))
        << heardTrayEvents(session).dump();

    auto removed = session.run(
        "main", "return await window.__TRELLIS__.tray.TrayIcon.removeById('vireon-status');");
    ASSERT_TRUE(removed) << removed.error().message;
    auto gone = watcher.property(session, item, "Title");
    EXPECT_FALSE(gone);
    EXPECT_FALSE(std::filesystem::exists(iconFile));
  });
}

}  // namespace
}  // namespace trellis::gtk::test
