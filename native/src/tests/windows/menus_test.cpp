// Menus and tray icons of the program on the Windows backend, driven as a local page in `main`
// drives them: through the real bridge, policy and modules on the stand-in runtime, and read back
// through the Win32 API (the window's menu, the open menu's window, the notification area's
// calls). With VIREON_MENU_SCREENSHOT=<folder> the menu-bar test, once its submenu is open,
// writes <folder>/ready and keeps the menu open until <folder>/done exists, so that a script can
// photograph the display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backend.hpp"
#include "driven_app.hpp"
#include "run_application.hpp"
#include "stand_in/stand_in_paths.hpp"
#include "tray_icons.hpp"
#include "trellis/win32/text.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"

namespace trellis::win32 {
namespace {

using nlohmann::json;
using stand_in::Probe;

// SetUp writes this under the version key's `pv` value, and product() points the runtime search at
// that key.
constexpr wchar_t kRuntimeVersion[] = L"120.0.2210.91";
// drive() puts this document in the view, and Page names it as the sender of each message it
// posts. The two uses have to agree, so both take the address from here.
constexpr wchar_t kLocalPage[] = L"http://trellis.localhost/index.html";
// The two numbers must differ, because events() tells menu payloads from tray payloads by the
// handler alone, out of one shared log.
constexpr int kMenuEvents = 501;
constexpr int kTrayEvents = 502;

// The visible menu window (a popup or a menu bar's open submenu), if any.
HWND openMenuWindow() {
  // The callback captures nothing, as EnumWindows needs a plain function, so the result travels
  // through the LPARAM. "#32768" is the system's window class for menus. Returning FALSE ends the
  // search at the first visible one; with no match the result stays null, which the steps read as
  // "not open yet".
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32768" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Keys for an open menu: its loop reads the thread's keyboard messages, whatever their window.
void pressForMenu(HWND window, std::initializer_list<UINT> keys) {
  // The keys are posted, not sent, so they wait in the queue until the menu's loop reads them,
  // even if the menu has yet to open. The 1 is a repeat count; bits 30 and 31 mark the key-up as
  // the release of a key that was down.
  for (const UINT key : keys) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 1u | (1u << 30) | (1u << 31));
  }
}

// Replaces the calling thread's whole keyboard table, where 0x80 means down. A key not in the list
// is therefore released, and an empty list releases them all. It has to run on the window's
// thread, which the steps and TearDown do.
void holdKeys(std::initializer_list<int> keys) {
  BYTE state[256] = {};
  for (const int key : keys) state[key] = 0x80;
  SetKeyboardState(state);
}

// Returns the text as the menu holds it, with the tab and accelerator and with doubled ampersands.
// A separator or a missing position gives an empty string.
std::wstring itemText(HMENU menu, int position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 255, MF_BYPOSITION);
  return text;
}

