#include "window_host.hpp"

#include <algorithm>
#include <chrono>

#include "dpi.hpp"
#include "environment_options.hpp"
#include "local_scheme.hpp"
#include "page_scripts.hpp"
#include "trellis/debug_build.hpp"
#include "trellis/exception_barrier.hpp"
#include "trellis/json_write.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/message_limits.hpp"
#include "trellis/open_windows.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

constexpr wchar_t kDefaultWindowClass[] = L"TrellisWindow";

constexpr std::string_view kSetupFailed = "Failed to setup app: ";

std::string failure(std::string_view what, HRESULT result) {
  return std::string(kSetupFailed) + std::string(what) + ": " +
         systemErrorText(static_cast<DWORD>(result));
}

HINSTANCE thisModule() { return GetModuleHandleW(nullptr); }

// Posted to a host's own window when work waits for a runtime handler to have returned.
UINT runPendingMessage() {
  static const UINT message = RegisterWindowMessageW(L"TrellisRunAfterHandler");
  return message;
}

// Posted to a host's own window when a view whose browser failed may be made again.
UINT recreateMessage() {
  static const UINT message = RegisterWindowMessageW(L"TrellisRecreateView");
  return message;
}

// The window timer that brings the next attempt at a view after one failed.
constexpr UINT_PTR kRecreateTimer = 0x7473;

// The one failure the runtime's documentation says not to retry a view's creation after.
constexpr HRESULT kNotRetried = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// What workers and frames of other origins request is covered only by the call that names its
// sources; a runtime too old to have it covers documents alone (see COMMANDS.md).
HRESULT addLocalOriginFilter(wv::ICoreWebView2& view, const std::wstring& filter) {
  ComPtr<wv::ICoreWebView2_22> newer;
  if (SUCCEEDED(
          view.QueryInterface(wv::ICoreWebView2_22::iid, reinterpret_cast<void**>(newer.put()))) &&
      newer) {
    return newer->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter.c_str(), wv::kWebResourceContextAll, wv::kRequestSourceAll);
  }
  return view.AddWebResourceRequestedFilter(filter.c_str(), wv::kWebResourceContextAll);
}

Expected<void> registerClass(const std::wstring& name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = thisModule();
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = name.c_str();
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{"cannot register the window class: " + systemErrorText(GetLastError())};
  }
  return {};
}

}  // namespace

WindowHost::WindowHost(const WindowSpec& spec, Callbacks callbacks, const Runtime& runtime)
    : label_(spec.settings.label),
      settings_(spec.settings),
      initScripts_(spec.initScripts.begin(), spec.initScripts.end()),
      serveLocal_(spec.serveLocal),
      callbacks_(std::move(callbacks)),
      runtime_(runtime),
      style_(windowStyle(spec.settings)),
      look_(spec),
      icon_(iconFromImage(spec.icon)),
      self_(std::make_shared<WindowHost*>(this)) {}

Expected<std::unique_ptr<WindowHost>> WindowHost::make(const WindowSpec& spec, HWND owner,
                                                       const Runtime& runtime,
                                                       Callbacks callbacks) {
  std::unique_ptr<WindowHost> host(new WindowHost(spec, std::move(callbacks), runtime));
  const WindowSettings& s = host->settings_;

  const std::wstring className = widen(s.windowClassname.value_or(""));
  const std::wstring& usedClass = className.empty() ? std::wstring(kDefaultWindowClass) : className;
  if (auto registered = registerClass(usedClass, &WindowHost::windowProcedure); !registered) {
    return registered.error();
  }
  const InitialPlacement placement = initialPlacement(s, host->style_, primaryMonitor());
  HWND window = CreateWindowExW(
      host->style_.exStyle, usedClass.c_str(), widen(s.title).c_str(), host->style_.style,
      placement.position ? placement.position->x : CW_USEDEFAULT,
      placement.position ? placement.position->y : CW_USEDEFAULT, placement.outer.cx,
      placement.outer.cy, owner, nullptr, thisModule(), host.get());
  if (!window) return Error{"cannot create the window: " + systemErrorText(GetLastError())};
  host->window_.reset(window);
  if (host->icon_) {
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(host->icon_.get()));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(host->icon_.get()));
  }
  if (!s.closable) EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_GRAYED);

  WindowHost* self = host.get();
  host->live_ = std::make_unique<LiveView>(
      host->look_, s, window,
      [self](const std::function<HRESULT()>& body) { return self->guarded(body); },
      [self] { self->viewDied(); });
  if (auto started = host->startRuntime(); !started) return started.error();

  if (s.visible) {
    int show = s.focus && s.focusable ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    if (s.maximized) show = SW_SHOWMAXIMIZED;
    ShowWindow(window, show);
    UpdateWindow(window);
  }
  return host;
}

