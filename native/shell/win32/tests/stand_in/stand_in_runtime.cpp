// A stand-in for the web-view runtime, built as a DLL from the same declarations the host uses.
// It exports the runtime DLL's entry point and the documented loader's, so the host reaches it
// through its real loading path, records every call, completes creation asynchronously through
// the host's message loop as the runtime does, and raises events when a test asks (Probe).
#include <windows.h>
// After windows.h: making a folder with its parents.
#include <shlobj.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com.hpp"
#include "stand_in_probe.hpp"
#include "webview_abi.hpp"

namespace trellis::win32::stand_in {
namespace {

// The method lists name the runtime's types as they are declared, inside wv.
using namespace wv;

// Applied by the method lists in webview_abi.hpp, once per (name, parameters) pair, where `params`
// brings its own parentheses. Each pair becomes an override that answers E_NOTIMPL, so a
// `...Defaults` struct can be instantiated at once and a class derived from it overrides just the
// methods it supports. If the host starts using another method, it gets E_NOTIMPL until an
// override is written here.
#define STAND_IN_NOT_IMPLEMENTED(name, params) \
  HRESULT STDMETHODCALLTYPE name params override { return E_NOTIMPL; }

// A newer version of an interface answers for the older ones too: its vtable begins with theirs.
template <class Newer, class... Older>
struct AnswersFor : ComObject<Newer> {
  // Takes the older identities itself and leaves every other one to ComObject. The pointer handed
  // out is the `Newer` one in each case, which works only while each type in `Older` has a vtable
  // that is a prefix of `Newer`'s. Listing an unrelated interface here would compile and then
  // dispatch calls to the wrong slots.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // A fold over the pack: it is true as soon as one of the older identities equals `iid`. A null
    // `out` skips this branch and goes to the base.
    if (out && (IsEqualIID(iid, Older::iid) || ...)) {
      *out = static_cast<Newer*>(this);
      // By COM's rule, a pointer returned from QueryInterface carries a reference that the caller
      // releases.
      this->AddRef();
      return S_OK;
    }
    return ComObject<Newer>::QueryInterface(iid, out);
  }
  // The same object seen as the oldest version, as the runtime hands arguments to handlers.
  template <class Oldest>
  Oldest* as() {
    // Adds no reference: the result is valid only as long as something else keeps the object
    // alive. Callers either wrap it at once with `adopt`, which takes over the reference the
    // object was created with, or pass it to a handler while a ComPtr still holds the arguments.
    return reinterpret_cast<Oldest*>(static_cast<Newer*>(this));
  }
};

// The base of Environment. It answers for version 5 and for the first version; Environment narrows
// that again while a test has version 5 switched off.
struct EnvironmentDefaults
    : AnswersFor<wv::ICoreWebView2Environment5, wv::ICoreWebView2Environment> {
  TRELLIS_WV_ENVIRONMENT_5(STAND_IN_NOT_IMPLEMENTED)
};
struct ControllerDefaults : ComObject<wv::ICoreWebView2Controller> {
  TRELLIS_WV_CONTROLLER(STAND_IN_NOT_IMPLEMENTED)
};
// The base of WebView, seen by the host as version 22 or as the first version. Versions in between
// are not listed, so a query for one of them is left to ComObject.
struct WebViewDefaults : AnswersFor<wv::ICoreWebView2_22, wv::ICoreWebView2> {
  TRELLIS_WV_WEBVIEW_22(STAND_IN_NOT_IMPLEMENTED)
};
struct SettingsDefaults : ComObject<wv::ICoreWebView2Settings> {
  TRELLIS_WV_SETTINGS(STAND_IN_NOT_IMPLEMENTED)
};
struct ResponseDefaults : ComObject<wv::ICoreWebView2WebResourceResponse> {
  TRELLIS_WV_WEB_RESOURCE_RESPONSE(STAND_IN_NOT_IMPLEMENTED)
};
struct RequestDefaults : ComObject<wv::ICoreWebView2WebResourceRequest> {
  TRELLIS_WV_WEB_RESOURCE_REQUEST(STAND_IN_NOT_IMPLEMENTED)
};
struct ResourceArgsDefaults : ComObject<wv::ICoreWebView2WebResourceRequestedEventArgs> {
  TRELLIS_WV_WEB_RESOURCE_REQUESTED_ARGS(STAND_IN_NOT_IMPLEMENTED)
};
struct MessageArgsDefaults : ComObject<wv::ICoreWebView2WebMessageReceivedEventArgs> {
  TRELLIS_WV_WEB_MESSAGE_RECEIVED_ARGS(STAND_IN_NOT_IMPLEMENTED)
};
struct NewWindowArgsDefaults : ComObject<wv::ICoreWebView2NewWindowRequestedEventArgs> {
  TRELLIS_WV_NEW_WINDOW_REQUESTED_ARGS(STAND_IN_NOT_IMPLEMENTED)
};
struct ContentLoadingArgsDefaults : ComObject<wv::ICoreWebView2ContentLoadingEventArgs> {
  TRELLIS_WV_CONTENT_LOADING_ARGS(STAND_IN_NOT_IMPLEMENTED)
};
struct NavigationStartingArgsDefaults : ComObject<wv::ICoreWebView2NavigationStartingEventArgs> {
  TRELLIS_WV_NAVIGATION_STARTING_ARGS(STAND_IN_NOT_IMPLEMENTED)
};

// The logs hold one call per line, so a script or an HTML page has to lose its line breaks before
// it is noted. Every break character becomes one space, so "a\r\nb" turns into "a", two spaces and
// "b"; a test that compares log text has to expect both.
std::wstring oneLine(std::wstring_view text) {
  std::wstring line(text);
  for (wchar_t& c : line) {
    if (c == L'\n' || c == L'\r') c = L' ';
  }
  return line;
}

// The scheme and authority of an address, which is all the runtime tells of a permission's
// requester.
std::wstring originOf(std::wstring_view url) {
  const std::size_t scheme = url.find(L"://");
  // An address without "://", such as "about:blank", is returned whole.
  if (scheme == std::wstring_view::npos) return std::wstring(url);
  // When no delimiter follows the authority, find_first_of gives npos and substr then keeps
  // everything to the end.
  return std::wstring(url.substr(0, url.find_first_of(L"/?#", scheme + 3)));
}

// Matches the whole of `text`, not a part of it, and treats only `*` as special, standing for any
// run of characters, even an empty one. For "a*c" and "abc": the `a` matches, then `*` tries to
// skip nothing ("bc" does not fit "c"), then one character ("c" fits), and both sides end empty,
// which is a match. The comparison is case-sensitive.
bool globMatches(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == L'*') {
    // The bound includes text.size() so that a `*` can take everything that is left; without it a
    // pattern that ends in `*` would fail, since the empty rest is what the empty pattern matches.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (globMatches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         globMatches(pattern.substr(1), text.substr(1));
}

// The module this code was linked into, found from the address of one of its own functions;
// GetModuleHandleW(nullptr) would give the test program instead. Window classes are registered
// under this instance because their code lives in the DLL.
HINSTANCE thisDll() {
  HINSTANCE instance = nullptr;
  // UNCHANGED_REFCOUNT means that the handle is only looked up, so nobody has to call FreeLibrary
  // for it.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&globMatches), &instance);
  return instance;
}

// Completions run from the host's message loop, as the runtime's do.
class Mailbox {
 public:
  // Queues `work` and posts one WM_APP for it, so that messages and queue entries stay paired and
  // work runs in the order it was posted. It never runs inside this call, only when the thread
  // that owns the window next dispatches messages. There is no lock: the queue relies on posting
  // and dispatching happening on the same thread.
  void post(std::function<void()> work) {
    // The window belongs to the thread that makes the first post, and that thread's message loop
    // runs everything posted later too.
    if (!window_) create();
    queue_.push_back(std::move(work));
    PostMessageW(window_, WM_APP, 0, 0);
  }