// GetMenuState answers a missing position with all bits set, so finding a flag set proves
// something only when the item is known to exist. The menu-bar test checks the item count first
// for that reason.
UINT itemState(HMENU menu, int position) {
  return GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

// The page in `main`: calls commands through the bridge and reads what was posted back.
class Page {
 public:
  // The probe is borrowed and must outlive the page. Its log is never cleared here, so whatever is
  // read through it covers the run from the start.
  Page(Probe& runtime, int view, std::string key)
      : runtime_(runtime), view_(view), key_(std::move(key)) {}

  // Waiting for the reply runs the message loop inside the step, for up to 5 s, so other queued
  // messages can be handled before this returns. A command that opens a menu would start the
  // menu's loop in here; such a command goes through post() instead.
  json call(std::string_view cmd, json payload = json::object()) {
    return replyTo(runtime_, view_, post(cmd, std::move(payload)));
  }
  // Posts a call without waiting for its reply: the loop is not run, so nothing the call leaves
  // for the loop (a menu with a loop of its own) runs inside the test's step. Its id.
  int post(std::string_view cmd, json payload = json::object()) {
    // The id is raised before use, so the first call is 1001, and no two calls of a page share
    // one. That lets a reply be picked out of the log by id alone.
    const json message{{"key", key_}, {"cmd", cmd}, {"payload", payload}, {"id", ++id_}};
    runtime_.postFromPage(view_, kLocalPage, widen(message.dump()).c_str());
    return id_;
  }
  // The reply to call `id` posted so far; null when there is none yet.
  json replied(int id) const { return postedReply(runtime_.log(view_), id); }
  // Checks with EXPECT, so a refused command is reported with its payload and the step still runs
  // on. A refusal yields null, and so does a command whose result is null; the callers that
  // compare with nullptr rely on the check in here to tell them apart.
  json ok(std::string_view cmd, json payload = json::object()) {
    const json reply = call(cmd, payload);
    EXPECT_TRUE(reply.contains("ok")) << cmd << " " << payload.dump() << ": " << reply.dump();
    return reply.value("ok", json());
  }
  // The mirror of ok(): the command has to be refused, and the message is returned for comparison.
  // An unexpected success is reported and gives an empty string.
  std::string err(std::string_view cmd, json payload) {
    const json reply = call(cmd, payload);
    EXPECT_TRUE(reply.contains("err")) << cmd << ": " << reply.dump();
    return reply.value("err", "");
  }
  // The payloads delivered so far to the listener `handler`.
  std::vector<json> events(int handler) const {
    // The log is parsed afresh on each call and the result is cumulative. Callers therefore
    // compare the full list, its size before and after, or its last entry, and never expect it to
    // start empty again.
    std::vector<json> found;
    for (const json& event : deliveredEvents(runtime_.log(view_))) {
      if (event.value("handler", -1) == handler) found.push_back(event.value("payload", json()));
    }
    return found;
  }
  // Goes through ok(), so the listener's registration has been answered before the step does
  // anything whose events it wants to see.
  void listen(std::string_view event, int handler) {
    ok("plugin:event|listen", {{"event", event}, {"handler", handler}});
  }
  // An image of `size` x `size` opaque pixels of one colour.
  std::uint32_t image(int size) {
    // Four numbers a pixel, row after row: a 48 x 48 image is 9216 entries. The returned resource
    // id is what menu items and tray icons take as their `icon`.
    std::vector<int> rgba;
    for (int i = 0; i < size * size; ++i) rgba.insert(rgba.end(), {200, 40, 40, 255});
    return ok("plugin:image|new", {{"rgba", rgba}, {"width", size}, {"height", size}})
        .get<std::uint32_t>();
  }
  // The resource id of the direct item `id` of menu `menu`.
  std::uint32_t item(std::uint32_t menu, std::string_view id) {
    return ok("plugin:menu|get", {{"rid", menu}, {"id", id}}).value("rid", 0u);
  }

 private:
  Probe& runtime_;
  int view_;
  std::string key_;
  int id_ = 1000;
};

// Every call the stand-in notification area received.
struct NotifyCall {
  DWORD message;
  HWND window;
  UINT uid;
  UINT flags;
  UINT callbackMessage;
  bool hasIcon;
  std::wstring tip;
  // Shares its storage with the timeout field in the Windows structure, so it means a version only
  // in a NIM_SETVERSION record.
  UINT version;
};
// The recorder is a plain function and can capture nothing, so the list it fills is static. It
// outlives a test, which is why the tray test clears it before it starts.
std::vector<NotifyCall>& notifyCalls() {
  static std::vector<NotifyCall> calls;
  return calls;
}
BOOL WINAPI recordNotifyCall(DWORD message, PNOTIFYICONDATAW data) {
  // The structure belongs to the caller, so what the checks need is copied out during the call.
  // Answering TRUE makes the backend take the call as accepted by the notification area.
  notifyCalls().push_back({message, data->hWnd, data->uID, data->uFlags, data->uCallbackMessage,
                           data->hIcon != nullptr, data->szTip, data->uVersion});
  return TRUE;
}
// Counts since the last clear, not since the last check, so the expected numbers in the tray test
// only grow: 1, 2, 2, 3 for NIM_ADD.
std::size_t countOf(DWORD message) {
  std::size_t count = 0;
  for (const NotifyCall& call : notifyCalls()) count += call.message == message ? 1 : 0;
  return count;
}

// SetUp fills two registry keys, product() builds the program against them, and drive() runs it
// while a list of steps acts as the page. The steps share state through the test's local
// variables, and all of them run on the window's own thread.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    versionKey_.set(L"pv", kRuntimeVersion);
    folderKey_.set(L"EBWebView", stand_in::runtimeFolder().native());
    versionLocation_ = versionKey_.location();
    folderLocation_ = folderKey_.location();
  }
  // The keyboard table belongs to the thread, not to a window. A test that stopped with Ctrl and
  // Shift held would otherwise hand them on to the next test.
  void TearDown() override { holdKeys({}); }

  // The context, the assets and the builder are the program's own; only the backend is made here,
  // so that it looks for its runtime in the fixture's two registry locations.
  App product() {
    auto backend = std::make_unique<Win32Backend>(
        RuntimeSearch{
            {&versionLocation_, 1}, {&folderLocation_, 1}, stand_in::testFolder() / L"no-loader"},
        std::make_unique<RecordingOpener>());
    auto context = vireon::buildAppContext(vireon::embeddedAssets());
    EXPECT_TRUE(context);
    auto app = vireon::productBuilder().build(std::move(*context), std::move(backend));
    EXPECT_TRUE(app) << app.error().message;
    return std::move(app).value();
  }

  // GetModuleHandleW neither loads the library nor holds it, so this is null until the backend has
  // loaded the runtime. drive() asks again on each tick for that reason.
  static Probe* probe() {
    HMODULE module = GetModuleHandleW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
    return module ? stand_in::probeOf(module) : nullptr;
  }

  // Runs the program: once its view shows the dashboard, `steps` run in turn, each on the loop's
  // ticks until it returns true; then the window closes. A step ends early on a fatal failure.
  void drive(const std::function<std::vector<std::function<bool(Page&)>>(HWND)>& makeSteps) {
    // The three stages share one tick function: wait for the view, run the steps, close the
    // window. Returning false means "again in 20 ms", and runDriven's 20 s limit covers all the
    // stages together.
    App app = product();
    const std::string key(app.invocationKey());
    std::unique_ptr<Page> page;
    std::vector<std::function<bool(Page&)>> steps;
    std::size_t step = 0;
    HWND window = nullptr;
    const int status = runDriven(app, [&] {
      Probe* runtime = probe();
      if (!page) {
        if (!runtime || runtime->views() == 0) return false;
        // The newest view is taken. The local page replaces its document only after the program's
        // own first navigation has shown up, and the steps are made last, since they need the
        // window.
        const int view = runtime->views() - 1;
        if (std::wstring(runtime->source(view)) != L"https://vireon.io/dashboard") return false;
        window = runtime->parentWindow(view);
        runtime->showDocument(view, kLocalPage);
        page = std::make_unique<Page>(*runtime, view, key);
        steps = makeSteps(window);
      }
      // Steps that are ready run back to back in one tick. A step that returns false starts again
      // from its top on the next tick, so it must do its waiting before anything that may not be
      // repeated. Failed EXPECTs do not stop the run; a fatal failure does.
      while (step < steps.size() && !::testing::Test::HasFatalFailure()) {
        if (!steps[step](*page)) return false;
        ++step;
      }
      // After an early stop a menu may still be open with its own loop running, so it is ended
      // first. The close is posted, which lets this tick return and the timer be removed before
      // the window handles it.
      if (openMenuWindow()) EndMenu();
      PostMessageW(window, WM_CLOSE, 0, 0);
      return true;
    });
    // A run that hits the time limit also ends with status 0, so the step count is what shows how
    // far it got. The number printed is the zero-based index of the step that never returned true.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(step, steps.size()) << "stopped at step " << step;
  }

  // product() passes the addresses of the two locations to the runtime search, so they are members
  // that live as long as the test, next to the keys they were taken from.
  stand_in::TestKey versionKey_{L"menus-version"};
  stand_in::TestKey folderKey_{L"menus-folder"};
  RegistryLocation versionLocation_{};
  RegistryLocation folderLocation_{};
};