Expected<void> WindowHost::startRuntime() {
  const unsigned made = ++environmentsMade_;
  viewDead_ = false;
  exitWatched_ = false;
  browserExited_ = false;
  auto options = makeEnvironmentOptions(
      {widen(settings_.additionalBrowserArgs.value_or("")), L"", runtime_.targetVersion});
  std::weak_ptr<WindowHost*> alive = self_;
  auto handler = makeHandler<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [alive, made](HRESULT result, wv::ICoreWebView2Environment* environment) {
        if (auto host = alive.lock()) (*host)->environmentCreated(made, result, environment);
        return S_OK;
      });
  auto started =
      startEnvironment(runtime_.search, runtime_.dataFolder, options.get(), handler.get());
  if (!started) return started.error();
  return {};
}

// Its browser process may still hold the data folder after it stopped answering: a new
// environment made on the folder before the process has exited can find it there. The runtime
// reports the exit on the environment (version 5 on).
void WindowHost::watchBrowserExit() {
  ComPtr<wv::ICoreWebView2Environment5> newer;
  if (FAILED(environment_->QueryInterface(wv::ICoreWebView2Environment5::iid,
                                          reinterpret_cast<void**>(newer.put()))) ||
      !newer) {
    return;
  }
  std::weak_ptr<WindowHost*> alive = self_;
  const unsigned made = environmentsMade_;
  auto onExit = makeHandler<wv::ICoreWebView2BrowserProcessExitedEventHandler>(
      [alive, made](wv::ICoreWebView2Environment*,
                    wv::ICoreWebView2BrowserProcessExitedEventArgs*) {
        if (auto host = alive.lock()) (*host)->browserExited(made);
        return S_OK;
      });
  wv::Token token{};
  exitWatched_ = SUCCEEDED(newer->add_BrowserProcessExited(onExit.get(), &token));
}

// The runtime closed the view and its controller with the browser process: they are let go of,
// not closed again. The environment is kept until its process has exited, which it reports; the
// view's failure and that exit come in either order, and the later one brings the new view.
void WindowHost::viewDied() {
  webview_ = nullptr;
  controller_ = nullptr;
  // The page went with the browser, and whatever it had registered with it.
  if (callbacks_.onDocumentGone) callbacks_.onDocumentGone(label_);
  viewDead_ = true;
  recovering_ = true;
  if (window_) InvalidateRect(window_.get(), nullptr, TRUE);
  // A runtime too old to report the exit gives nothing to wait for: the view is made again at
  // once, as it always was there.
  if (browserExited_ || !exitWatched_) postRecreate();
}

void WindowHost::browserExited(unsigned environment) {
  guarded([&] {
    if (environment != environmentsMade_) return S_OK;
    browserExited_ = true;
    if (viewDead_) postRecreate();
    return S_OK;
  });
}

// Both events come inside the runtime's handlers, where it wants no new environment made: the
// new one is made from this window's queue once the handler has returned.
void WindowHost::postRecreate() {
  if (recreatePosted_ || !window_) return;
  recreatePosted_ = true;
  PostMessageW(window_.get(), recreateMessage(), 0, 0);
}

void WindowHost::recreate() {
  recreatePosted_ = false;
  if (!recovering_) return;
  // The old environment's process has exited (or cannot say so): it goes now, with its handler.
  environment_ = nullptr;
  if (auto started = startRuntime(); !started) {
    creationFailed("cannot start the web-view runtime: " + started.error().message, E_FAIL);
  }
}