 private:
  void create() {
    HINSTANCE instance = thisDll();
    WNDCLASSW windowClass{};
    // A lambda without captures converts to a plain window procedure, so the Mailbox has to be
    // reached through the window's user data.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
      if (message != WM_APP) return DefWindowProcW(window, message, w, l);
      auto* self = reinterpret_cast<Mailbox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // Messages can arrive before the user data is set, while CreateWindowExW is still running,
      // so a null `self` is passed over.
      if (self && !self->queue_.empty()) {
        auto work = std::move(self->queue_.front());
        // The entry leaves the queue before it runs. The work calls into the host, which may pump
        // messages or post more work; if the entry were still at the front, a nested dispatch
        // would run it a second time.
        self->queue_.pop_front();
        work();
      }
      return 0;
    };
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TrellisStandInMailbox";
    RegisterClassW(&windowClass);
    // A message-only window: it is never shown and gets no broadcast messages, it just gives
    // PostMessageW a target.
    window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, instance, nullptr);
    // Stores the address of this Mailbox, which therefore must not move or go away while the
    // window exists. It is a member of the static State and stays in place.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  HWND window_ = nullptr;
  std::deque<std::function<void()>> queue_;
};

// The child window a view is shown in; none without a parent (tests that make views alone).
HWND viewWindow(HWND parent) {
  if (!parent) return nullptr;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = thisDll();
  windowClass.lpszClassName = L"TrellisStandInView";
  // Runs for every view. From the second time on, the registration fails because the class exists,
  // and the existing class is used, so the result is not looked at.
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                         parent, nullptr, windowClass.hInstance, nullptr);
}

// The document a string navigation shows has this address, as in the runtime.
constexpr wchar_t kStringDocument[] = L"about:blank";

// The runtime's browser process behind one environment and every view made from it. It holds
// its data folder until it has exited, which a failed one does some time after it stopped
// answering.
struct Browser {
  // Compared as plain text with the folder of a new environment, so two spellings of the same
  // directory count as different folders.
  std::wstring folder;
  UINT32 id = 0;
  // `gone` is set when the process fails and makes calls on its objects fail; `exited` is set when
  // it is over and lets go of the folder. Between the two a new environment on the same folder
  // joins this dead browser.
  bool gone = false;
  bool exited = false;
  // The BrowserProcessExited handlers of the environments on it, with the environment each
  // reports as its sender (let go of with it).
  struct Watcher {
    wv::ICoreWebView2Environment* sender;
    INT64 token;
    ComPtr<wv::ICoreWebView2BrowserProcessExitedEventHandler> handler;
  };
  // Kept on the browser and not on the environment because several environments can share a
  // browser: one made while a failed process still holds the folder joins it, and all of them have
  // to hear of the exit.
  std::vector<Watcher> watchers;
};
// What the runtime's objects answer once their browser is gone is not documented: any failure
// will do, and the host must not rely on which.
constexpr HRESULT kBrowserGone = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Everything known about one view, shared by its WebView, its Controller and the probe. A View is
// owned by State::views through a unique_ptr and is not removed from there, even after Close. That
// is why the other objects and the posted work may hold plain references to it, and why a test can
// still read its log when the view is closed or dead.
struct View {
  std::shared_ptr<Browser> browser;
  HWND parent = nullptr;
  // The runtime shows a view in a child window of its own inside the parent; keys go to the page
  // only while that child has the focus.
  HWND window = nullptr;
  RECT bounds{};
  std::wstring log;
  bool closed = false;
  std::wstring source;
  std::wstring shownString;
  struct Filter {
    std::wstring uri;
    wv::WebResourceRequestSourceKinds sources;
  };
  // Filters only accumulate. A request is raised if at least one of them covers both its address
  // and its kind of source.
  std::vector<Filter> filters;
  // Numbers the NavigationCompleted events alone; the ids of NavigationStarting and ContentLoading
  // come from `navigations`.
  UINT64 lastNavigation = 0;
  // The view holds a counted reference to its WebView, while the WebView refers back by plain
  // reference, so no cycle of counts arises. This reference keeps the page object alive after the
  // host has let go of its own.
  ComPtr<wv::ICoreWebView2> webview;
  // One handler per event: a second registration replaces the first. A null handler means that the
  // host has not registered, or that Close has let go of it, and the probe then raises nothing.
  ComPtr<wv::ICoreWebView2WebResourceRequestedEventHandler> onResource;
  ComPtr<wv::ICoreWebView2WebMessageReceivedEventHandler> onMessage;
  ComPtr<wv::ICoreWebView2NewWindowRequestedEventHandler> onNewWindow;
  ComPtr<wv::ICoreWebView2ContentLoadingEventHandler> onContentLoading;
  ComPtr<wv::ICoreWebView2NavigationStartingEventHandler> onNavigationStarting;
  // The number of documents shown through showDocument. startNavigation reports this plus one
  // without counting up, so that it names the same id as the ContentLoading that follows: after
  // two documents, NavigationStarting says 3 and the next showDocument says 3 as well.
  UINT64 navigations = 0;
  ComPtr<wv::ICoreWebView2NavigationCompletedEventHandler> onNavigationCompleted;
  ComPtr<wv::ICoreWebView2ProcessFailedEventHandler> onProcessFailed;
  ComPtr<wv::ICoreWebView2PermissionRequestedEventHandler> onPermission;
  ComPtr<wv::ICoreWebView2AcceleratorKeyPressedEventHandler> onAcceleratorKey;
  // The host's controller, the sender of key events; they stop when it closes.
  wv::ICoreWebView2Controller* controller = nullptr;

  void note(std::wstring_view line) {
    log += line;
    log += L'\n';
  }
  bool gone() const { return browser->gone; }
  // A call on an object whose browser is gone: noted, and failed.
  HRESULT refuse(std::wstring_view call) {
    // The line reads, for example, "refused Navigate". Methods call this before they do or note
    // anything else, so a refused call leaves no ordinary line in the log and does not alter the
    // view.
    note(L"refused " + std::wstring(call));
    return kBrowserGone;
  }
};

// What the network does to a navigation: addresses starting with `prefix` fail with `status`.
struct Refusal {
  std::wstring prefix;
  wv::WebErrorStatus status;
};

struct State {
  Mailbox mailbox;
  int environments = 0;
  std::wstring environmentLog;
  // How the next creation is answered: by the entry point, then through the handler (which is
  // called only when the entry point answered with a success code, as far as a runtime goes).
  struct Answer {
    // The initial values are those of a successful creation, which is what a creation gets when no
    // test has asked for anything else.
    HRESULT returned = S_OK;
    HRESULT completed = S_OK;
    bool withEnvironment = true;
  } next;
  std::vector<std::unique_ptr<View>> views;
  // Owns the header text that requestResourceFrom hands out as a bare pointer. The next request
  // that gets a response overwrites it.
  std::wstring lastHeaders;
  std::vector<Refusal> refusals;
  // Whether views answer for version 22 of the view interface, as runtimes that have it do.
  bool newestViews = true;
  // Handlers of the host running now.
  int raising = 0;
  // Controller creations that complete only once a test lets them (holdControllers).
  bool holdControllers = false;
  // Complete creations in the order they were asked for, each ready to be posted. The views they
  // belong to exist already.
  std::vector<std::function<void()>> heldControllers;
  // How the next controller creation completes when it is to fail (failNextController).
  std::optional<HRESULT> nextControllerFailure;
  // Every browser process started so far; the failed ones whose exit a test holds back.
  std::vector<std::shared_ptr<Browser>> browsers;
  bool holdBrowserExits = false;
  std::vector<std::shared_ptr<Browser>> heldExits;
  // Whether environments answer for version 5 (and so raise BrowserProcessExited), as runtimes
  // that have it do.
  bool environment5 = true;
  // Environments created on a folder a failed browser still held, and from inside a handler of
  // the host's.
  int onHeldFolder = 0;
  // Counted by createEnvironment whenever `raising` is above zero at the time of the call.
  int insideHandlers = 0;
};