// Five steps: build and use the menu, wait for a key that goes through the loop, close the handles
// and open the menu, hold it open for a screenshot if asked, then replace it. `shownBar` is
// carried through them to prove that the window keeps the same menu until the last step.
TEST_F(MenusTest, WindowMenuBarShowsTheModelAndItsItemsAndKeysReachThePage) {
  std::uint32_t root = 0, file = 0, save = 0, wrap = 0, off = 0;
  std::string rootId;
  HMENU shownBar = nullptr;
  // Zero until the tick that first finds the menu open; the half second allowed for painting is
  // counted from there.
  ULONGLONG openSince = 0;
  const char* screenshots = std::getenv("VIREON_MENU_SCREENSHOT");
  // Running total of Save events. It goes to 1 by a direct command, 2 by an accelerator in the
  // view, 3 by a key posted to the window, and 4 after the handles are closed.
  const auto saves = [](Page& page) {
    std::size_t count = 0;
    for (const json& event : page.events(kMenuEvents)) count += event == json{{"id", "save"}};
    return count;
  };
  drive([&](HWND window) -> std::vector<std::function<bool(Page&)>> {
    // `window` is captured by value because it is a parameter of the function that makes the list,
    // gone before the first step runs. The test's own variables outlive drive() and can be
    // captured by reference.
    return {
        [&, window](Page& page) {
          SCOPED_TRACE("a menu of every kind as the window's menu bar, read back");
          page.listen("trellis://menu", kMenuEvents);
          const std::uint32_t picture = page.image(48);
          // The checks below go by position in the File menu: 0 Save, 1 Word wrap, 2 separator, 3
          // Picture, 4 Off, 5 More, 6 Copy. Changing the order here changes them all.
          const json made = page.ok(
              "plugin:menu|new",
              {{"kind", "Menu"},
               {"items",
                {{{"kind", "Submenu"},
                  {"id", "file"},
                  {"text", "File"},
                  {"items",
                   {{{"kind", "MenuItem"},
                     {"id", "save"},
                     {"text", "Save"},
                     {"accelerator", "CmdOrCtrl+Shift+S"}},
                    {{"kind", "Check"},
                     {"id", "wrap"},
                     {"text", "Word wrap"},
                     {"checked", false},
                     {"accelerator", "Alt+W"}},
                    {{"kind", "Predefined"}, {"item", "separator"}},
                    {{"kind", "Icon"}, {"id", "picture"}, {"text", "Picture"}, {"icon", picture}},
                    {{"kind", "MenuItem"},
                     {"id", "off"},
                     {"text", "Off"},
                     {"enabled", false},
                     {"accelerator", "Ctrl+O"}},
                    {{"kind", "Submenu"},
                     {"id", "more"},
                     {"text", "More"},
                     {"items", {{{"kind", "MenuItem"}, {"id", "deep"}, {"text", "Deep & far"}}}}},
                    {{"kind", "Predefined"}, {"item", "copy"}}}}},
                 {{"kind", "MenuItem"}, {"id", "top"}, {"text", "Top"}}}}});
          root = made.value("rid", 0u);
          rootId = made.value("id", "");
          EXPECT_EQ(page.ok("plugin:menu|set_as_window_menu", {{"rid", root}}), nullptr);
          // The lookup finds direct items only, so File is fetched from the root first and its
          // items from File.
          file = page.item(root, "file");
          save = page.item(file, "save");
          wrap = page.item(file, "wrap");
          off = page.item(file, "off");

          shownBar = GetMenu(window);
          EXPECT_TRUE(IsMenu(shownBar));
          EXPECT_EQ(GetMenuItemCount(shownBar), 2);
          EXPECT_EQ(itemText(shownBar, 0), L"File");
          EXPECT_EQ(itemText(shownBar, 1), L"Top");
          HMENU fileMenu = GetSubMenu(shownBar, 0);
          EXPECT_EQ(GetMenuItemCount(fileMenu), 7);
          EXPECT_EQ(itemText(fileMenu, 0), L"Save\tCtrl+Shift+S");
          EXPECT_EQ(itemText(fileMenu, 1), L"Word wrap\tAlt+W");
          EXPECT_EQ(itemState(fileMenu, 1) & MF_CHECKED, 0u);
          EXPECT_NE(itemState(fileMenu, 2) & MF_SEPARATOR, 0u);
          // Zeroed first, so that a failed query leaves a null bitmap and the check below fails
          // instead of reading garbage.
          MENUITEMINFOW icon{};
          icon.cbSize = sizeof(icon);
          icon.fMask = MIIM_BITMAP;
          GetMenuItemInfoW(fileMenu, 3, TRUE, &icon);
          EXPECT_NE(icon.hbmpItem, nullptr);
          EXPECT_NE(itemState(fileMenu, 4) & MF_GRAYED, 0u);
          // A single ampersand would underline the next letter as a mnemonic, so the literal one
          // in "Deep & far" has to reach Windows doubled.
          EXPECT_EQ(itemText(GetSubMenu(fileMenu, 5), 0), L"Deep && far");
          EXPECT_EQ(itemText(fileMenu, 6), L"Copy");

          SCOPED_TRACE("changes show at once");
          page.ok("plugin:menu|set_text", {{"rid", save}, {"text", "Save all"}});
          page.ok("plugin:menu|set_checked", {{"rid", wrap}, {"checked", true}});
          EXPECT_EQ(itemText(fileMenu, 0), L"Save all\tCtrl+Shift+S");
          EXPECT_NE(itemState(fileMenu, 1) & MF_CHECKED, 0u);
          // The menu is changed in place: `fileMenu`, fetched before the edits, already shows
          // them, and the bar has not been swapped for a new one.
          EXPECT_EQ(GetMenu(window), shownBar);

          SCOPED_TRACE("choosing items");
          // Sent, not posted, so each command is finished before the events are read. Three
          // commands give two events, as Off is disabled. Word wrap was just set to checked, so
          // choosing it reports the new state, false.
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(fileMenu, 0), 0), 0);
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(fileMenu, 1), 0), 0);
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(fileMenu, 4), 0), 0);
          EXPECT_EQ(page.events(kMenuEvents),
                    (std::vector<json>{{{"id", "save"}}, {{"id", "wrap"}, {"checked", false}}}));
          EXPECT_EQ(itemState(fileMenu, 1) & MF_CHECKED, 0u);
          // The predefined item acts on the page and raises nothing.
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(fileMenu, 6), 0), 0);
          EXPECT_EQ(page.events(kMenuEvents).size(), 2u);
          Probe& runtime = *probe();
          const std::wstring log = runtime.log(runtime.views() - 1);
          EXPECT_NE(log.find(L"ExecuteScript document.execCommand(\"copy\");"), std::wstring::npos);

          SCOPED_TRACE("accelerators while the view has focus");
          const int view = runtime.views() - 1;
          // Takes only WM_COMMAND out of the window's queue, so that a command posted by a key
          // press is carried out before the next check without the rest of the loop running.
          const auto dispatchCommands = [window] {
            MSG message;
            while (PeekMessageW(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
              DispatchMessageW(&message);
            }
          };
          // pressKey passes only the letter; the modifiers come from the thread's keyboard table,
          // so they have to be set before each press. A true answer means the key was claimed and
          // goes no further.
          holdKeys({VK_CONTROL, VK_SHIFT});
          EXPECT_TRUE(runtime.pressKey(view, 'S', wv::kKeyDown, false));
          dispatchCommands();
          EXPECT_EQ(saves(page), 2u);
          // Held down: the runtime still hears nothing of it, and nothing happens again.
          EXPECT_TRUE(runtime.pressKey(view, 'S', wv::kKeyDown, true));
          EXPECT_FALSE(runtime.pressKey(view, 'S', wv::kKeyUp, false));
          dispatchCommands();
          EXPECT_EQ(saves(page), 2u);
          holdKeys({VK_MENU});
          // With Alt held, Windows reports a key as a system key. Word wrap was left unchecked
          // above, so this press turns it on again.
          EXPECT_TRUE(runtime.pressKey(view, 'W', wv::kSystemKeyDown, false));
          dispatchCommands();
          EXPECT_EQ(page.events(kMenuEvents).back(), (json{{"id", "wrap"}, {"checked", true}}));
          // A disabled item's key does nothing; a key of no item goes on to the runtime and page.
          const std::size_t before = page.events(kMenuEvents).size();
          holdKeys({VK_CONTROL});
          EXPECT_TRUE(runtime.pressKey(view, 'O', wv::kKeyDown, false));
          EXPECT_FALSE(runtime.pressKey(view, 'Q', wv::kKeyDown, false));
          EXPECT_FALSE(runtime.pressKey(view, 'S', wv::kKeyDown, false));  // Shift not held
          dispatchCommands();
          EXPECT_EQ(page.events(kMenuEvents).size(), before);

          // The window itself focused: the key reaches the loop, which finds the item.
          holdKeys({VK_CONTROL, VK_SHIFT});
          // Posted, so it is handled only once this step has returned and the loop runs; the next
          // step waits for the third Save. Ctrl and Shift must stay down until then, which is why
          // they are released only in the step after that.
          PostMessageW(window, WM_KEYDOWN, 'S', 1);
          return true;
        },
        [&](Page& page) { return saves(page) == 3; },
        [&, window](Page& page) {
          SCOPED_TRACE("every handle closed: the window keeps its menu, which still works");
          holdKeys({});
          for (const std::uint32_t rid : {save, wrap, off, file, root}) {
            EXPECT_EQ(page.ok("plugin:resources|close", {{"rid", rid}}), nullptr);
          }
          EXPECT_EQ(GetMenu(window), shownBar);
          EXPECT_TRUE(IsMenu(shownBar));
          // Forces the frame and menu bar to be drawn now that the page holds no handle, so
          // anything the drawing needs must have been kept by the window itself.
          RedrawWindow(window, nullptr, nullptr,
                       RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
          DrawMenuBar(window);
          HMENU fileMenu = GetSubMenu(shownBar, 0);
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(fileMenu, 0), 0), 0);
          EXPECT_EQ(saves(page), 4u);
          // The user opens the menu bar and its first menu.
          PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
          pressForMenu(window, {VK_DOWN});
          return true;
        },
        [&](Page&) {
          // The menu's loop dispatches timer messages too, so ticks keep coming while it is open.
          // Waiting for the `done` file counts against the 20 s limit of the whole run.
          if (!openMenuWindow()) return false;
          if (!screenshots) return true;
          if (openSince == 0) openSince = GetTickCount64();
          // Painted by now; the script photographs the display until it says done.
          if (GetTickCount64() - openSince < 500) return false;
          const std::filesystem::path folder = widen(screenshots);
          if (!std::filesystem::exists(folder / "ready")) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "ready").put('\n');
          }
          return std::filesystem::exists(folder / "done");
        },
        [&, window](Page& page) {
          SCOPED_TRACE("the menu closes; another replaces it and the first is destroyed");
          // The menu's window may outlast this call, so the step tries again until it has gone.
          // Repeating EndMenu does no harm, and nothing before the return creates anything.
          EndMenu();
          if (openMenuWindow()) return false;
          const json other = page.ok(
              "plugin:menu|new",
              json::parse(R"({"kind": "Menu", "items": [{"kind": "MenuItem", "text": "Only"}]})"));
          const json replaced =
              page.ok("plugin:menu|set_as_window_menu", {{"rid", other.value("rid", 0u)}});
          // Setting a window menu answers with the one it replaces. The first time that was null;
          // now it is the original root, still known by its id although its handles were closed.
          EXPECT_EQ(replaced.value("id", ""), rootId);
          EXPECT_EQ(replaced.value("kind", ""), "Menu");
          EXPECT_NE(GetMenu(window), shownBar);
          EXPECT_FALSE(IsMenu(shownBar));
          EXPECT_EQ(itemText(GetMenu(window), 0), L"Only");
          return true;
        },
    };
  });
}