// A creation that fails while a view is made again after its browser failed is tried again from
// a new environment, after the core's reconnection waits. At the first start, and on the one
// failure the runtime says not to retry, the loop ends with what failed.
void WindowHost::creationFailed(Fatal fatal, HRESULT result) {
  if (!recovering_ || result == kNotRetried) {
    if (recovering_) {
      fatal.message = "cannot restart the web view after its browser process ended: " +
                      fatal.message.substr(fatal.message.starts_with(kSetupFailed)
                                               ? std::string_view(kSetupFailed).size()
                                               : 0);
    }
    callbacks_.onFatal(std::move(fatal));
    return;
  }
  environment_ = nullptr;
  if (!window_) return;
  const auto now = LiveClock::now();
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(retries_.failed(now) - now);
  SetTimer(window_.get(), kRecreateTimer, static_cast<UINT>(std::max<long long>(wait.count(), 0)),
           nullptr);
}

WindowHost::~WindowHost() {
  self_.reset();
  live_.reset();
  if (controller_) controller_->Close();
  webview_ = nullptr;
  controller_ = nullptr;
  environment_ = nullptr;
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK WindowHost::windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<WindowHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!host) return DefWindowProcW(window, message, w, l);
  return host->handleWindowMessage(window, message, w, l);
}

LRESULT WindowHost::handleWindowMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == runPendingMessage()) {
    runPending();
    return 0;
  }
  if (message == recreateMessage()) {
    guarded([&] {
      recreate();
      return S_OK;
    });
    return 0;
  }
  if (callbacks_.onMenuMessage) {
    if (const auto answer = callbacks_.onMenuMessage(*this, message, w, l)) return *answer;
  }
  switch (message) {
    case WM_GETMINMAXINFO:
      applySizeLimits(settings_, style_, dpiOfWindow(window), *reinterpret_cast<MINMAXINFO*>(l));
      return 0;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the window's logical size on the new monitor.
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fitToClientArea();
      return 0;
    case WM_PAINT:
      if (recovering_ && !controller_) {
        paintRecovering();
        return 0;
      }
      break;
    case WM_MOVE:
    case WM_MOVING:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(wv::kMoveFocusProgrammatic);
      return 0;
    case WM_CLOSE:
      if (!settings_.closable) return 0;
      break;
    case WM_TIMER:
      if (w == LiveView::kRetryTimer && live_) {
        live_->retryDue();
        return 0;
      }
      if (w == kRecreateTimer) {
        // A window timer repeats: this one brings one attempt.
        KillTimer(window, kRecreateTimer);
        retries_.attempted();
        guarded([&] {
          recreate();
          return S_OK;
        });
        return 0;
      }
      break;
    case WM_NCDESTROY: {
      // The window is gone: nothing of this host may touch it any more.
      (void)window_.release();
      live_.reset();
      if (controller_) controller_->Close();
      webview_ = nullptr;
      controller_ = nullptr;
      const LRESULT result = DefWindowProcW(window, message, w, l);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (callbacks_.onDocumentGone) callbacks_.onDocumentGone(label_);
      callbacks_.onDestroyed(*this);
      return result;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

// Until a new view stands the window has nothing of the page to show: it says what our failure
// page would say, in the middle of the window.
void WindowHost::paintRecovering() {
  PAINTSTRUCT paint{};
  HDC context = BeginPaint(window_.get(), &paint);
  RECT client{};
  GetClientRect(window_.get(), &client);
  FillRect(context, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(context, TRANSPARENT);
  SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
  const HGDIOBJ font = SelectObject(context, GetStockObject(DEFAULT_GUI_FONT));
  const std::wstring text =
      widen(std::string(look_.texts->crashed) + "\n" + std::string(look_.texts->reconnecting));
  RECT measured = client;
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  const int height = DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &measured,
                               format | DT_CALCRECT);
  RECT centred = client;
  centred.top = std::max<LONG>(client.top, (client.bottom - client.top - height) / 2);
  DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &centred, format);
  SelectObject(context, font);
  EndPaint(window_.get(), &paint);
}

void WindowHost::fitToClientArea() {
  if (!controller_ || !window_) return;
  RECT client{};
  GetClientRect(window_.get(), &client);
  controller_->put_Bounds(client);
}

HRESULT WindowHost::guarded(const std::function<HRESULT()>& body) {
  HRESULT result = E_UNEXPECTED;
  runCaught([&] { result = body(); }, callbacks_.onFatal,
            "unknown exception in a web-view handler");
  return result;
}

void WindowHost::environmentCreated(unsigned made, HRESULT result,
                                    wv::ICoreWebView2Environment* environment) {
  guarded([&] {
    if (made != environmentsMade_) return S_OK;
    if (FAILED(result)) {
      creationFailed({failure("cannot create the web-view environment", result) + " (data folder " +
                          narrow(runtime_.dataFolder.native()) + ")",
                      environmentFailure(result)},
                     result);
      return S_OK;
    }
    if (!environment) {
      creationFailed(
          "Failed to setup app: cannot create the web-view environment: the runtime reported "
          "success but gave no environment",
          E_UNEXPECTED);
      return S_OK;
    }
    environment_ = ComPtr<wv::ICoreWebView2Environment>::retain(environment);
    watchBrowserExit();
    std::weak_ptr<WindowHost*> alive = self_;
    auto handler = makeHandler<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [alive, made](HRESULT code, wv::ICoreWebView2Controller* controller) {
          if (auto host = alive.lock()) (*host)->controllerCreated(made, code, controller);
          return S_OK;
        });
    if (!window_) return S_OK;  // closed meanwhile
    const HRESULT started =
        environment_->CreateCoreWebView2Controller(window_.get(), handler.get());
    if (FAILED(started)) creationFailed(failure("cannot create the web view", started), started);
    return S_OK;
  });
}

