// One window of the program with its one web view: the Win32 window, the runtime's environment,
// controller and view, the local-origin answers, the page scripts and the bridge channel.
// Creation is asynchronous: the window exists at once, the view once the runtime has made it. A
// view whose browser process died is made again the same way, in the same window.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "com.hpp"
#include "live_view.hpp"
#include "runtime_loader.hpp"
#include "trellis/backend.hpp"
#include "webview_abi.hpp"
#include "window_frame.hpp"

namespace trellis::win32 {

class WebHost {
 public:
  struct Callbacks {
    MessageHandler onMessage;
    // The view committed a navigation to another document, or went away with its window.
    std::function<void(std::string_view webview)> onDocumentGone;
    // A page asked for a new window (user-initiated) at `url`; the host has already refused to
    // give it one.
    std::function<void(WebHost&, std::string_view url)> onNewWindow;
    // The window is gone. Called from inside its window procedure.
    std::function<void(WebHost&)> onDestroyed;
    // Creating the view failed, or a C++ exception reached a handler: the loop must end.
    std::function<void(std::string)> onFatal;
  };

  struct Runtime {
    const RuntimeSearch& search;
    std::wstring targetVersion;
    std::filesystem::path dataFolder;
    std::string invocationKey;
  };

  // Makes the window and starts making its view. Each loaded runtime library is handed to
  // `keepLoaded`, which must keep it for as long as any view may exist. `runtime.search` must
  // outlive the host: a view is made again from it when its browser dies.
  static Expected<std::unique_ptr<WebHost>> create(const WindowSpec& spec, HWND owner,
                                                   const Runtime& runtime, Callbacks callbacks,
                                                   std::function<void(LoadedLibrary)> keepLoaded);
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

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

 private:
  WebHost(const WindowSpec& spec, Callbacks callbacks, const Runtime& runtime,
          std::function<void(LoadedLibrary)> keepLoaded);

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handleWindowMessage(HWND window, UINT message, WPARAM w, LPARAM l);

  Expected<void> startRuntime();
  void replaceView();
  void environmentCreated(HRESULT result, wv::ICoreWebView2Environment* environment);
  void controllerCreated(HRESULT result, wv::ICoreWebView2Controller* controller);
  Expected<void> prepareView();
  void scriptAdded(unsigned view, HRESULT result);
  void fitToClientArea();

  HRESULT answerLocalRequest(wv::ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT receiveMessage(wv::ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT documentCommitted();
  HRESULT refuseNewWindow(wv::ICoreWebView2NewWindowRequestedEventArgs* args);

  // Runs a handler body; a C++ exception ends the loop instead of reaching the runtime.
  HRESULT guarded(const std::function<HRESULT()>& body);

  std::string label_;
  WindowSettings settings_;
  std::vector<std::string_view> initScripts_;
  LocalRequestHandler serveLocal_;
  Callbacks callbacks_;
  Runtime runtime_;
  std::function<void(LoadedLibrary)> keepLoaded_;
  WindowStyle style_{};
  // Views made so far in this window, the current one last.
  unsigned viewsMade_ = 0;

  FailurePageLook look_;
  IconHandle icon_;
  WindowHandle window_;
  ComPtr<wv::ICoreWebView2Environment> environment_;
  ComPtr<wv::ICoreWebView2Controller> controller_;
  ComPtr<wv::ICoreWebView2> webview_;
  std::unique_ptr<LiveView> live_;
  // Lets runtime callbacks that outlive this host find out it is gone.
  std::shared_ptr<WebHost*> self_;
};

}  // namespace trellis::win32