TEST_F(MenusTest, PopupOpensAtItsLogicalPositionAndDeliversTheChosenItem) {
  POINT expected{};
  int popup = 0;
  drive([&](HWND window) -> std::vector<std::function<bool(Page&)>> {
    return {
        [&, window](Page& page) {
          page.listen("trellis://menu", kMenuEvents);
          const json made = page.ok("plugin:menu|new", json::parse(R"({"kind": "Menu", "items": [
              {"kind": "MenuItem", "id": "first", "text": "First"},
              {"kind": "Check", "id": "second", "text": "Second"}]})"));
          popup =
              page.post("plugin:menu|popup", {{"rid", made.value("rid", 0u)},
                                              {"at", {{"x", 10}, {"y", 20}, {"type", "Logical"}}}});
          // The position is logical and relative to the client area. At 144 DPI the scale is 1.5,
          // so (10, 20) becomes (15, 30) before it is turned into screen coordinates.
          const double scale = GetDpiForWindow(window) / 96.0;
          expected = {static_cast<LONG>(10 * scale), static_cast<LONG>(20 * scale)};
          ClientToScreen(window, &expected);
          return true;
        },
        [&, window](Page& page) {
          HWND menu = openMenuWindow();
          if (!menu) return false;
          // Answered before it showed: the page is not held up by the menu's own loop.
          const json reply = page.replied(popup);
          EXPECT_TRUE(reply.contains("ok")) << reply.dump();
          RECT at{};
          GetWindowRect(menu, &at);
          EXPECT_NEAR(at.left, expected.x, 2);
          EXPECT_NEAR(at.top, expected.y, 2);
          // The first Down selects First, the second Down Second, and Return chooses it. Second
          // starts unchecked, so its event carries `checked` as true.
          pressForMenu(window, {VK_DOWN, VK_DOWN, VK_RETURN});
          return true;
        },
        [&](Page& page) {
          if (page.events(kMenuEvents).empty()) return false;
          EXPECT_EQ(page.events(kMenuEvents),
                    (std::vector<json>{{{"id", "second"}, {"checked", true}}}));
          EXPECT_EQ(openMenuWindow(), nullptr);
          return true;
        },
    };
  });
}