void WindowHost::controllerCreated(unsigned made, HRESULT result,
                                   wv::ICoreWebView2Controller* controller) {
  guarded([&] {
    if (made != environmentsMade_) {
      if (controller) controller->Close();
      return S_OK;
    }
    if (FAILED(result) || !controller) {
      creationFailed(failure("cannot create the web view", FAILED(result) ? result : E_UNEXPECTED),
                     FAILED(result) ? result : E_UNEXPECTED);
      return S_OK;
    }
    if (!window_) {  // closed meanwhile
      controller->Close();
      return S_OK;
    }
    controller_ = ComPtr<wv::ICoreWebView2Controller>::retain(controller);
    if (const HRESULT got = controller_->get_CoreWebView2(webview_.put()); FAILED(got)) {
      callbacks_.onFatal(failure("the web view has no view", got));
      return S_OK;
    }
    // A view stands again: the next failure of its browser starts its waits afresh.
    recovering_ = false;
    retries_.succeeded();
    fitToClientArea();
    controller_->put_IsVisible(TRUE);
    // The window took the focus before there was a view to hand it to: keys typed now must reach
    // the page, not wait for the first click.
    if (GetFocus() == window_.get()) controller_->MoveFocus(wv::kMoveFocusProgrammatic);
    if (auto prepared = prepareView(); !prepared) {
      callbacks_.onFatal("Failed to setup app: " + prepared.error().message);
    }
    return S_OK;
  });
}