// Built at first use and shared by everything in this DLL. The data belongs to the loaded module,
// so a copy of the DLL loaded under another name keeps a separate state and has its own probe.
State& state() {
  static State instance;
  return instance;
}

// Every call into one of the host's handlers goes through here, so that a test can tell whether
// the host did something while the runtime was still waiting for a handler to return.
template <class Handler, class... Args>
HRESULT callHandler(Handler& handler, Args... args) {
  // A count and not a flag, because handlers nest: a handler that pumps messages can let the
  // mailbox call another one. The inner return then takes it from 2 to 1, and it still shows that
  // the outer handler is running.
  ++state().raising;
  const HRESULT result = handler->Invoke(args...);
  --state().raising;
  return result;
}

// The arguments of NavigationCompleted. The newer version carries the HTTP status; the host gets
// the older version in its handler and has to query for the newer one.
class NavigationArgs final : public AnswersFor<wv::ICoreWebView2NavigationCompletedEventArgs2,
                                               wv::ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationArgs(bool success, wv::WebErrorStatus status, UINT64 id, int httpStatus)
      : success_(success), status_(status), id_(id), httpStatus_(httpStatus) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    *value = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(wv::WebErrorStatus* value) override {
    *value = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
    *value = httpStatus_;
    return S_OK;
  }

 private:
  BOOL success_;
  wv::WebErrorStatus status_;
  UINT64 id_;
  int httpStatus_;
};

// The view shows `uri` now (the failed address too: the runtime's error page is committed there)
// and tells the host how loading it ended.
void completeNavigation(View& view, const std::wstring& uri, bool success,
                        wv::WebErrorStatus status, int httpStatus) {
  // The address and the log line are updated before the handler is looked for, so both are right
  // for a test that registers no handler, and `source` is already the new one if the handler asks
  // for it.
  view.source = uri;
  // The status number is written only for a failure: "NavigationCompleted <uri> ok", or
  // "NavigationCompleted <uri> failed <status>".
  view.note(L"NavigationCompleted " + uri + (success ? L" ok" : L" failed ") +
            (success ? L"" : std::to_wstring(status)));
  if (!view.onNavigationCompleted) return;
  auto args = ComPtr<NavigationArgs>::adopt(
      new NavigationArgs(success, status, ++view.lastNavigation, httpStatus));
  callHandler(view.onNavigationCompleted, view.webview.get(),
              args->as<wv::ICoreWebView2NavigationCompletedEventArgs>());
}

// Loads `uri` as the network of the moment allows, later, from the message loop.
void load(View& view, std::wstring uri) {
  // The address is copied into the work, because the caller's string may change before it runs.
  // The view is captured by reference, which holds since State keeps each View at a fixed place.
  state().mailbox.post([&view, uri = std::move(uri)] {
    // The view can close or lose its browser between the call and this moment; the navigation then
    // ends without any event.
    if (view.closed || view.gone()) return;
    // Read when the work runs, not when the navigation was asked for: a refusal added after
    // Navigate but before the message loop turns still applies. The first matching entry decides,
    // so an earlier short prefix hides a later, longer one with a different status.
    for (const Refusal& refusal : state().refusals) {
      if (uri.starts_with(refusal.prefix)) {
        completeNavigation(view, uri, false, refusal.status, 0);
        return;
      }
    }
    // The status argument says nothing about a success, where `success` and the HTTP code 200
    // count; a refused address reports HTTP code 0 because no answer came.
    completeNavigation(view, uri, true, wv::kWebErrorUnknown, 200);
  });
}