// The full monitor rectangle, not the work area, since a fullscreen window also covers the
// taskbar.
RECT monitorOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcMonitor;
}

RECT frameOf(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  return frame;
}

// The window's fullscreen fact is the window's own state: the predefined item makes it true and
// false again, minimising keeps it, and a window that something else made fill its monitor without
// a frame is fullscreen too.
TEST_F(MenusTest, TheFullscreenFactFollowsTheWindowWhateverMadeItFullscreen) {
  drive([&](HWND window) -> std::vector<std::function<bool(Page&)>> {
    return {[&, window](Page& page) {
      const json made = page.ok("plugin:menu|new", json::parse(R"({"kind": "Menu", "items": [
          {"kind": "Submenu", "text": "View", "items": [
            {"kind": "Predefined", "item": "fullscreen"},
            {"kind": "Predefined", "item": "minimize"}]}]})"));
      page.ok("plugin:menu|set_as_window_menu", {{"rid", made.value("rid", 0u)}});
      HMENU view = GetSubMenu(GetMenu(window), 0);
      // Position 0 is Fullscreen and 1 is Minimize. The command is sent, so the window has changed
      // by the time its frame is read.
      const auto choose = [&](int position) {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(view, position), 0), 0);
      };
      const auto fullscreen = [&] { return page.ok("plugin:window|is_fullscreen"); };
      // Kept from before the first change; leaving fullscreen must bring back exactly this
      // rectangle, not just some framed one.
      const RECT framed = frameOf(window);
      const RECT monitor = monitorOf(window);
      EXPECT_EQ(fullscreen(), false);

      SCOPED_TRACE("the Fullscreen item");
      choose(0);
      RECT now = frameOf(window);
      EXPECT_TRUE(EqualRect(&now, &monitor));
      EXPECT_EQ(fullscreen(), true);

      SCOPED_TRACE("minimised and back");
      choose(1);
      EXPECT_TRUE(IsIconic(window));
      EXPECT_EQ(fullscreen(), true);
      ShowWindow(window, SW_RESTORE);
      now = frameOf(window);
      EXPECT_TRUE(EqualRect(&now, &monitor));
      EXPECT_EQ(fullscreen(), true);

      SCOPED_TRACE("the item again: the frame is back");
      choose(0);
      now = frameOf(window);
      EXPECT_TRUE(EqualRect(&now, &framed));
      EXPECT_EQ(fullscreen(), false);

      SCOPED_TRACE("made to fill the monitor without a frame by something else");
      const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
      // Clearing these bits removes the caption and sizing border. Windows applies a style change
      // to the frame only on a SetWindowPos with SWP_FRAMECHANGED, so the two calls belong
      // together.
      SetWindowLongPtrW(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
      SetWindowPos(window, nullptr, monitor.left, monitor.top, monitor.right - monitor.left,
                   monitor.bottom - monitor.top, SWP_NOZORDER | SWP_FRAMECHANGED);
      EXPECT_EQ(fullscreen(), true);
      // Covering the monitor with its frame on is only a large window.
      SetWindowLongPtrW(window, GWL_STYLE, style);
      // The flags make the zero position and size ignored, so the window still covers the monitor
      // and only the frame has come back. The fact must turn false on that alone.
      SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      EXPECT_EQ(fullscreen(), false);
      return true;
    }};
  });
}