Expected<void> WindowHost::prepareView() {
  ComPtr<wv::ICoreWebView2Settings> engine;
  if (SUCCEEDED(webview_->get_Settings(engine.put())) && engine) {
    engine->put_IsScriptEnabled(!settings_.javascriptDisabled);
    engine->put_IsWebMessageEnabled(TRUE);
    engine->put_AreDevToolsEnabled(settings_.devtools.value_or(kDebugBuild));
    engine->put_IsZoomControlEnabled(settings_.zoomHotkeysEnabled);
    // Our failure page replaces the engine's; it would only flash before it.
    engine->put_IsBuiltInErrorPageEnabled(FALSE);
  }

  std::weak_ptr<WindowHost*> alive = self_;
  wv::Token token{};
  auto onResource = makeHandler<wv::ICoreWebView2WebResourceRequestedEventHandler>(
      [alive](wv::ICoreWebView2*, wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
        auto host = alive.lock();
        return host ? (*host)->answerLocalRequest(args) : S_OK;
      });
  if (FAILED(webview_->add_WebResourceRequested(onResource.get(), &token))) {
    return Error{"cannot watch the web view's requests"};
  }
  // Both forms of the local origin are answered here, whichever the window uses: a request to the
  // other must not leave the process either (the name resolves to this machine).
  for (const bool https : {false, true}) {
    if (FAILED(addLocalOriginFilter(*webview_.get(), widen(httpLocalOrigin(https)) + L"/*"))) {
      return Error{"cannot serve the local origin"};
    }
  }

  auto onMessage = makeHandler<wv::ICoreWebView2WebMessageReceivedEventHandler>(
      [alive](wv::ICoreWebView2*, wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
        auto host = alive.lock();
        return host ? (*host)->receiveMessage(args) : S_OK;
      });
  if (FAILED(webview_->add_WebMessageReceived(onMessage.get(), &token))) {
    return Error{"cannot receive the page's messages"};
  }
  // Content starts loading once a navigation has committed to a new document (same-document
  // changes raise no such event): whatever the last document registered goes with it.
  auto onContentLoading = makeHandler<wv::ICoreWebView2ContentLoadingEventHandler>(
      [alive](wv::ICoreWebView2*, wv::ICoreWebView2ContentLoadingEventArgs*) {
        auto host = alive.lock();
        return host ? (*host)->documentCommitted() : S_OK;
      });
  if (FAILED(webview_->add_ContentLoading(onContentLoading.get(), &token))) {
    return Error{"cannot watch the web view's navigations"};
  }
  auto onNewWindow = makeHandler<wv::ICoreWebView2NewWindowRequestedEventHandler>(
      [alive](wv::ICoreWebView2*, wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
        auto host = alive.lock();
        return host ? (*host)->refuseNewWindow(args) : S_OK;
      });
  if (FAILED(webview_->add_NewWindowRequested(onNewWindow.get(), &token))) {
    return Error{"cannot watch new-window requests"};
  }
  if (auto watched = live_->attach(webview_.get()); !watched) return watched;
  auto onAcceleratorKey = makeHandler<wv::ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [alive](wv::ICoreWebView2Controller*, wv::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        auto host = alive.lock();
        return host ? (*host)->offerAcceleratorKey(args) : S_OK;
      });
  if (FAILED(controller_->add_AcceleratorKeyPressed(onAcceleratorKey.get(), &token))) {
    return Error{"cannot watch the web view's keys"};
  }

  // One script: the runtime promises no order between several. The first navigation waits until
  // the runtime has taken it.
  const std::string script = documentStartScript(kEngineChannelScript, runtime_.invocationKey,
                                                 label_, label_, initScripts_);
  const unsigned view = ++viewsMade_;
  auto added = makeHandler<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [alive, view](HRESULT result, LPCWSTR) {
        if (auto host = alive.lock()) (*host)->scriptAdded(view, result);
        return S_OK;
      });
  if (FAILED(webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), added.get()))) {
    return Error{"cannot add the page scripts"};
  }
  return {};
}

void WindowHost::scriptAdded(unsigned view, HRESULT result) {
  guarded([&] {
    // What a view whose browser died still reports is of no use to its replacement.
    if (view != viewsMade_) return S_OK;
    if (FAILED(result)) {
      callbacks_.onFatal(failure("cannot add the page scripts", result));
      return S_OK;
    }
    if (!webview_) return S_OK;
    const HRESULT opened = live_->open();
    if (FAILED(opened)) callbacks_.onFatal(failure("cannot open the start page", opened));
    return S_OK;
  });
}

HRESULT WindowHost::answerLocalRequest(wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
  return guarded([&] {
    ComPtr<wv::ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request || !environment_) return S_OK;
    const std::wstring uri = takeString([&](LPWSTR* out) { return request->get_Uri(out); });
    const LocalResponse answer = serveLocal_(narrow(uri));
    auto body = bodyStream(answer);
    if (!body) return E_OUTOFMEMORY;
    ComPtr<wv::ICoreWebView2WebResourceResponse> response;
    const std::wstring reason(reasonPhrase(answer.status));
    const HRESULT made = environment_->CreateWebResourceResponse(
        body->get(), answer.status, reason.c_str(), headerLines(answer).c_str(), response.put());
    if (FAILED(made)) return made;
    return args->put_Response(response.get());
  });
}

