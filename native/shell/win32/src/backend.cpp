#include "backend.hpp"

#include "system_opener.hpp"
#include "trellis/browsing_data.hpp"
#include "trellis/json_write.hpp"
#include "trellis/local_origin.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/win32/backend.hpp"
#include "trellis/win32/runtime_probe.hpp"
#include "trellis/win32/startup_failure_dialog.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// The opener's command, as the page's link-click handler calls it.
constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";

constexpr std::string_view kNoIncognitoError =
    "an incognito window is not available on Windows: the web-view runtime would keep its data "
    "on disk";

struct ComApartment {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~ComApartment() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

}  // namespace

Win32Backend::Win32Backend(RuntimeSearch search, std::unique_ptr<SystemOpener> opener)
    : search_(std::move(search)), opener_(std::move(opener)), hosts_([this] {
        // A quit posted with no loop running would end whatever loop runs next on this thread.
        if (running_) PostQuitMessage(0);
      }) {}

Win32Backend::~Win32Backend() { hosts_.clear(); }

std::vector<std::string> Win32Backend::localOrigins() const {
  return {httpLocalOrigin(false), httpLocalOrigin(true)};
}

Expected<void> Win32Backend::run(RunCallbacks callbacks) {
  // The runtime's objects are single-threaded and want this thread in a single-threaded apartment.
  const ComApartment apartment;
  if (FAILED(apartment.result)) {
    return Error{"cannot prepare the main thread for the web view: " +
                 systemErrorText(static_cast<DWORD>(apartment.result))};
  }
  callbacks_ = std::move(callbacks);
  runtimeVersion_ = findRuntimeVersion(search_.versionKeys);
  shown_.reset();
  running_ = true;

  const Expected<void> ready = callbacks_.onReady();
  if (!ready)
    noteFailure(runtimeVersion_ ? StartupFailure::UnusableRuntime : StartupFailure::MissingRuntime);
  hosts_.started(ready);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (translateAccelerator(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    hosts_.sweep();
  }
  running_ = false;
  // What is still open goes while the apartment still exists.
  hosts_.clear();
  Expected<void> outcome = hosts_.finish();
  if (outcome) return outcome;
  // Only now that the loop has ended: never from inside one of the runtime's handlers, and with
  // the window that could not work already gone.
  showStartupFailureDialog(shown_.value_or(StartupFailure::UnusableRuntime),
                           outcome.error().message);
  return outcome;
}

Expected<void> Win32Backend::createWindow(const WindowSpec& spec) {
  const WindowSettings& settings = spec.settings;
  Expected<WindowHost*> parent = hosts_.admit(settings);
  if (!parent) return parent.error();
  // The dialog comes once the loop has ended (run).
  if (!runtimeVersion_) return Error{std::string(kMissingRuntimeError)};
  auto folders =
      browsingDataFolders(settings, perUserFolders(spec.appId, modules::processDirectorySources()));
  if (!folders) return folders.error();
  // The runtime keeps its cache inside its one data folder, and this program reaches no profile
  // of the runtime's that stays in memory. Windows are made only at start-up, so the refusal ends
  // the run, with a dialog that does not blame the runtime.
  if (!*folders) {
    noteFailure(StartupFailure::PrivateWindow);
    return Error{std::string(kNoIncognitoError)};
  }
  const std::filesystem::path& dataFolder = (*folders)->data;

  WindowHost::Callbacks callbacks{
      callbacks_.onMessage,
      callbacks_.onDocumentGone,
      [this](WindowHost& host, std::string_view url) { newWindowRequested(host, url); },
      [this](WindowHost& host) { hosts_.close(host); },
      [this](Fatal fatal) { fail(std::move(fatal)); },
      [this](WindowHost& host, UINT message, WPARAM w, LPARAM l) {
        return menuMessage(host, message, w, l);
      },
      [this](WindowHost& host, UINT key, bool repeat) { return acceleratorKey(host, key, repeat); },
  };
  const WindowHost::Runtime runtime{search_, *runtimeVersion_, dataFolder,
                                    callbacks_.invocationKey};
  auto host = WindowHost::make(spec, *parent ? (*parent)->window() : nullptr, runtime,
                               std::move(callbacks));
  if (!host) return host.error();
  WindowHost& added = hosts_.add(std::move(*host));
  // As the Fullscreen item does it, so that the item brings back the window the settings
  // describe.
  if (settings.fullscreen) toggleFullscreen(added);
  if (menus_.showsMenu(added.label())) drawWindowMenu(added);
  return {};
}

// Links meant for a new window reach the opener as the link-click handler's own call would: as
// `open_url` from the page the view shows, through the bridge's access check and the opener's
// URL scope. A page the policy does not allow the opener gets nothing opened.
void Win32Backend::newWindowRequested(WindowHost& host, std::string_view url) {
  const nlohmann::json call{
      {"key", callbacks_.invocationKey}, {"cmd", kOpenUrlCommand}, {"payload", {{"url", url}}}};
  const std::string body = jsonText(call);
  const std::string pageUrl = host.pageUrl();
  const PageMessage message{host.label(), host.label(), pageUrl, body};
  // Nobody waits for the answer: the page made no call.
  callbacks_.onMessage(message, [](const nlohmann::json&) {});
}

void Win32Backend::noteFailure(StartupFailure shown) {
  if (!shown_) shown_ = shown;
}

void Win32Backend::fail(Fatal fatal) {
  noteFailure(fatal.shown);
  hosts_.fail(std::move(fatal.message));
}

void Win32Backend::emit(std::string_view webview, const nlohmann::json& event) {
  WindowHost* host = hosts_.find(webview);
  if (!host) return;
  host->runScript(eventDeliveryScript(event));
}

std::vector<std::string> Win32Backend::windowLabels() const { return hosts_.labels(); }

Expected<void> Win32Backend::toggleMaximize(std::string_view label) {
  WindowHost* host = hosts_.find(label);
  if (!host) return unknownWindow(label);
  if (IsZoomed(host->window())) {
    ShowWindow(host->window(), SW_RESTORE);
  } else if (host->settings().maximizable && host->settings().resizable) {
    ShowWindow(host->window(), SW_MAXIMIZE);
  }
  return {};
}

Expected<void> Win32Backend::toggleDevtools(std::string_view label) {
  WindowHost* host = hosts_.find(label);
  if (!host) return unknownWebview(label);
  // The runtime can open its developer tools but offers no way to close them again.
  return host->openDevtools();
}

std::unique_ptr<Backend> makeBackend() {
  return std::make_unique<Win32Backend>(defaultRuntimeSearch(), makeSystemOpener());
}

}  // namespace trellis::win32