// The edge of the bitmap the menu bar's first menu shows for its item at `position`; 0 for none.
LONG iconEdge(HWND window, int position) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof(item);
  item.fMask = MIIM_BITMAP;
  GetMenuItemInfoW(GetSubMenu(GetMenu(window), 0), static_cast<UINT>(position), TRUE, &item);
  BITMAP bitmap{};
  // Both a missing bitmap and a handle that is no real bitmap give 0, so callers can use 0 for "no
  // icon".
  if (!item.hbmpItem || !GetObjectW(item.hbmpItem, sizeof(bitmap), &bitmap)) return 0;
  EXPECT_EQ(bitmap.bmWidth, bitmap.bmHeight);
  return bitmap.bmWidth;
}

// Moved to a monitor of another scale, the window's menu bar draws its icons at that scale's
// small-icon size, in the menu it already shows.
TEST_F(MenusTest, MenuIconsAreDrawnAgainForTheNewScaleWhenTheWindowMoves) {
  drive([&](HWND window) -> std::vector<std::function<bool(Page&)>> {
    return {[&, window](Page& page) {
      const json made =
          page.ok("plugin:menu|new",
                  {{"kind", "Menu"},
                   {"items",
                    {{{"kind", "Submenu"},
                      {"text", "File"},
                      {"items",
                       {{{"kind", "Icon"},
                         {"id", "picture"},
                         {"text", "Picture"},
                         {"icon", page.image(48)}},
                        {{"kind", "MenuItem"}, {"id", "plain"}, {"text", "Plain"}}}}}}}});
      page.ok("plugin:menu|set_as_window_menu", {{"rid", made.value("rid", 0u)}});
      HMENU bar = GetMenu(window);
      const UINT dpi = GetDpiForWindow(window);
      const LONG first = iconEdge(window, 0);
      EXPECT_GT(first, 0);
      // Without a starting size the comparisons below would expect 0 and prove nothing. Returning
      // true still lets drive() close the window.
      if (first == 0) return true;
      // From 96 DPI this goes to 192, 144 and back to 96, so a 16-pixel icon must become 32, 24
      // and 16. Ending on the starting scale shows that sizes follow the scale and are not scaled
      // up from the last result.
      for (const UINT to : {dpi * 2, dpi * 3 / 2, dpi}) {
        SCOPED_TRACE(to);
        // The message must carry a suggested rectangle; passing the current frame keeps the window
        // where it is. Sending it does not change the DPI Windows reports for the window, so the
        // new scale can come only from the message.
        RECT suggested = frameOf(window);
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(to, to),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(iconEdge(window, 0), MulDiv(first, static_cast<int>(to), static_cast<int>(dpi)));
        EXPECT_EQ(iconEdge(window, 1), 0);
        EXPECT_EQ(GetMenu(window), bar);
      }
      return true;
    }};
  });
}

