// One window of the program with its one web view: the Win32 window, the runtime's environment,
// controller and view, the local-origin answers, the page scripts and the bridge channel.
// Creation is asynchronous: the window exists at once, the view once the runtime has made it. A
// view whose browser process died is made again the same way, in the same window, once that
// process has let go of the data folder; what fails meanwhile is tried again.
#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "com.hpp"
#include "live_view.hpp"
#include "runtime_loader.hpp"
#include "trellis/backend.hpp"
#include "trellis/live/recovery.hpp"
#include "trellis/win32/startup_failure_dialog.hpp"
#include "webview_abi.hpp"
#include "window_setup.hpp"

namespace trellis::win32 {

// Why the loop must end: the line for standard error, and what the user is told in the dialog.
struct Fatal {
  // Implicit: most failures are the runtime's, said in a line of text.
  Fatal(std::string text, StartupFailure failure = StartupFailure::UnusableRuntime)
      : message(std::move(text)), shown(failure) {}
  Fatal(const char* text) : Fatal(std::string(text)) {}
  std::string message;
  StartupFailure shown;
};

class WindowHost {
 public:
  struct Callbacks {
    MessageHandler onMessage;
    // The view committed a navigation to another document, or went away with its window.
    std::function<void(std::string_view webview)> onDocumentGone;
    // A page asked for a new window (user-initiated) at `url`; the host has already refused to
    // give it one.
    std::function<void(WindowHost&, std::string_view url)> onNewWindow;
    // The window is gone. Called from inside its window procedure.
    std::function<void(WindowHost&)> onDestroyed;
    // Creating the view failed, or a C++ exception reached a handler: the loop must end.
    std::function<void(Fatal)> onFatal;
    // Menus see every window message first; a value is the message's answer.
    std::function<std::optional<LRESULT>(WindowHost&, UINT message, WPARAM, LPARAM)> onMenuMessage;
    // A key the runtime offers while the view has focus (Ctrl, Alt and function keys); true when
    // it is this window's, and the runtime and the page then never see it. `repeat` for an
    // auto-repeat of a key held down.
    std::function<bool(WindowHost&, UINT virtualKey, bool repeat)> onAcceleratorKey;
  };

  struct Runtime {
    const RuntimeSearch& search;
    std::wstring targetVersion;
    std::filesystem::path dataFolder;
    std::string invocationKey;
  };

  // Makes the window and starts making its view. `runtime.search` must outlive the host: a view
  // is made again from it when its browser dies, and its libraries keep the runtime's code loaded.
  static Expected<std::unique_ptr<WindowHost>> make(const WindowSpec& spec, HWND owner,
                                                    const Runtime& runtime, Callbacks callbacks);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  const std::string& label() const { return label_; }
  const WindowSettings& settings() const { return settings_; }
  HWND window() const { return window_.get(); }
  bool hasView() const { return static_cast<bool>(webview_); }

  // Posts one JSON message to the page (the engine channel of its bridge receives it).
  void post(const nlohmann::json& message);
  // Runs `script` in the view's top document.
  void runScript(const std::string& script);
  Expected<void> openDevtools();
  // The URL of the document the view shows, as the engine reports it.
  std::string pageUrl() const;
  // Runs `script` in the document the view shows, without waiting for its result.
  void runScript(const std::wstring& script);

 private:
  WindowHost(const WindowSpec& spec, Callbacks callbacks, const Runtime& runtime);

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handleWindowMessage(HWND window, UINT message, WPARAM w, LPARAM l);

  Expected<void> startRuntime();
  void watchBrowserExit();
  void viewDied();
  void browserExited(unsigned environment);
  void postRecreate();
  void recreate();
  void creationFailed(Fatal fatal, HRESULT result);
  void environmentCreated(unsigned made, HRESULT result, wv::ICoreWebView2Environment* environment);
  void controllerCreated(unsigned made, HRESULT result, wv::ICoreWebView2Controller* controller);
  Expected<void> prepareView();
  void scriptAdded(unsigned view, HRESULT result);
  void fitToClientArea();
  void paintRecovering();

  HRESULT answerLocalRequest(wv::ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT receiveMessage(wv::ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT documentCommitted();
  HRESULT refuseNewWindow(wv::ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT offerAcceleratorKey(wv::ICoreWebView2AcceleratorKeyPressedEventArgs* args);

  // Runs a handler body; a C++ exception ends the loop instead of reaching the runtime.
  HRESULT guarded(const std::function<HRESULT()>& body);
  // Runs `work` once the runtime's handler on the stack has returned (see window_host.cpp).
  void afterHandler(std::function<void()> work);
  void runPending();

  std::string label_;
  WindowSettings settings_;
  std::vector<std::string_view> initScripts_;
  LocalRequestHandler serveLocal_;
  Callbacks callbacks_;
  Runtime runtime_;
  WindowStyle style_{};
  // Views made so far in this window, the current one last.
  unsigned viewsMade_ = 0;
  // Environments asked for so far, the current one last: what an older one reports is stale.
  unsigned environmentsMade_ = 0;
  // The current environment's browser process failed and took the view along; whether the
  // environment tells when that process has exited, and whether it has.
  bool viewDead_ = false;
  bool exitWatched_ = false;
  bool browserExited_ = false;
  // From a browser's failure until a new view stands: creations that fail are tried again.
  bool recovering_ = false;
  bool recreatePosted_ = false;
  ReconnectSchedule retries_;
  // Documents the view has committed so far; work a handler left for later belongs to one.
  unsigned document_ = 0;
  struct Pending {
    unsigned document;
    std::function<void()> work;
  };
  std::deque<Pending> pending_;

  FailurePageLook look_;
  IconHandle icon_;
  WindowHandle window_;
  ComPtr<wv::ICoreWebView2Environment> environment_;
  ComPtr<wv::ICoreWebView2Controller> controller_;
  ComPtr<wv::ICoreWebView2> webview_;
  std::unique_ptr<LiveView> live_;
  // Lets runtime callbacks that outlive this host find out it is gone.
  std::shared_ptr<WindowHost*> self_;
};

}  // namespace trellis::win32