// Records what the host sets and keeps no values. Methods of the settings list that are not named
// below still answer E_NOTIMPL.
class Settings final : public SettingsDefaults {
 public:
  explicit Settings(View& view) : view_(view) {}
// Makes one setter that writes, for example, "Settings.put_IsScriptEnabled 1". `#name` turns the
// method's name into text, and the string literal beside it joins it to the prefix, so the log
// cannot drift from the method it stands for. Any nonzero value is noted as 1.
#define STAND_IN_RECORD_SETTING(name)                                          \
  HRESULT STDMETHODCALLTYPE name(BOOL value) override {                        \
    if (view_.gone()) return view_.refuse(L"Settings." #name);                 \
    view_.note(std::wstring(L"Settings." #name L" ") + (value ? L"1" : L"0")); \
    return S_OK;                                                               \
  }
  STAND_IN_RECORD_SETTING(put_IsScriptEnabled)
  STAND_IN_RECORD_SETTING(put_IsWebMessageEnabled)
  STAND_IN_RECORD_SETTING(put_AreDefaultScriptDialogsEnabled)
  STAND_IN_RECORD_SETTING(put_IsStatusBarEnabled)
  STAND_IN_RECORD_SETTING(put_AreDevToolsEnabled)
  STAND_IN_RECORD_SETTING(put_AreDefaultContextMenusEnabled)
  STAND_IN_RECORD_SETTING(put_AreHostObjectsAllowed)
  STAND_IN_RECORD_SETTING(put_IsZoomControlEnabled)
  STAND_IN_RECORD_SETTING(put_IsBuiltInErrorPageEnabled)
#undef STAND_IN_RECORD_SETTING

 private:
  View& view_;
};

// Records that the host completed it and delays nothing: the probe reads the outcome from the
// event's arguments as soon as the handler returns. An answer given after that, before Complete,
// is not seen.
class Deferral final : public ComObject<wv::ICoreWebView2Deferral> {
 public:
  explicit Deferral(View& view) : view_(view) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    view_.note(L"Deferral.Complete");
    return S_OK;
  }

 private:
  View& view_;
};

// The page object the host drives. Each supported call first checks whether the browser is gone,
// then notes itself in the view's log. Calls with a result that comes later post it to the
// mailbox, so the host sees its completion handlers run from its message loop and not from within
// the call.
class WebView final : public WebViewDefaults {
 public:
  explicit WebView(View& view) : view_(view) {}

  // A runtime older than version 22 does not know its identity.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Read at each query, so a test can switch version 22 off for views that exist already. A
    // pointer the host obtained earlier keeps working.
    if (out && IsEqualIID(iid, wv::ICoreWebView2_22::iid) && !state().newestViews) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return WebViewDefaults::QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE get_Settings(wv::ICoreWebView2Settings** settings) override {
    // The returned object is new on every call and carries its first reference to the caller.
    // Because it stores nothing, two of them do not differ in behaviour.
    if (view_.gone()) return view_.refuse(L"get_Settings");
    *settings = new Settings(view_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (view_.gone()) return view_.refuse(L"get_Source");
    // coTaskCopy makes the string for the caller, who owns it afterwards, as COM expects of
    // returned strings.
    return coTaskCopy(view_.source, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (view_.gone()) return view_.refuse(L"Navigate");
    view_.note(std::wstring(L"Navigate ") + uri);
    // Set at once, before the load has ended; Reload and get_Source therefore see the new address
    // from now on, even if the load is later refused.
    view_.source = uri;
    load(view_, uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    if (view_.gone()) return view_.refuse(L"NavigateToString");
    view_.note(L"NavigateToString " + oneLine(html));
    view_.shownString = html;
    View& view = view_;
    // Not sent through `load`, since a page given as a string needs no network: refusals do not
    // apply to it and the HTTP status is 0. `source` keeps the previous address until this work
    // has run.
    state().mailbox.post([&view] {
      if (!view.closed && !view.gone()) {
        completeNavigation(view, kStringDocument, true, wv::kWebErrorUnknown, 0);
      }
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (view_.gone()) return view_.refuse(L"Reload");
    view_.note(L"Reload");
    // Loads whatever address the view shows now, failed ones included, so a test can refuse an
    // address, allow it again and have the host reload it.
    load(view_, view_.source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (view_.gone()) return view_.refuse(L"AddScriptToExecuteOnDocumentCreated");
    view_.note(L"AddScript " + oneLine(script));
    // A counted reference, captured by copy, keeps the handler alive until the work has run; the
    // host may release its own as soon as this call returns.
    auto done =
        ComPtr<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(
            handler);
    View& view = view_;
    state().mailbox.post([done, &view] {
      // Once the browser is gone the completion does not come at all, so the host cannot count on
      // every accepted script being confirmed.
      if (view.gone()) return;
      // Noted apart from "AddScript", so that a test can check whether the host waited for the
      // completion before it navigated.
      view.note(L"AddScript.completed");
      if (done) callHandler(done, S_OK, L"script-id");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (view_.gone()) return view_.refuse(L"ExecuteScript");
    view_.note(L"ExecuteScript " + oneLine(script));
    auto done = ComPtr<wv::ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
    state().mailbox.post([done] {
      // A script's result arrives as JSON text, so "null" stands for a script that gave no value.
      // No script is run here.
      if (done) callHandler(done, S_OK, L"null");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (view_.gone()) return view_.refuse(L"PostWebMessageAsJson");
    view_.note(std::wstring(L"PostWebMessageAsJson ") + json);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    if (view_.gone()) return view_.refuse(L"OpenDevToolsWindow");
    view_.note(L"OpenDevToolsWindow");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      wv::ICoreWebView2WebResourceRequestedEventHandler* handler, wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_WebResourceRequested");
    // The handler is stored before the call is noted. Registering again replaces the handler held
    // so far.
    view_.onResource = ComPtr<wv::ICoreWebView2WebResourceRequestedEventHandler>::retain(handler);
    return registered(L"add_WebResourceRequested", token);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          wv::WebResourceContext context) override {
    if (view_.gone()) return view_.refuse(L"AddWebResourceRequestedFilter");
    // This older call reaches what documents request, nothing from workers.
    view_.filters.push_back({uri, wv::kRequestSourceDocument});
    view_.note(std::wstring(L"AddWebResourceRequestedFilter ") + uri + L" " +
               std::to_wstring(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, wv::WebResourceContext context,
      wv::WebResourceRequestSourceKinds sources) override {
    if (view_.gone()) return view_.refuse(L"AddWebResourceRequestedFilterWithRequestSourceKinds");
    // `sources` is a set of bits, tested with `&` when a request is raised. Unlike the older call,
    // this one can cover requests from workers.
    view_.filters.push_back({uri, sources});
    view_.note(std::wstring(L"AddWebResourceRequestedFilterWithRequestSourceKinds ") + uri + L" " +
               std::to_wstring(context) + L" " + std::to_wstring(sources));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      wv::ICoreWebView2WebMessageReceivedEventHandler* handler, wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_WebMessageReceived");
    view_.onMessage = ComPtr<wv::ICoreWebView2WebMessageReceivedEventHandler>::retain(handler);
    return registered(L"add_WebMessageReceived", token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      wv::ICoreWebView2NewWindowRequestedEventHandler* handler, wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_NewWindowRequested");
    view_.onNewWindow = ComPtr<wv::ICoreWebView2NewWindowRequestedEventHandler>::retain(handler);
    return registered(L"add_NewWindowRequested", token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(wv::ICoreWebView2ContentLoadingEventHandler* handler,
                                               wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_ContentLoading");
    view_.onContentLoading = ComPtr<wv::ICoreWebView2ContentLoadingEventHandler>::retain(handler);
    return registered(L"add_ContentLoading", token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      wv::ICoreWebView2NavigationStartingEventHandler* handler, wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_NavigationStarting");
    view_.onNavigationStarting =
        ComPtr<wv::ICoreWebView2NavigationStartingEventHandler>::retain(handler);
    return registered(L"add_NavigationStarting", token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      wv::ICoreWebView2NavigationCompletedEventHandler* handler, wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_NavigationCompleted");
    view_.onNavigationCompleted =
        ComPtr<wv::ICoreWebView2NavigationCompletedEventHandler>::retain(handler);
    return registered(L"add_NavigationCompleted", token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(wv::ICoreWebView2ProcessFailedEventHandler* handler,
                                              wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_ProcessFailed");
    view_.onProcessFailed = ComPtr<wv::ICoreWebView2ProcessFailedEventHandler>::retain(handler);
    return registered(L"add_ProcessFailed", token);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      wv::ICoreWebView2PermissionRequestedEventHandler* handler, wv::Token* token) override {
    if (view_.gone()) return view_.refuse(L"add_PermissionRequested");
    view_.onPermission = ComPtr<wv::ICoreWebView2PermissionRequestedEventHandler>::retain(handler);
    return registered(L"add_PermissionRequested", token);
  }

 private:
  HRESULT registered(const wchar_t* what, wv::Token* token) {
    view_.note(what);
    // Tokens rise by one per view and are shared by all of its events, so no two registrations on
    // a view get the same one. A null `token` is accepted.
    if (token) token->value = ++lastToken_;
    return S_OK;
  }

  View& view_;
  INT64 lastToken_ = 0;
};

// Sizes, focuses and closes one view. It keeps no state of its own: bounds, windows and handlers
// live in the View, where the probe can read them.
class Controller final : public ControllerDefaults {
 public:
  explicit Controller(View& view) : view_(view) {}

  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (view_.gone()) return view_.refuse(L"get_Bounds");
    *bounds = view_.bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (view_.gone()) return view_.refuse(L"put_Bounds");
    view_.bounds = bounds;
    if (view_.window) {
      // MoveWindow takes a size where the rectangle has edges: bounds of 10,20,110,70 put the
      // window at 10,20 with 100 by 50. The log keeps the four edges.
      MoveWindow(view_.window, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, TRUE);
    }
    view_.note(L"put_Bounds " + std::to_wstring(bounds.left) + L"," + std::to_wstring(bounds.top) +
               L"," + std::to_wstring(bounds.right) + L"," + std::to_wstring(bounds.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (view_.gone()) return view_.refuse(L"put_IsVisible");
    view_.note(std::wstring(L"put_IsVisible ") + (visible ? L"1" : L"0"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(wv::MoveFocusReason) override {
    if (view_.gone()) return view_.refuse(L"MoveFocus");
    view_.note(L"MoveFocus");
    // Real focus, on the child window, so GetFocus in a test can be compared with the probe's
    // viewWindow. A view without a parent has no window and is only noted.
    if (view_.window) SetFocus(view_.window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    if (view_.gone()) return view_.refuse(L"get_ParentWindow");
    *parent = view_.parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (view_.gone()) return view_.refuse(L"NotifyParentWindowPositionChanged");
    view_.note(L"NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // On a dead browser even Close is refused: `closed` stays false and the handlers are not
    // dropped by this call.
    if (view_.gone()) return view_.refuse(L"Close");
    view_.closed = true;
    // The parent may have been destroyed first and have taken its child windows along, hence the
    // check with IsWindow.
    if (view_.window && IsWindow(view_.window)) DestroyWindow(view_.window);
    view_.window = nullptr;
    view_.note(L"Close");
    // As the runtime does: a closed controller lets go of the page's handlers.
    view_.onResource = nullptr;
    // Letting go also breaks any cycle in which a handler holds the host's object and that object
    // holds the view. After this the probe's events find no handler and are not delivered.
    view_.onMessage = nullptr;
    view_.onNewWindow = nullptr;
    view_.onContentLoading = nullptr;
    view_.onNavigationStarting = nullptr;
    view_.onNavigationCompleted = nullptr;
    view_.onProcessFailed = nullptr;
    view_.onPermission = nullptr;
    view_.onAcceleratorKey = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(wv::ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override {
    if (view_.gone()) return view_.refuse(L"add_AcceleratorKeyPressed");
    view_.note(L"add_AcceleratorKeyPressed");
    view_.onAcceleratorKey =
        ComPtr<wv::ICoreWebView2AcceleratorKeyPressedEventHandler>::retain(handler);
    // A controller has a single registration to hand out, so the token is a constant.
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** webview) override {
    if (view_.gone()) return view_.refuse(L"get_CoreWebView2");
    // A closed controller no longer gives out its page, though the View still holds it.
    if (view_.closed) return E_FAIL;
    *webview = view_.webview.get();
    (*webview)->AddRef();
    return S_OK;
  }

 private:
  View& view_;
};

// What the host answers a resource request with. The null texts a caller may pass become empty
// strings, since a std::wstring cannot be built from a null pointer; the stream may be null as
// well.
class Response final : public ResponseDefaults {
 public:
  Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
      : content_(ComPtr<IStream>::retain(content)),
        status_(status),
        reason_(reason ? reason : L""),
        headers_(headers ? headers : L"") {}

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = content_.get();
    if (*content) (*content)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    return coTaskCopy(reason_, reason);
  }
  // For the probe, which shows a test the headers exactly as the host passed them to
  // CreateWebResourceResponse.
  const std::wstring& headers() const { return headers_; }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  std::wstring headers_;
};

class BrowserExitedArgs final : public ComObject<wv::ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  BrowserExitedArgs(wv::BrowserProcessExitKind kind, UINT32 id) : kind_(kind), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(wv::BrowserProcessExitKind* value) override {
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
    *value = id_;
    return S_OK;
  }

 private:
  wv::BrowserProcessExitKind kind_;
  UINT32 id_;
};

// The failed browser process is over: it lets go of its folder and every environment on it
// raises BrowserProcessExited.
void browserExited(const std::shared_ptr<Browser>& browser) {
  // Makes the exit happen once, whichever path gets here: at failure, from the mailbox, or when a
  // test lets go of a held exit.
  if (browser->exited) return;
  // Set before the handlers run, so that a handler that creates an environment on the same folder
  // gets a new browser and does not join this one.
  browser->exited = true;
  state().environmentLog += L"browser " + std::to_wstring(browser->id) + L" exited\n";
  // A copy, because a handler may unregister itself or release its environment, and both erase
  // from the original vector while this loop is running. The copy also holds a reference to each
  // handler until the loop ends.
  const std::vector<Browser::Watcher> watchers = browser->watchers;
  for (const auto& watcher : watchers) {
    auto args = ComPtr<BrowserExitedArgs>::adopt(
        new BrowserExitedArgs(wv::kBrowserExitFailed, browser->id));
    callHandler(watcher.handler, watcher.sender, args.get());
  }
}

// Makes controllers and responses for the host. It shares its Browser with the views made from it,
// so the browser's failure reaches all of them through one flag.
class Environment final : public EnvironmentDefaults {
 public:
  explicit Environment(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {}
  ~Environment() override {
    // Watchers hold the environment as an uncounted pointer; a counted one would keep it alive for
    // ever. So the entries have to go with the object, or a later exit would report a sender that
    // no longer exists.
    std::erase_if(browser_->watchers, [this](const Browser::Watcher& watcher) {
      return watcher.sender == as<wv::ICoreWebView2Environment>();
    });
  }

  // A runtime older than version 5 does not know its identity.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out && IsEqualIID(iid, wv::ICoreWebView2Environment5::iid) && !state().environment5) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return EnvironmentDefaults::QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent,
      wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (browser_->gone) return kBrowserGone;
    auto done =
        ComPtr<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    // Taken and cleared in one step, so that just one creation fails. The handler hears of it from
    // the message loop with a null controller, and no View is made, so `views()` does not count
    // the attempt.
    if (const auto failure = std::exchange(state().nextControllerFailure, std::nullopt)) {
      state().environmentLog += L"controller failed " + std::to_wstring(*failure) + L"\n";
      state().mailbox.post([done, result = *failure] { callHandler(done, result, nullptr); });
      return S_OK;
    }
    // The View is made now, not when the creation completes. A test can therefore see it, its
    // parent and its child window while the controller is held back. The vector holds pointers, so
    // this reference survives later additions.
    auto& view = *state().views.emplace_back(std::make_unique<View>());
    view.browser = browser_;
    view.parent = parent;
    view.window = viewWindow(parent);
    view.webview = ComPtr<wv::ICoreWebView2>::adopt((new WebView(view))->as<wv::ICoreWebView2>());
    auto complete = [done, &view] {
      // The local ComPtr owns the only reference during the handler's call. The host has to add
      // its own in the handler if it wants to keep the controller; otherwise the object ends here.
      auto controller = ComPtr<wv::ICoreWebView2Controller>::adopt(new Controller(view));
      view.controller = controller.get();
      callHandler(done, S_OK, controller.get());
    };
    // Decided when the creation is asked for: a hold set afterwards does not stop a completion
    // that is already in the mailbox.
    if (state().holdControllers) {
      state().heldControllers.push_back(std::move(complete));
    } else {
      state().mailbox.post(std::move(complete));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            wv::ICoreWebView2WebResourceResponse** response) override {
    if (browser_->gone) return kBrowserGone;
    *response = new Response(content, status, reason, headers);
    return S_OK;
  }
  // Still answered once the browser failed: the event is what tells of its end.
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(
      wv::ICoreWebView2BrowserProcessExitedEventHandler* handler, wv::Token* token) override {
    if (!handler || !token) return E_POINTER;
    token->value = ++lastToken_;
    // A handler added after the process has exited is stored but not called, since the exit is
    // raised once.
    browser_->watchers.push_back(
        {as<wv::ICoreWebView2Environment>(), token->value,
         ComPtr<wv::ICoreWebView2BrowserProcessExitedEventHandler>::retain(handler)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(wv::Token token) override {
    std::erase_if(browser_->watchers, [&](const Browser::Watcher& watcher) {
      // Both parts are needed. Tokens start at 1 in each environment, so two environments on one
      // browser can hold the same token, and removing by token alone would take the other's
      // handler too.
      return watcher.sender == as<wv::ICoreWebView2Environment>() && watcher.token == token.value;
    });
    return S_OK;
  }

 private:
  std::shared_ptr<Browser> browser_;
  INT64 lastToken_ = 0;
};

class Request final : public RequestDefaults {
 public:
  explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return coTaskCopy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return coTaskCopy(L"GET", method);
  }

 private:
  std::wstring uri_;
};

// One resource request on its way through the host. The host reads the request, may put a
// response, and the probe collects it from here after the handler has returned.
class ResourceArgs final : public ResourceArgsDefaults {
 public:
  ResourceArgs(View& view, std::wstring uri)
      : view_(view),
        request_(ComPtr<wv::ICoreWebView2WebResourceRequest>::adopt(new Request(uri))) {}

  HRESULT STDMETHODCALLTYPE get_Request(wv::ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    request_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(wv::ICoreWebView2WebResourceResponse** response) override {
    *response = response_.get();
    if (*response) (*response)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(wv::ICoreWebView2WebResourceResponse* response) override {
    // Retained, so the host may release its own pointer straight after this call. Putting null
    // takes a response back.
    response_ = ComPtr<wv::ICoreWebView2WebResourceResponse>::retain(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** deferral) override {
    *deferral = new Deferral(view_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(wv::WebResourceContext* context) override {
    *context = wv::kWebResourceContextDocument;
    return S_OK;
  }
  // Lends the pointer: the caller has to add a reference if the response is to outlive these
  // arguments.
  const ComPtr<wv::ICoreWebView2WebResourceResponse>& response() const { return response_; }

 private:
  View& view_;
  ComPtr<wv::ICoreWebView2WebResourceRequest> request_;
  ComPtr<wv::ICoreWebView2WebResourceResponse> response_;
};

class MessageArgs final : public MessageArgsDefaults {
 public:
  MessageArgs(std::wstring source, std::wstring json)
      : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    return coTaskCopy(source_, value);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    return coTaskCopy(json_, value);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    *value = nullptr;
    // Every message counts as one that is not a plain string, so the host has to read it through
    // get_WebMessageAsJson.
    return E_INVALIDARG;
  }

 private:
  std::wstring source_;
  std::wstring json_;
};

class ContentLoadingArgs final : public ContentLoadingArgsDefaults {
 public:
  explicit ContentLoadingArgs(UINT64 navigation) : navigation_(navigation) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = navigation_;
    return S_OK;
  }

 private:
  UINT64 navigation_;
};

// A key message the runtime's window received while the view had focus.
class AcceleratorKeyArgs final : public ComObject<wv::ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorKeyArgs(UINT key, wv::KeyEventKind kind, bool repeat)
      : key_(key), kind_(kind), repeat_(repeat) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(wv::KeyEventKind* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    *key = key_;
    return S_OK;
  }
  // Follows the layout of a key message's lParam as far as it is filled in: the repeat count in
  // the low bits and, in bit 30, whether the key was down before. A first press gives 1, a
  // repeated one 0x40000001.
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lParam) override {
    *lParam = static_cast<INT>(repeatCount() | (repeat_ ? 1u << 30 : 0u));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(wv::PhysicalKeyStatus* status) override {
    *status = {repeatCount(),
               MapVirtualKeyW(key_, MAPVK_VK_TO_VSC),
               FALSE,
               kind_ == wv::kSystemKeyDown || kind_ == wv::kSystemKeyUp,
               repeat_ ? TRUE : FALSE,
               kind_ == wv::kKeyUp || kind_ == wv::kSystemKeyUp};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  bool handled() const { return handled_ != FALSE; }

 private:
  // One press per event; auto-repeat is expressed by `repeat_`, not by a higher count.
  static UINT32 repeatCount() { return 1; }
  UINT key_;
  wv::KeyEventKind kind_;
  bool repeat_;
  BOOL handled_ = FALSE;
};

class NavigationStartingArgs final : public NavigationStartingArgsDefaults {
 public:
  NavigationStartingArgs(std::wstring uri, bool redirected, UINT64 navigation)
      : uri_(std::move(uri)), redirected_(redirected), navigation_(navigation) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return coTaskCopy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = redirected_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = navigation_;
    return S_OK;
  }
  // Read after the handler has returned. Any nonzero value from put_Cancel counts as cancelled.
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL redirected_;
  UINT64 navigation_;
  BOOL cancel_ = FALSE;
};

class NewWindowArgs final : public NewWindowArgsDefaults {
 public:
  NewWindowArgs(View& view, std::wstring uri, bool userInitiated)
      : view_(view), uri_(std::move(uri)), userInitiated_(userInitiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return coTaskCopy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(wv::ICoreWebView2* window) override {
    newWindow_ = ComPtr<wv::ICoreWebView2>::retain(window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(wv::ICoreWebView2** window) override {
    *window = newWindow_.get();
    if (*window) (*window)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = userInitiated_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** deferral) override {
    *deferral = new Deferral(view_);
    return S_OK;
  }
  // True if the host dealt with the request and gave no web view to open it in. Handled with a new
  // window, or not handled at all, both give false.
  bool handledAlone() const { return handled_ && !newWindow_; }

 private:
  View& view_;
  std::wstring uri_;
  BOOL userInitiated_;
  BOOL handled_ = FALSE;
  ComPtr<wv::ICoreWebView2> newWindow_;
};

class ProcessFailedArgs final : public AnswersFor<wv::ICoreWebView2ProcessFailedEventArgs2,
                                                  wv::ICoreWebView2ProcessFailedEventArgs> {
 public:
  ProcessFailedArgs(wv::ProcessFailedKind kind, wv::ProcessFailedReason reason)
      : kind_(kind), reason_(reason) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(wv::ProcessFailedKind* value) override {
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(wv::ProcessFailedReason* value) override {
    *value = reason_;
    return S_OK;
  }
  // A fixed nonzero exit code with an empty description and no frame list: the kind and the reason
  // are the parts a test chooses.
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override {
    *value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* value) override {
    return coTaskCopy(L"", value);
  }
  HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(wv::ICoreWebView2FrameInfoCollection** frames) override {
    *frames = nullptr;
    return S_OK;
  }

 private:
  wv::ProcessFailedKind kind_;
  wv::ProcessFailedReason reason_;
};

// A permission request as the host sees it. What the host leaves untouched keeps its initial
// value: the default state, not handled, saved in the profile. The probe reads the state and the
// saving back once the handler has returned.
class PermissionArgs final : public AnswersFor<wv::ICoreWebView2PermissionRequestedEventArgs3,
                                               wv::ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(View& view, std::wstring origin, wv::PermissionKind kind)
      : view_(view), origin_(std::move(origin)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return coTaskCopy(origin_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(wv::PermissionKind* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(wv::PermissionState* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(wv::PermissionState state) override {
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** deferral) override {
    *deferral = new Deferral(view_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override {
    *value = savesInProfile_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    savesInProfile_ = value;
    return S_OK;
  }
  wv::PermissionState state() const { return state_; }
  bool savesInProfile() const { return savesInProfile_; }

 private:
  View& view_;
  std::wstring origin_;
  wv::PermissionKind kind_;
  wv::PermissionState state_ = wv::kPermissionStateDefault;
  BOOL handled_ = FALSE;
  // The runtime's default: a decision is remembered for the origin.
  BOOL savesInProfile_ = TRUE;
};

class ProbeImpl final : public Probe {
 public:
  int environmentsCreated() override { return state().environments; }
  // The pointer leads into a live string. The next entry may move its text, so a test should copy
  // it before it lets the host go on; the same holds for a view's log, source and shown string.
  const wchar_t* environmentLog() override { return state().environmentLog.c_str(); }
  // The entry point itself succeeds, so the host learns of the failure through its handler and
  // with no environment.
  void failNextEnvironment(HRESULT result) override { state().next = {S_OK, result, false}; }
  void answerNextEnvironment(HRESULT returned, HRESULT completed, bool withEnvironment) override {
    // Kept for one creation: createEnvironment takes it and puts the default back. Calling this
    // twice before a creation leaves only the second answer.
    state().next = {returned, completed, withEnvironment};
  }
  int views() override { return static_cast<int>(state().views.size()); }
  HWND parentWindow(int view) override { return at(view).parent; }
  RECT bounds(int view) override { return at(view).bounds; }
  HWND viewWindow(int view) override { return at(view).window; }
  const wchar_t* log(int view) override { return at(view).log.c_str(); }
  bool closed(int view) override { return at(view).closed; }

  HRESULT requestResource(int index, const wchar_t* uri,
                          wv::ICoreWebView2WebResourceResponse** response,
                          const wchar_t** headers) override {
    return requestResourceFrom(index, uri, wv::kRequestSourceDocument, response, headers);
  }

  HRESULT requestResourceFrom(int index, const wchar_t* uri,
                              wv::WebResourceRequestSourceKinds source,
                              wv::ICoreWebView2WebResourceResponse** response,
                              const wchar_t** headers) override {
    View& view = at(index);
    *response = nullptr;
    *headers = L"";
    bool filtered = false;
    for (const auto& filter : view.filters) {
      // An address may match several filters; one that covers the source is enough. A filter for
      // documents alone does not let a worker's request through, even when the address fits.
      filtered = filtered || ((filter.sources & source) != 0 && globMatches(filter.uri, uri));
    }
    // S_FALSE tells a request that never reached the host from one the host saw and left without a
    // response, where the handler's own result comes back with a null response.
    if (!filtered || !view.onResource) return S_FALSE;
    auto args = ComPtr<ResourceArgs>::adopt(new ResourceArgs(view, uri));
    const HRESULT result = callHandler(view.onResource, view.webview.get(), args.get());
    if (const auto& given = args->response()) {
      // The cast relies on the host having made the response with CreateWebResourceResponse of
      // this DLL. A response object of the host's own would not be a Response.
      state().lastHeaders = static_cast<Response*>(given.get())->headers();
      *headers = state().lastHeaders.c_str();
      *response = given.get();
      // `args` drops its reference at the end of this block's function, so the caller gets one of
      // its own and has to release it.
      given->AddRef();
    }
    return result;
  }

  void showDocument(int index, const wchar_t* uri) override {
    View& view = at(index);
    // The address changes even without a ContentLoading handler, and nothing is written to the
    // log.
    view.source = uri;
    if (!view.onContentLoading) return;
    auto args = ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(++view.navigations));
    callHandler(view.onContentLoading, view.webview.get(), args.get());
  }

  void postFromPage(int index, const wchar_t* source, const wchar_t* json) override {
    View& view = at(index);
    if (!view.onMessage) return;
    auto args = ComPtr<MessageArgs>::adopt(new MessageArgs(source, json));
    callHandler(view.onMessage, view.webview.get(), args.get());
  }

  bool requestNewWindow(int index, const wchar_t* uri, bool userInitiated) override {
    View& view = at(index);
    if (!view.onNewWindow) return false;
    auto args = ComPtr<NewWindowArgs>::adopt(new NewWindowArgs(view, uri, userInitiated));
    callHandler(view.onNewWindow, view.webview.get(), args.get());
    return args->handledAlone();
  }

  bool startNavigation(int index, const wchar_t* uri, bool redirected) override {
    View& view = at(index);
    view.note(std::wstring(L"NavigationStarting ") + uri + (redirected ? L" redirected" : L""));
    if (!view.onNavigationStarting) return false;
    auto args = ComPtr<NavigationStartingArgs>::adopt(
        new NavigationStartingArgs(uri, redirected, view.navigations + 1));
    view.onNavigationStarting->Invoke(view.webview.get(), args.get());
    return args->cancelled();
  }

  void refuseNavigations(const wchar_t* prefix, wv::WebErrorStatus status) override {
    state().refusals.push_back({prefix, status});
  }
  void allowNavigations() override { state().refusals.clear(); }
  void offerNewestViews(bool offered) override { state().newestViews = offered; }
  int handlersRunning() override { return state().raising; }
  void holdControllers(bool hold) override {
    state().holdControllers = hold;
    if (hold) return;
    // The list is emptied before the work is posted. The completions go through the mailbox, so
    // they reach the host when its loop next runs and not inside this call, in the order the
    // controllers were asked for.
    for (auto& complete : std::exchange(state().heldControllers, {})) {
      state().mailbox.post(std::move(complete));
    }
  }
  const wchar_t* shownString(int view) override { return at(view).shownString.c_str(); }
  const wchar_t* source(int view) override { return at(view).source.c_str(); }

  void completeNavigation(int view, const wchar_t* uri, bool success, wv::WebErrorStatus status,
                          int httpStatus) override {
    stand_in::completeNavigation(at(view), uri, success, status, httpStatus);
  }

  void failProcess(int index, wv::ProcessFailedKind kind, wv::ProcessFailedReason reason) override {
    // A browser's exit concerns more than one view, so it takes the full path. `reason` is not
    // used there: failBrowser reports the failure as unexpected.
    if (kind == wv::kBrowserProcessExited) {
      failBrowser(index, false);
      return;
    }
    raiseProcessFailed(at(index), kind, reason);
  }

  void failBrowser(int index, bool exitedFirst) override {
    // The browser takes its environment and every view made from it along; each view is told
    // once it is already dead.
    const std::shared_ptr<Browser> browser = at(index).browser;
    // A browser fails once; a second call for any of its views does nothing.
    if (browser->gone) return;
    // Set before any handler runs, so that whatever the host calls from its ProcessFailed or
    // BrowserProcessExited handler is already refused.
    browser->gone = true;
    // A hold wins over `exitedFirst`. Without one, `exitedFirst` decides whether the exit is
    // raised here, ahead of the views' ProcessFailed, or posted below to follow them.
    if (state().holdBrowserExits) {
      state().heldExits.push_back(browser);
    } else if (exitedFirst) {
      browserExited(browser);
    }
    for (const auto& view : state().views) {
      // Views of other environments have their own Browser object and go on working.
      if (view->browser != browser) continue;
      raiseProcessFailed(*view, wv::kBrowserProcessExited, wv::kProcessFailedUnexpected);
      // The window the page was shown in belonged to the browser process.
      if (view->window && IsWindow(view->window)) DestroyWindow(view->window);
      // Cleared even when the window was gone already, so the probe's viewWindow reports null for
      // a dead view.
      view->window = nullptr;
    }
    if (!state().holdBrowserExits && !exitedFirst) {
      state().mailbox.post([browser] { browserExited(browser); });
    }
  }

  void holdBrowserExits(bool hold) override {
    state().holdBrowserExits = hold;
    if (hold) return;
    // Raised inside this call and not through the mailbox, so the host's handlers have run by the
    // time it returns.
    for (const auto& browser : std::exchange(state().heldExits, {})) browserExited(browser);
  }
  void failNextController(HRESULT result) override { state().nextControllerFailure = result; }
  void offerEnvironment5(bool offered) override { state().environment5 = offered; }
  int environmentsOnAHeldFolder() override { return state().onHeldFolder; }
  int environmentsInsideHandlers() override { return state().insideHandlers; }

  bool pressKey(int index, UINT virtualKey, wv::KeyEventKind kind, bool repeat) override {
    View& view = at(index);
    // Nothing is noted in this case, so a log without the line means that the host was not
    // listening or had closed the view.
    if (!view.onAcceleratorKey) return false;
    auto args = ComPtr<AcceleratorKeyArgs>::adopt(new AcceleratorKeyArgs(virtualKey, kind, repeat));
    view.onAcceleratorKey->Invoke(view.controller, args.get());
    // Written after the handler has returned, because the line records its decision:
    // "AcceleratorKeyPressed 116 handled" or "... passed". Lines the handler itself causes come
    // before it.
    view.note(std::wstring(L"AcceleratorKeyPressed ") + std::to_wstring(virtualKey) +
              (args->handled() ? L" handled" : L" passed"));
    return args->handled();
  }

  wv::PermissionState requestPermission(int index, const wchar_t* requester,
                                        wv::PermissionKind kind, bool* savesInProfile) override {
    View& view = at(index);
    *savesInProfile = true;
    // With no handler the answer is what untouched arguments would give: the default state, kept
    // in the profile.
    if (!view.onPermission) return wv::kPermissionStateDefault;
    auto args = ComPtr<PermissionArgs>::adopt(new PermissionArgs(view, originOf(requester), kind));
    callHandler(view.onPermission, view.webview.get(),
                args->as<wv::ICoreWebView2PermissionRequestedEventArgs>());
    *savesInProfile = args->savesInProfile();
    return args->state();
  }

 private:
  // `vector::at` throws for an index that no view has, a negative one included, since the cast
  // turns that into a huge number.
  static View& at(int index) { return *state().views.at(static_cast<std::size_t>(index)); }

  static void raiseProcessFailed(View& view, wv::ProcessFailedKind kind,
                                 wv::ProcessFailedReason reason) {
    // Noted for each view concerned, closed ones too, though their handlers are gone and are not
    // called.
    view.note(L"ProcessFailed " + std::to_wstring(kind));
    if (!view.onProcessFailed) return;
    auto args = ComPtr<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind, reason));
    callHandler(view.onProcessFailed, view.webview.get(),
                args->as<wv::ICoreWebView2ProcessFailedEventArgs>());
  }
};

// Creates the folder with any missing parents, and gives S_OK for a null or empty path, where
// there is nothing to make. SHCreateDirectoryExW returns a Win32 error code, not an HRESULT, which
// is why it is converted.
HRESULT makeFolder(PCWSTR folder) {
  if (!folder || !*folder) return S_OK;
  const int made = SHCreateDirectoryExW(nullptr, folder, nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
    return HRESULT_FROM_WIN32(static_cast<DWORD>(made));
  }
  // "Exists already" may also mean that a file has this name. The attributes tell the two apart: a
  // file lacks the directory bit and gives ERROR_DIRECTORY.
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  }
  return S_OK;
}

// The common end of both exported entry points; `entry` says in the log which one was used. It
// checks the arguments, records the call, picks the browser, takes the ordered answer, and posts
// the completion. Arguments that are turned down return before anything is recorded, and leave the
// ordered answer for the next call.
HRESULT createEnvironment(const std::wstring& entry, PCWSTR dataFolder, IUnknown* options,
                          wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  State& s = state();
  if (!handler) return E_POINTER;
  std::wstring target;
  if (options) {
    ComPtr<wv::ICoreWebView2EnvironmentOptions> typed;
    if (FAILED(options->QueryInterface(wv::ICoreWebView2EnvironmentOptions::iid,
                                       reinterpret_cast<void**>(typed.put())))) {
      return E_NOINTERFACE;
    }
    wchar_t* raw = nullptr;
    typed->get_TargetCompatibleBrowserVersion(&raw);
    // The getter allocated the string, so ownership passes to this wrapper on every path out of
    // the block, the error return included.
    const CoTaskString owned(raw);
    // What the runtime does with an options object that names no version.
    if (!owned || !*owned) return E_INVALIDARG;
    target = owned.get();
  }
  const std::wstring folder = dataFolder ? dataFolder : L"";
  // Recorded before the answer is looked at, so creations that are ordered to fail are logged and
  // counted too. A null folder shows as "(null)", an empty one as nothing.
  s.environmentLog +=
      entry + L" folder=" + (dataFolder ? dataFolder : L"(null)") + L" target=" + target + L"\n";
  ++s.environments;
  // The runtime wants its environments made from the message loop, never inside one of its own
  // callbacks into the host.
  if (s.raising > 0) {
    ++s.insideHandlers;
    s.environmentLog += L"made inside a handler\n";
  }
  // A failed browser process that has not exited yet still holds the folder: the new
  // environment finds it there and joins it, dead on arrival.
  std::shared_ptr<Browser> browser;
  for (const auto& running : s.browsers) {
    // Just a browser that has failed and not yet exited is joined. A running one is not: an
    // environment on the same folder as a healthy browser gets a Browser of its own, so failing
    // one leaves the other alone.
    if (running->folder == folder && running->gone && !running->exited) {
      ++s.onHeldFolder;
      s.environmentLog += L"browser " + std::to_wstring(running->id) + L" still holds the folder\n";
      browser = running;
    }
  }
  if (!browser) {
    browser = s.browsers.emplace_back(std::make_shared<Browser>());
    browser->folder = folder;
    // The size already includes the new entry, so the first browser is 4001 and the second 4002.
    // The ids only have to differ; they name no real process.
    browser->id = static_cast<UINT32>(4000 + s.browsers.size());
  }
  auto done =
      ComPtr<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  // Taken and reset in one step, so an ordered answer applies to this creation alone.
  State::Answer answer = std::exchange(s.next, State::Answer{});
  // The handler is not called on this path, and the data folder is not made.
  if (FAILED(answer.returned)) return answer.returned;
  // The runtime makes the data folder it is given, and fails the creation when it cannot.
  if (const HRESULT made = makeFolder(dataFolder); FAILED(made) && SUCCEEDED(answer.completed)) {
    answer = {answer.returned, made, false};
  }
  // The Environment is built when the work runs, on the browser chosen above. If that browser has
  // failed by then, the host still gets an environment, one whose calls to make controllers and
  // responses are refused.
  s.mailbox.post([done, answer, browser] {
    ComPtr<wv::ICoreWebView2Environment> environment;
    if (answer.withEnvironment) {
      environment = ComPtr<wv::ICoreWebView2Environment>::adopt(
          (new Environment(browser))->as<wv::ICoreWebView2Environment>());
    }
    // The local ComPtr releases the environment after the handler returns, so the host has to take
    // its own reference there.
    callHandler(done, answer.completed, environment.get());
  });
  return answer.returned;
}

}  // namespace
}  // namespace trellis::win32::stand_in

using namespace trellis::win32;

// The runtime DLL's own entry point. The first two arguments have no effect here and are only
// logged, as in "internal check=1 type=0".
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool checkRunningInstance, std::int32_t runtimeType, PCWSTR userDataFolder,
        IUnknown* options,
        wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return stand_in::createEnvironment(L"internal check=" + std::to_wstring(checkRunningInstance) +
                                         L" type=" + std::to_wstring(runtimeType),
                                     userDataFolder, options, handler);
}

// The documented loader's entry point. `browserFolder` is only logged, with "(null)" for none, so
// a test can check which runtime folder the host chose; the prefix "loader" tells this path from
// the internal one.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserFolder, PCWSTR userDataFolder, wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return stand_in::createEnvironment(
      std::wstring(L"loader browser=") + (browserFolder ? browserFolder : L"(null)"),
      userDataFolder, options, handler);
}

// C linkage keeps the exported name free of C++ decoration, so a test can find it with
// GetProcAddress. Every call gives the same object, which lives as long as the DLL is loaded; the
// caller must not delete it.
extern "C" __declspec(dllexport) stand_in::Probe* STDMETHODCALLTYPE standInProbe() {
  static stand_in::ProbeImpl probe;
  return &probe;
}
