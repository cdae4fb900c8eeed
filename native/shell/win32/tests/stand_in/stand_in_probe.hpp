// What a test sees of the stand-in runtime: a recorder of every call the host makes, and a way
// to raise the events a real runtime raises (a resource request, a posted page message, a
// new-window request, a navigation's start and end, a failed process, a permission request, a
// key). Reached through the stand-in DLL's export "standInProbe" once the host has loaded it; the
// interface is plain virtual calls, so nothing of either side's C++ runtime crosses the boundary.
#pragma once

#include <windows.h>

#include "webview_abi.hpp"

namespace trellis::win32::stand_in {

struct Probe {
  // Environment creation: which entry point was called and with what.
  virtual int environmentsCreated() = 0;
  virtual const wchar_t* environmentLog() = 0;
  // The next environment creation fails with `result` (through the handler).
  virtual void failNextEnvironment(HRESULT result) = 0;
  // The next environment creation: the entry point returns `returned`; unless that is a failure,
  // the handler is later called with `completed` and an environment or none.
  virtual void answerNextEnvironment(HRESULT returned, HRESULT completed, bool withEnvironment) = 0;

  // Web views created so far, in order. Each has a log of every call on it, one per line.
  virtual int views() = 0;
  virtual HWND parentWindow(int view) = 0;
  virtual RECT bounds(int view) = 0;
  // The child window the view shows its page in, inside its parent window (null without one).
  virtual HWND viewWindow(int view) = 0;
  virtual const wchar_t* log(int view) = 0;
  virtual bool closed(int view) = 0;

  // Raises WebResourceRequested for `uri` if a filter matches it; the response the host put
  // there (null when none) and the headers it was created with.
  virtual HRESULT requestResource(int view, const wchar_t* uri,
                                  wv::ICoreWebView2WebResourceResponse** response,
                                  const wchar_t** headers) = 0;
  // The same for a request from `source`: one a filter covers only if it was added for that kind
  // of source (the older filter call covers documents alone).
  virtual HRESULT requestResourceFrom(int view, const wchar_t* uri,
                                      wv::WebResourceRequestSourceKinds source,
                                      wv::ICoreWebView2WebResourceResponse** response,
                                      const wchar_t** headers) = 0;
  // Whether views answer for version 22 of the view interface from now on (they do until told
  // otherwise, as a current runtime's do); without it the host has only the older filter call.
  virtual void offerNewestViews(bool offered) = 0;
  // How many of the host's handlers (events and completions) are running now: 0 when the
  // runtime waits for none of them to return.
  virtual int handlersRunning() = 0;
  // While held, controller creations do not complete; letting go completes them, later, from the
  // message loop. A runtime takes far longer to make a controller than the system takes to
  // activate the window it goes in.
  virtual void holdControllers(bool hold) = 0;
  // The view now shows a new document at `uri`, as after a navigation the page made itself: its
  // content starts loading (ContentLoading).
  virtual void showDocument(int view, const wchar_t* uri) = 0;
  // Raises WebMessageReceived as if the document at `source` posted `json`.
  virtual void postFromPage(int view, const wchar_t* source, const wchar_t* json) = 0;
  // Raises NewWindowRequested; true when the host handled it without giving a new web view.
  virtual bool requestNewWindow(int view, const wchar_t* uri, bool userInitiated) = 0;
  // Raises NavigationStarting for a top-level navigation to `uri` (`redirected`: the one under
  // way is redirected there); true when the host cancelled it.
  virtual bool startNavigation(int view, const wchar_t* uri, bool redirected) = 0;

  // Every navigation (Navigate, Reload, NavigateToString) ends later, from the message loop,
  // with NavigationCompleted; from now on those to addresses starting with `prefix` fail with
  // `status`, until allowNavigations.
  virtual void refuseNavigations(const wchar_t* prefix, wv::WebErrorStatus status) = 0;
  virtual void allowNavigations() = 0;
  // The HTML last given to NavigateToString, and the address the view shows.
  virtual const wchar_t* shownString(int view) = 0;
  virtual const wchar_t* source(int view) = 0;
  // Raises NavigationCompleted now, the view showing `uri`; `httpStatus` 0 when no answer came.
  virtual void completeNavigation(int view, const wchar_t* uri, bool success,
                                  wv::WebErrorStatus status, int httpStatus) = 0;
  // Raises ProcessFailed. When the browser process exited, this is failBrowser(view, false).
  virtual void failProcess(int view, wv::ProcessFailedKind kind,
                           wv::ProcessFailedReason reason) = 0;
  // The view's browser process fails. Its environment and every view made from it stop working
  // first, as in the runtime: each later call on one of them, its controller or its settings
  // fails and is noted as "refused <method>". Each of those views raises ProcessFailed
  // (BROWSER_PROCESS_EXITED), and the environment BrowserProcessExited (FAILED) once the process
  // is over: before them when `exitedFirst`, else later, from the message loop. Until then the
  // process holds its data folder: an environment created there meanwhile joins it, dead.
  virtual void failBrowser(int view, bool exitedFirst) = 0;
  // While held, a failed browser process does not exit (whatever the order asked for); letting
  // go ends the ones held, raising their BrowserProcessExited now.
  virtual void holdBrowserExits(bool hold) = 0;
  // Environments created on a folder a failed browser process still held, and created while
  // one of the host's handlers ran (the runtime wants neither).
  virtual int environmentsOnAHeldFolder() = 0;
  virtual int environmentsInsideHandlers() = 0;
  // The next controller creation completes with `result` and no controller.
  virtual void failNextController(HRESULT result) = 0;
  // Whether environments answer for version 5 (BrowserProcessExited) from now on; they do until
  // told otherwise.
  virtual void offerEnvironment5(bool offered) = 0;
  // Raises PermissionRequested for a document at `requester`, the view's own or one in a frame
  // of it; the runtime tells the host the requester's origin. The state the host set, and whether
  // the decision would be kept in the profile.
  virtual wv::PermissionState requestPermission(int view, const wchar_t* requester,
                                                wv::PermissionKind kind, bool* savesInProfile) = 0;
  // Raises AcceleratorKeyPressed for `virtualKey`, as when the view has focus and the key goes
  // to the runtime's window; whether the host marked it handled (the page then never sees it).
  // Modifiers are whatever the calling thread's key state holds.
  virtual bool pressKey(int view, UINT virtualKey, wv::KeyEventKind kind, bool repeat) = 0;

 protected:
  ~Probe() = default;
};

using ProbeFn = Probe*(STDMETHODCALLTYPE*)();
inline constexpr char kProbeExport[] = "standInProbe";

}  // namespace trellis::win32::stand_in