TEST_F(MenusTest, TrayIconsReachTheNotificationAreaAndTheirClicksThePage) {
  notifyCalls().clear();
  // The recorder goes in before the program starts, and the previous function is kept for the end
  // of the test.
  const NotifyIconCall real = replaceNotifyIconCall(&recordNotifyCall);
  std::uint32_t tray = 0;
  HWND trayWindow = nullptr;
  UINT uid = 0;
  // Follows the version 4 layout of notification messages: the position is in wParam, the event in
  // the low word of lParam and the icon's id in the high word. `trayWindow` and `uid` are filled
  // in by the first step, so it must not be used before that.
  const auto send = [&](UINT event, int x, int y) {
    return SendMessageW(trayWindow, TrayIcons::kCallbackMessage, MAKEWPARAM(x, y),
                        MAKELPARAM(event, uid));
  };
  drive([&](HWND) -> std::vector<std::function<bool(Page&)>> {
    return {
        [&](Page& page) {
          SCOPED_TRACE("a new icon with a picture, a tooltip and a menu");
          page.listen("trellis://menu", kMenuEvents);
          page.listen("trellis://tray", kTrayEvents);
          const json menu = page.ok("plugin:menu|new", json::parse(R"({"kind": "Menu", "items": [
              {"kind": "MenuItem", "id": "tray-item", "text": "Open"}]})"));
          const json made = page.ok("plugin:tray|new", {{"id", "status"},
                                                        {"icon", page.image(64)},
                                                        {"tooltip", "Vireon is up"},
                                                        {"menu", menu.value("rid", 0u)},
                                                        {"menuOnLeftClick", false}});
          EXPECT_EQ(made.value("id", ""), "status");
          tray = made.value("rid", 0u);
          EXPECT_EQ(countOf(NIM_ADD), 1u);
          EXPECT_EQ(countOf(NIM_SETVERSION), 1u);
          if (notifyCalls().empty()) return true;
          // Refers into the list, which may move when a later call is recorded. The window and id
          // are copied out below, before the next command that adds a record.
          const NotifyCall& added = notifyCalls().front();
          EXPECT_EQ(added.message, static_cast<DWORD>(NIM_ADD));
          EXPECT_TRUE(added.hasIcon);
          EXPECT_EQ(added.tip, L"Vireon is up");
          EXPECT_EQ(added.flags & (NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP),
                    static_cast<UINT>(NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP));
          EXPECT_EQ(added.callbackMessage, TrayIcons::kCallbackMessage);
          EXPECT_EQ(notifyCalls()[1].version, static_cast<UINT>(NOTIFYICON_VERSION_4));
          trayWindow = added.window;
          uid = added.uid;
          EXPECT_TRUE(IsWindow(trayWindow));

          SCOPED_TRACE("clicks that open no menu reach the page with the icon's position");
          // Five messages, four events. The left button reaches the page because the icon was made
          // with `menuOnLeftClick` false; otherwise it would be expected to open the menu.
          send(WM_LBUTTONDOWN, 300, 400);
          send(WM_LBUTTONUP, 300, 400);
          send(WM_LBUTTONDBLCLK, 300, 400);
          send(WM_MOUSEMOVE, 301, 402);
          send(NIN_SELECT, 300, 400);  // the taskbar's own notice: nothing
          std::vector<json> events = page.events(kTrayEvents);
          for (json& event : events) event.erase("rect");  // where the area can tell
          const json at{{"x", 300}, {"y", 400}};
          EXPECT_EQ(
              events,
              (std::vector<json>{
                  {{"id", "status"},
                   {"type", "Click"},
                   {"button", "Left"},
                   {"buttonState", "Down"},
                   {"position", at}},
                  {{"id", "status"},
                   {"type", "Click"},
                   {"button", "Left"},
                   {"buttonState", "Up"},
                   {"position", at}},
                  {{"id", "status"}, {"type", "DoubleClick"}, {"button", "Left"}, {"position", at}},
                  {{"id", "status"}, {"type", "Move"}, {"position", {{"x", 301}, {"y", 402}}}},
              }));

          SCOPED_TRACE("a long tooltip is cut before a surrogate pair it would split");
          // The tooltip field holds 128 UTF-16 units with its terminator, so 127 remain for text.
          // The four-byte character takes units 127 and 128; a cut at 127 would keep half of it,
          // so the text must stop at 126.
          const std::string tip = std::string(126, 'a') + "\xF0\x9F\x98\x80" + std::string(72, 'b');
          page.ok("plugin:tray|set_tooltip", {{"rid", tray}, {"tooltip", tip}});
          EXPECT_EQ(notifyCalls().back().message, static_cast<DWORD>(NIM_MODIFY));
          EXPECT_EQ(notifyCalls().back().tip, std::wstring(126, L'a'));

          SCOPED_TRACE("what Windows does not show: accepted, or refused where a page would see");
          const std::size_t calls = notifyCalls().size();
          page.ok("plugin:tray|set_title", {{"rid", tray}, {"title", "Vireon"}});
          page.ok("plugin:tray|set_temp_dir_path", {{"rid", tray}, {"path", "C:\\Temp"}});
          EXPECT_EQ(
              page.err("plugin:tray|set_icon_as_template", {{"rid", tray}, {"asTemplate", true}}),
              "a template tray icon is not available on this platform");
          EXPECT_EQ(notifyCalls().size(),
                    calls + 2);  // the two accepted ones, redrawn as they were

          SCOPED_TRACE("the taskbar restarts: visible icons are added again");
          // Registering the same name gives the same message number across the session, so this is
          // the one the taskbar broadcasts when it starts.
          const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
          SendMessageW(trayWindow, taskbarCreated, 0, 0);
          // Additions go from 1 to 2 here, stay at 2 when the taskbar restarts while the icon is
          // hidden, and reach 3 when it is shown again. The version has to be set again after an
          // addition, so NIM_SETVERSION comes last.
          EXPECT_EQ(countOf(NIM_ADD), 2u);
          EXPECT_EQ(notifyCalls().back().message, static_cast<DWORD>(NIM_SETVERSION));
          page.ok("plugin:tray|set_visible", {{"rid", tray}, {"visible", false}});
          EXPECT_EQ(notifyCalls().back().message, static_cast<DWORD>(NIM_DELETE));
          SendMessageW(trayWindow, taskbarCreated, 0, 0);
          EXPECT_EQ(countOf(NIM_ADD), 2u);
          page.ok("plugin:tray|set_visible", {{"rid", tray}, {"visible", true}});
          EXPECT_EQ(countOf(NIM_ADD), 3u);

          SCOPED_TRACE("a right click opens the menu");
          // Posted for the same reason as the menu bar's opening: the menu's loop must not run
          // inside this step.
          PostMessageW(trayWindow, TrayIcons::kCallbackMessage, MAKEWPARAM(50, 60),
                       MAKELPARAM(WM_RBUTTONUP, uid));
          return true;
        },
        [&](Page&) {
          if (!openMenuWindow()) return false;
          // Windows closes a notification icon's menu on a click elsewhere only if its owner is
          // the foreground window, so the backend has to bring it forward first.
          EXPECT_EQ(GetForegroundWindow(), trayWindow);
          pressForMenu(trayWindow, {VK_DOWN, VK_RETURN});
          return true;
        },
        [&](Page& page) {
          if (page.events(kMenuEvents).empty()) return false;
          EXPECT_EQ(page.events(kMenuEvents), (std::vector<json>{{{"id", "tray-item"}}}));

          SCOPED_TRACE("removal by id, and by closing the last handle");
          EXPECT_EQ(page.ok("plugin:tray|remove_by_id", {{"id", "status"}}), nullptr);
          EXPECT_EQ(notifyCalls().back().message, static_cast<DWORD>(NIM_DELETE));
          EXPECT_EQ(notifyCalls().back().uid, uid);
          EXPECT_EQ(page.ok("plugin:tray|get_by_id", {{"id", "status"}}), nullptr);
          const std::size_t events = page.events(kTrayEvents).size();
          // The tray window still receives messages for the removed id; they must not raise
          // events.
          send(WM_LBUTTONUP, 1, 1);
          EXPECT_EQ(page.events(kTrayEvents).size(), events);

          const json second = page.ok("plugin:tray|new", {{"id", "second"}});
          // Adding an icon ends with NIM_SETVERSION, so the last record carries the new id. Zero
          // stands for an icon that was not added and fails the check below.
          const UINT secondUid =
              notifyCalls().back().message == NIM_SETVERSION ? notifyCalls().back().uid : 0;
          EXPECT_NE(secondUid, 0u);
          page.ok("plugin:resources|close", {{"rid", second.value("rid", 0u)}});
          EXPECT_EQ(notifyCalls().back().message, static_cast<DWORD>(NIM_DELETE));
          EXPECT_EQ(notifyCalls().back().uid, secondUid);
          return true;
        },
    };
  });
  // Put back only after drive() has returned and destroyed the program, so calls made while it
  // shuts down still go to the recorder.
  replaceNotifyIconCall(real);
}

}  // namespace
}  // namespace trellis::win32