HRESULT WindowHost::receiveMessage(wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
  return guarded([&] {
    // The engine's word for where the message came from, never the page's.
    const std::string source =
        narrow(takeString([&](LPWSTR* out) { return args->get_Source(out); }));
    const bool failurePage = live_ && live_->showsFailurePage(source);
    // Any frame posts as much as it likes: the text is read where the runtime left it, and one
    // larger than any call may be is not even copied unless it starts with this run's key.
    wchar_t* raw = nullptr;
    const HRESULT got = args->get_WebMessageAsJson(&raw);
    const CoTaskString json(raw);
    if (FAILED(got) || !json) return S_OK;
    const std::wstring_view text(json.get());
    if (text.size() > kMaxMessageBytes &&
        !text.starts_with(L"{\"key\":\"" + widen(runtime_.invocationKey) + L"\"")) {
      return S_OK;
    }
    afterHandler([this, source, failurePage, body = narrow(text)] {
      const PageMessage message{label_, label_, source, body, failurePage};
      std::weak_ptr<WindowHost*> alive = self_;
      callbacks_.onMessage(message, [alive](const nlohmann::json& envelope) {
        if (auto host = alive.lock()) (*host)->post(envelope);
      });
    });
    return S_OK;
  });
}

HRESULT WindowHost::documentCommitted() {
  return guarded([&] {
    ++document_;
    if (callbacks_.onDocumentGone) callbacks_.onDocumentGone(label_);
    return S_OK;
  });
}

HRESULT WindowHost::refuseNewWindow(wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
  return guarded([&] {
    // No page opens a second web view. Handled with no view given, the runtime hands the page's
    // window.open a window object that never loads anything (not null).
    args->put_Handled(TRUE);
    BOOL userInitiated = FALSE;
    args->get_IsUserInitiated(&userInitiated);
    if (userInitiated) {
      const std::string uri = narrow(takeString([&](LPWSTR* out) { return args->get_Uri(out); }));
      afterHandler([this, uri] { callbacks_.onNewWindow(*this, uri); });
    }
    return S_OK;
  });
}

// A command may open a program, a dialog or a menu, each with a message loop of its own, and the
// runtime supports neither that nor any other UI inside its handlers: what a page asks for runs
// from this window's queue once the handler has returned, in the order it came. What the document
// asked for goes with it when the view moves on to another.
void WindowHost::afterHandler(std::function<void()> work) {
  pending_.push_back({document_, std::move(work)});
  PostMessageW(window_.get(), runPendingMessage(), 0, 0);
}

void WindowHost::runPending() {
  while (!pending_.empty()) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    if (next.document != document_) continue;
    guarded([&] {
      next.work();
      return S_OK;
    });
  }
}

HRESULT WindowHost::offerAcceleratorKey(wv::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  return guarded([&] {
    wv::KeyEventKind kind{};
    UINT key = 0;
    wv::PhysicalKeyStatus status{};
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)) ||
        FAILED(args->get_PhysicalKeyStatus(&status))) {
      return S_OK;
    }
    if (kind != wv::kKeyDown && kind != wv::kSystemKeyDown) return S_OK;
    // The runtime waits for this answer: whoever acts on the key does so later, from the loop.
    if (callbacks_.onAcceleratorKey &&
        callbacks_.onAcceleratorKey(*this, key, status.wasKeyDown != FALSE)) {
      args->put_Handled(TRUE);
    }
    return S_OK;
  });
}

void WindowHost::runScript(const std::wstring& script) {
  if (!webview_) return;
  auto ignored = makeHandler<wv::ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  webview_->ExecuteScript(script.c_str(), ignored.get());
}

void WindowHost::post(const nlohmann::json& message) {
  if (!webview_) return;
  const std::string text = jsonText(message);
  webview_->PostWebMessageAsJson(widen(text).c_str());
}

void WindowHost::runScript(const std::string& script) {
  if (!webview_) return;
  // Nothing waits for its result.
  auto done = makeHandler<wv::ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  webview_->ExecuteScript(widen(script).c_str(), done.get());
}

Expected<void> WindowHost::openDevtools() {
  if (!webview_) return unknownWebview(label_);
  if (!settings_.devtools.value_or(kDebugBuild)) {
    return Error{"devtools are not enabled for webview " + label_};
  }
  if (FAILED(webview_->OpenDevToolsWindow())) return Error{"cannot open the devtools"};
  return {};
}

std::string WindowHost::pageUrl() const {
  if (!webview_) return {};
  return narrow(takeString([&](LPWSTR* out) { return webview_->get_Source(out); }));
}

}  // namespace trellis::win32
