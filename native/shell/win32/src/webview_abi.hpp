// Our own declarations of the web-view runtime's COM interfaces, written from the runtime's
// published binary interface: each interface's identity and its methods in vtable order. No
// vendor header is used. Every method list is one X-macro, so the same list declares the
// interface, pins its method count at compile time and names its slots for the unit test; a
// method dropped, added or moved in one place cannot go unnoticed.
//
// Interfaces that only appear as parameter types of methods we never call are declared but not
// defined: their pointers pass through unread.
#pragma once

#include <windows.h>
// After windows.h: the COM base interfaces, IStream and the event token.
#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

namespace trellis::win32::wv {

// Fixes the binary contract between the shell and the web-view runtime: enumerations and a
// structure of fixed size, method lists, the interfaces built from them, and the signatures of two
// DLL functions that create an environment. Control goes from such a function through a completion
// handler to the environment, then through another to a controller, whose get_CoreWebView2 yields
// the view. The view's add_ methods register handlers that receive argument objects. Each
// interface expands its list into pure virtual methods and into a sum checked against a literal. A
// line's position in its list is its vtable slot, so reordering lines redirects calls.
enum WebResourceContext : std::int32_t {
  // Zero is a value of its own here, not a mask: a test such as context & kWebResourceContextAll
  // gives 0 whatever the context is, so compare with == instead.
  kWebResourceContextAll = 0,
  kWebResourceContextDocument = 1,
  // The numbers 2 to 15 have no name in this enum, so a value read through get_ResourceContext may
  // match none of the constants. Code that switches on it needs a default branch.
  kWebResourceContextOther = 16,
};
// Which requests a filter covers by where they come from (flags). The older filter call covers
// documents only: what service workers, shared workers and cross-origin frames request passes it
// by.
enum WebResourceRequestSourceKinds : std::uint32_t {
  // No bit is set, so a filter given this value selects no source at all; it is the starting point
  // when flags are added one by one.
  kRequestSourceNone = 0,
  // From here the values are single bits and combine with |. Document and service worker together
  // are 1 | 4 = 5. The enum is unscoped, so the result of | is a plain integer and needs a
  // static_cast back to this type before it can be passed to the filter methods.
  kRequestSourceDocument = 1,
  kRequestSourceSharedWorker = 2,
  kRequestSourceServiceWorker = 4,
  // All 32 bits are set, so source kinds without a name here are included too. The value does not
  // fit a signed 32-bit integer, which is why this enum is based on std::uint32_t while the others
  // use std::int32_t.
  kRequestSourceAll = 0xFFFFFFFF,
};
// The fixed 32-bit base makes the argument of MoveFocus four bytes wide, as the callee expects. It
// also lets the enum hold any other 32-bit number without undefined behaviour.
enum MoveFocusReason : std::int32_t { kMoveFocusProgrammatic = 0 };
// Needed to spell the signature of CapturePreview in the view's list, so that the method keeps its
// place between ExecuteScript and Reload.
enum CapturePreviewImageFormat : std::int32_t { kCapturePreviewPng = 0 };

// The runtime may report values beyond those named here (its enumerations grow at the end):
// anything unnamed is "other" to whoever reads it.
enum WebErrorStatus : std::int32_t {
  // The numbers are part of the binary contract: the runtime writes them through the pointer given
  // to get_WebErrorStatus. Do not renumber or close gaps. Read this status together with
  // get_IsSuccess, since 0 means an unknown error and not success.
  kWebErrorUnknown = 0,
  // The values 1 to 5 are the certificate problems and lie next to each other, so a range test
  // covers them: 3 is inside, while 6, an unreachable server, is outside.
  kWebErrorCertificateCommonNameIsIncorrect = 1,
  kWebErrorCertificateExpired = 2,
  kWebErrorClientCertificateContainsErrors = 3,
  kWebErrorCertificateRevoked = 4,
  kWebErrorCertificateIsInvalid = 5,
  kWebErrorServerUnreachable = 6,
  kWebErrorTimeout = 7,
  kWebErrorHttpInvalidServerResponse = 8,
  kWebErrorConnectionAborted = 9,
  kWebErrorConnectionReset = 10,
  kWebErrorDisconnected = 11,
  kWebErrorCannotConnect = 12,
  kWebErrorHostNameNotResolved = 13,
  kWebErrorOperationCanceled = 14,
  kWebErrorRedirectFailed = 15,
  kWebErrorUnexpectedError = 16,
  kWebErrorValidAuthenticationCredentialsRequired = 17,
  kWebErrorValidProxyAuthenticationRequired = 18,
};
// This value comes from the first version of the failure arguments, so it can be read even where
// the second version, with its reason and exit code, is not available.
enum ProcessFailedKind : std::int32_t {
  kBrowserProcessExited = 0,
  kRenderProcessExited = 1,
  // The process still exists in this case and merely does not answer, whereas the other three
  // values report a process that is gone. Recovery code should not treat the two situations alike.
  kRenderProcessUnresponsive = 2,
  kFrameRenderProcessExited = 3,
};
// Tells why a process failed, where ProcessFailedKind tells which process it was. It is read
// through get_Reason, which belongs to the second version of the arguments, so a reader needs a
// fallback for when that version cannot be obtained.
enum ProcessFailedReason : std::int32_t {
  kProcessFailedUnexpected = 0,
  kProcessFailedUnresponsive = 1,
  kProcessFailedTerminated = 2,
  kProcessFailedCrashed = 3,
  kProcessFailedLaunchFailed = 4,
  kProcessFailedOutOfMemory = 5,
};
// How the browser process behind an environment ended.
enum BrowserProcessExitKind : std::int32_t {
  kBrowserExitNormal = 0,  // every view of it had closed
  kBrowserExitFailed = 1,  // its views raise ProcessFailed as well, in no promised order
};
// Read through get_PermissionKind to decide on a request. The runtime can ask for a kind that has
// no name here, so a policy needs an explicit answer for unmatched numbers as well as for
// kPermissionUnknown.
enum PermissionKind : std::int32_t {
  kPermissionUnknown = 0,
  kPermissionMicrophone = 1,
  kPermissionCamera = 2,
  kPermissionGeolocation = 3,
  kPermissionNotifications = 4,
  kPermissionOtherSensors = 5,
  kPermissionClipboardRead = 6,
  kPermissionMultipleAutomaticDownloads = 7,
  kPermissionFileReadWrite = 8,
  kPermissionAutoplay = 9,
  kPermissionLocalFonts = 10,
  kPermissionMidiSystemExclusiveMessages = 11,
  kPermissionWindowManagement = 12,
};
enum PermissionState : std::int32_t {
  // Leaves the decision to the runtime's own handling, which may ask the user. It is therefore not
  // a refusal: a handler that wants to refuse has to put kPermissionStateDeny.
  kPermissionStateDefault = 0,
  kPermissionStateAllow = 1,
  kPermissionStateDeny = 2,
};
// The key message the runtime's window received.
enum KeyEventKind : std::int32_t {
  // Down events are even and up events odd, with the system variants 2 higher. Code that reacts to
  // a press therefore has to accept both 0 and 2, or it misses combinations with Alt.
  kKeyDown = 0,
  kKeyUp = 1,
  kSystemKeyDown = 2,  // Alt held, or F10
  kSystemKeyUp = 3,
};
// The key message's LPARAM, unpacked; returned by value through the pointer.
struct PhysicalKeyStatus {
  // Win32 keeps this count in the low 16 bits of LPARAM. For 0x401E0001 it is 1, the scan code in
  // the next 8 bits is 0x1E, and the set bit 30 makes wasKeyDown true.
  UINT32 repeatCount;
  UINT32 scanCode;
  // Separates keys that share a scan code, such as the right Ctrl key from the left one. The flag
  // fields are BOOL, four bytes each, and must not become C++ bool.
  BOOL isExtendedKey;
  // Reflects whether Alt is down, which the event kind alone does not settle: F10 pressed by
  // itself also arrives as a system key, with this field false.
  BOOL isMenuKeyDown;
  BOOL wasKeyDown;  // an auto-repeat
  // Set for a key-up message and clear for a key-down message, so it agrees with the odd values of
  // KeyEventKind.
  BOOL isKeyReleased;
};
// Six fields of four bytes make 24. The runtime fills the structure through the caller's pointer,
// so a smaller layout would let it write past the end of the caller's variable. With one-byte bool
// flags the size would be 8 + 4 = 12, and the build stops here.
static_assert(sizeof(PhysicalKeyStatus) == 24);

// The interfaces refer to each other in circles: the view's list names its event handlers, and
// their Invoke methods take a view. Pointers to incomplete types are enough for a signature, so
// declaring the names first lets the definitions below stand in any order. A type newly used in a
// list has to be declared before the interface that expands the list.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2BrowserProcessExitedEventHandler;
struct ICoreWebView2BrowserProcessExitedEventArgs;

// Only ever passed through.
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
// This one does get a definition further down. The controller is defined before it and names it in
// add_AcceleratorKeyPressed, so the declaration is needed here.
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
// Appears as the output type of get_FrameInfosForFailedProcess. Because the type is incomplete,
// the compiler does not know that it derives from IUnknown, and a pointer received this way could
// not be released through it. Define the interface before calling that method.
struct ICoreWebView2FrameInfoCollection;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;

using Token = EventRegistrationToken;

// ---- method lists, in vtable order from slot 3 (0-2 are IUnknown's) ----

#define TRELLIS_WV_ENVIRONMENT(M)                                                              \
  M(CreateCoreWebView2Controller,                                                              \
    (HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler * handler))  \
  M(CreateWebResourceResponse, (IStream * content, int statusCode, LPCWSTR reasonPhrase,       \
                                LPCWSTR headers, ICoreWebView2WebResourceResponse** response)) \
  M(get_BrowserVersionString, (LPWSTR * versionInfo))                                          \
  M(add_NewBrowserVersionAvailable,                                                            \
    (ICoreWebView2NewBrowserVersionAvailableEventHandler * handler, Token * token))            \
  M(remove_NewBrowserVersionAvailable, (Token token))

// The environment's version 5: the four slots versions 2 to 4 add are never called here; they are
// listed by name only, so that its exit event lands in slots 12 and 13.
#define TRELLIS_WV_ENVIRONMENT_5(M)                                                \
  TRELLIS_WV_ENVIRONMENT(M)                                                        \
  M(CreateWebResourceRequest, ())                                                  \
  M(CreateCoreWebView2CompositionController, ())                                   \
  M(CreateCoreWebView2PointerInfo, ())                                             \
  M(GetProviderForHwnd, ())                                                        \
  M(add_BrowserProcessExited,                                                      \
    (ICoreWebView2BrowserProcessExitedEventHandler * eventHandler, Token * token)) \
  M(remove_BrowserProcessExited, (Token token))

// The direction is reversed for handler interfaces: our side implements them and the runtime calls
// Invoke in slot 3. The sender is typed as the first version of the environment, so its version 5
// methods are reached through QueryInterface and not by a cast.
#define TRELLIS_WV_BROWSER_PROCESS_EXITED_HANDLER(M) \
  M(Invoke, (ICoreWebView2Environment * sender, ICoreWebView2BrowserProcessExitedEventArgs * args))

// The process id has the same type as the result of the view's get_BrowserProcessId. Comparing the
// two tells whether the exit concerns the process a given view was using or an earlier one.
#define TRELLIS_WV_BROWSER_PROCESS_EXITED_ARGS(M)                 \
  M(get_BrowserProcessExitKind, (BrowserProcessExitKind * value)) \
  M(get_BrowserProcessId, (UINT32 * value))

// An object with this interface is handed to the runtime, which then calls the getters. A string
// returned through LPWSTR* must be allocated with CoTaskMemAlloc, because the receiver frees it
// with CoTaskMemFree; a pointer to a literal or to a member's buffer would corrupt the heap.
#define TRELLIS_WV_ENVIRONMENT_OPTIONS(M)                       \
  M(get_AdditionalBrowserArguments, (LPWSTR * value))           \
  M(put_AdditionalBrowserArguments, (LPCWSTR value))            \
  M(get_Language, (LPWSTR * value))                             \
  M(put_Language, (LPCWSTR value))                              \
  M(get_TargetCompatibleBrowserVersion, (LPWSTR * value))       \
  M(put_TargetCompatibleBrowserVersion, (LPCWSTR value))        \
  M(get_AllowSingleSignOnUsingOSPrimaryAccount, (BOOL * allow)) \
  M(put_AllowSingleSignOnUsingOSPrimaryAccount, (BOOL allow))

// Creation is asynchronous, and this call delivers its outcome. Check errorCode before touching
// result. The pointer is lent for the duration of the call, so a handler that keeps the
// environment has to call AddRef on it.
#define TRELLIS_WV_ENVIRONMENT_COMPLETED(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Environment * result))

// Second asynchronous step, started by CreateCoreWebView2Controller. As with the environment,
// errorCode comes first and the controller must be given its own reference to outlive Invoke.
#define TRELLIS_WV_CONTROLLER_COMPLETED(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Controller * result))

// Covers the hosting side of a view: visibility, bounds, zoom, focus and the parent window. The 23
// methods fill slots 3 to 25, so Close is in slot 24 and get_CoreWebView2 in slot 25. RECT is
// passed by value in put_Bounds and SetBoundsAndZoomFactor; changing it to a pointer in the list
// would alter the call. An add_ method writes a token, and the matching remove_ method needs that
// same token, so it must be kept for as long as the handler is to be removable.
#define TRELLIS_WV_CONTROLLER(M)                                                                  \
  M(get_IsVisible, (BOOL * isVisible))                                                            \
  M(put_IsVisible, (BOOL isVisible))                                                              \
  M(get_Bounds, (RECT * bounds))                                                                  \
  M(put_Bounds, (RECT bounds))                                                                    \
  M(get_ZoomFactor, (double* zoomFactor))                                                         \
  M(put_ZoomFactor, (double zoomFactor))                                                          \
  M(add_ZoomFactorChanged, (ICoreWebView2ZoomFactorChangedEventHandler * handler, Token * token)) \
  M(remove_ZoomFactorChanged, (Token token))                                                      \
  M(SetBoundsAndZoomFactor, (RECT bounds, double zoomFactor))                                     \
  M(MoveFocus, (MoveFocusReason reason))                                                          \
  M(add_MoveFocusRequested,                                                                       \
    (ICoreWebView2MoveFocusRequestedEventHandler * handler, Token * token))                       \
  M(remove_MoveFocusRequested, (Token token))                                                     \
  M(add_GotFocus, (ICoreWebView2FocusChangedEventHandler * handler, Token * token))               \
  M(remove_GotFocus, (Token token))                                                               \
  M(add_LostFocus, (ICoreWebView2FocusChangedEventHandler * handler, Token * token))              \
  M(remove_LostFocus, (Token token))                                                              \
  M(add_AcceleratorKeyPressed,                                                                    \
    (ICoreWebView2AcceleratorKeyPressedEventHandler * handler, Token * token))                    \
  M(remove_AcceleratorKeyPressed, (Token token))                                                  \
  M(get_ParentWindow, (HWND * parentWindow))                                                      \
  M(put_ParentWindow, (HWND parentWindow))                                                        \
  M(NotifyParentWindowPositionChanged, ())                                                        \
  M(Close, ())                                                                                    \
  M(get_CoreWebView2, (ICoreWebView2 * *coreWebView2))

// The first version of the view has 58 methods in slots 3 to 60. Interface pointers returned
// through a double pointer, as by get_Settings, carry a reference that the caller releases, and
// LPWSTR results are freed with CoTaskMemFree. WebResourceRequested needs two calls:
// add_WebResourceRequested registers the handler, and a filter selects the requests that reach it.
// Without a matching filter the handler stays silent.
#define TRELLIS_WV_WEBVIEW(M)                                                                  \
  M(get_Settings, (ICoreWebView2Settings * *settings))                                         \
  M(get_Source, (LPWSTR * uri))                                                                \
  M(Navigate, (LPCWSTR uri))                                                                   \
  M(NavigateToString, (LPCWSTR htmlContent))                                                   \
  M(add_NavigationStarting,                                                                    \
    (ICoreWebView2NavigationStartingEventHandler * handler, Token * token))                    \
  M(remove_NavigationStarting, (Token token))                                                  \
  M(add_ContentLoading, (ICoreWebView2ContentLoadingEventHandler * handler, Token * token))    \
  M(remove_ContentLoading, (Token token))                                                      \
  M(add_SourceChanged, (ICoreWebView2SourceChangedEventHandler * handler, Token * token))      \
  M(remove_SourceChanged, (Token token))                                                       \
  M(add_HistoryChanged, (ICoreWebView2HistoryChangedEventHandler * handler, Token * token))    \
  M(remove_HistoryChanged, (Token token))                                                      \
  M(add_NavigationCompleted,                                                                   \
    (ICoreWebView2NavigationCompletedEventHandler * handler, Token * token))                   \
  M(remove_NavigationCompleted, (Token token))                                                 \
  M(add_FrameNavigationStarting,                                                               \
    (ICoreWebView2NavigationStartingEventHandler * handler, Token * token))                    \
  M(remove_FrameNavigationStarting, (Token token))                                             \
  M(add_FrameNavigationCompleted,                                                              \
    (ICoreWebView2NavigationCompletedEventHandler * handler, Token * token))                   \
  M(remove_FrameNavigationCompleted, (Token token))                                            \
  M(add_ScriptDialogOpening,                                                                   \
    (ICoreWebView2ScriptDialogOpeningEventHandler * handler, Token * token))                   \
  M(remove_ScriptDialogOpening, (Token token))                                                 \
  M(add_PermissionRequested,                                                                   \
    (ICoreWebView2PermissionRequestedEventHandler * handler, Token * token))                   \
  M(remove_PermissionRequested, (Token token))                                                 \
  M(add_ProcessFailed, (ICoreWebView2ProcessFailedEventHandler * handler, Token * token))      \
  M(remove_ProcessFailed, (Token token))                                                       \
  M(AddScriptToExecuteOnDocumentCreated,                                                       \
    (LPCWSTR javaScript,                                                                       \
     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler * handler))              \
  M(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR id))                                      \
  M(ExecuteScript, (LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler * handler)) \
  M(CapturePreview, (CapturePreviewImageFormat imageFormat, IStream * imageStream,             \
                     ICoreWebView2CapturePreviewCompletedHandler * handler))                   \
  M(Reload, ())                                                                                \
  M(PostWebMessageAsJson, (LPCWSTR webMessageAsJson))                                          \
  M(PostWebMessageAsString, (LPCWSTR webMessageAsString))                                      \
  M(add_WebMessageReceived,                                                                    \
    (ICoreWebView2WebMessageReceivedEventHandler * handler, Token * token))                    \
  M(remove_WebMessageReceived, (Token token))                                                  \
  M(CallDevToolsProtocolMethod,                                                                \
    (LPCWSTR methodName, LPCWSTR parametersAsJson,                                             \
     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler * handler))                       \
  M(get_BrowserProcessId, (UINT32 * value))                                                    \
  M(get_CanGoBack, (BOOL * canGoBack))                                                         \
  M(get_CanGoForward, (BOOL * canGoForward))                                                   \
  M(GoBack, ())                                                                                \
  M(GoForward, ())                                                                             \
  M(GetDevToolsProtocolEventReceiver,                                                          \
    (LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver * *receiver))               \
  M(Stop, ())                                                                                  \
  M(add_NewWindowRequested,                                                                    \
    (ICoreWebView2NewWindowRequestedEventHandler * handler, Token * token))                    \
  M(remove_NewWindowRequested, (Token token))                                                  \
  M(add_DocumentTitleChanged,                                                                  \
    (ICoreWebView2DocumentTitleChangedEventHandler * handler, Token * token))                  \
  M(remove_DocumentTitleChanged, (Token token))                                                \
  M(get_DocumentTitle, (LPWSTR * title))                                                       \
  M(AddHostObjectToScript, (LPCWSTR name, VARIANT * object))                                   \
  M(RemoveHostObjectFromScript, (LPCWSTR name))                                                \
  M(OpenDevToolsWindow, ())                                                                    \
  M(add_ContainsFullScreenElementChanged,                                                      \
    (ICoreWebView2ContainsFullScreenElementChangedEventHandler * handler, Token * token))      \
  M(remove_ContainsFullScreenElementChanged, (Token token))                                    \
  M(get_ContainsFullScreenElement, (BOOL * containsFullScreenElement))                         \
  M(add_WebResourceRequested,                                                                  \
    (ICoreWebView2WebResourceRequestedEventHandler * handler, Token * token))                  \
  M(remove_WebResourceRequested, (Token token))                                                \
  M(AddWebResourceRequestedFilter, (LPCWSTR uri, WebResourceContext resourceContext))          \
  M(RemoveWebResourceRequestedFilter, (LPCWSTR uri, WebResourceContext resourceContext))       \
  M(add_WindowCloseRequested,                                                                  \
    (ICoreWebView2WindowCloseRequestedEventHandler * handler, Token * token))                  \
  M(remove_WindowCloseRequested, (Token token))

// The view's version 22: every version's methods before it in order, then its own. The slots of
// versions 2 to 21 are never called here; they are listed by name, without their parameters, only
// so that the two methods that are land in slots 123 and 124.
#define TRELLIS_WV_WEBVIEW_VERSIONS_2_TO_21(M)     \
  M(add_WebResourceResponseReceived, ())           \
  M(remove_WebResourceResponseReceived, ())        \
  M(NavigateWithWebResourceRequest, ())            \
  M(add_DOMContentLoaded, ())                      \
  M(remove_DOMContentLoaded, ())                   \
  M(get_CookieManager, ())                         \
  M(get_Environment, ())                           \
  M(TrySuspend, ())                                \
  M(Resume, ())                                    \
  M(get_IsSuspended, ())                           \
  M(SetVirtualHostNameToFolderMapping, ())         \
  M(ClearVirtualHostNameToFolderMapping, ())       \
  M(add_FrameCreated, ())                          \
  M(remove_FrameCreated, ())                       \
  M(add_DownloadStarting, ())                      \
  M(remove_DownloadStarting, ())                   \
  M(add_ClientCertificateRequested, ())            \
  M(remove_ClientCertificateRequested, ())         \
  M(OpenTaskManagerWindow, ())                     \
  M(PrintToPdf, ())                                \
  M(add_IsMutedChanged, ())                        \
  M(remove_IsMutedChanged, ())                     \
  M(get_IsMuted, ())                               \
  M(put_IsMuted, ())                               \
  M(add_IsDocumentPlayingAudioChanged, ())         \
  M(remove_IsDocumentPlayingAudioChanged, ())      \
  M(get_IsDocumentPlayingAudio, ())                \
  M(add_IsDefaultDownloadDialogOpenChanged, ())    \
  M(remove_IsDefaultDownloadDialogOpenChanged, ()) \
  M(get_IsDefaultDownloadDialogOpen, ())           \
  M(OpenDefaultDownloadDialog, ())                 \
  M(CloseDefaultDownloadDialog, ())                \
  M(get_DefaultDownloadDialogCornerAlignment, ())  \
  M(put_DefaultDownloadDialogCornerAlignment, ())  \
  M(get_DefaultDownloadDialogMargin, ())           \
  M(put_DefaultDownloadDialogMargin, ())           \
  M(add_BasicAuthenticationRequested, ())          \
  M(remove_BasicAuthenticationRequested, ())       \
  M(CallDevToolsProtocolMethodForSession, ())      \
  M(add_ContextMenuRequested, ())                  \
  M(remove_ContextMenuRequested, ())               \
  M(add_StatusBarTextChanged, ())                  \
  M(remove_StatusBarTextChanged, ())               \
  M(get_StatusBarText, ())                         \
  M(get_Profile, ())                               \
  M(add_ServerCertificateErrorDetected, ())        \
  M(remove_ServerCertificateErrorDetected, ())     \
  M(ClearServerCertificateErrorActions, ())        \
  M(add_FaviconChanged, ())                        \
  M(remove_FaviconChanged, ())                     \
  M(get_FaviconUri, ())                            \
  M(GetFavicon, ())                                \
  M(Print, ())                                     \
  M(ShowPrintUI, ())                               \
  M(PrintToPdfStream, ())                          \
  M(PostSharedBufferToScript, ())                  \
  M(add_LaunchingExternalUriScheme, ())            \
  M(remove_LaunchingExternalUriScheme, ())         \
  M(get_MemoryUsageTargetLevel, ())                \
  M(put_MemoryUsageTargetLevel, ())                \
  M(get_FrameId, ())                               \
  M(ExecuteScriptWithResult, ())

// Joins three parts: 58 methods of the first version, 62 of versions 2 to 21 and 2 of its own, 122
// in all. With IUnknown's three slots in front, the add method lands in 3 + 58 + 62 = 123. A
// filter added with a certain uri, context and set of source kinds is removed by passing the same
// three values. Methods from the middle part carry an empty parameter list as a placeholder; give
// one its real parameters before calling it, or the arguments are missing from the call.
#define TRELLIS_WV_WEBVIEW_22(M)                            \
  TRELLIS_WV_WEBVIEW(M)                                     \
  TRELLIS_WV_WEBVIEW_VERSIONS_2_TO_21(M)                    \
  M(AddWebResourceRequestedFilterWithRequestSourceKinds,    \
    (LPCWSTR uri, WebResourceContext resourceContext,       \
     WebResourceRequestSourceKinds requestSourceKinds))     \
  M(RemoveWebResourceRequestedFilterWithRequestSourceKinds, \
    (LPCWSTR uri, WebResourceContext resourceContext,       \
     WebResourceRequestSourceKinds requestSourceKinds))

// Nine switches, each with its getter directly before its setter. The getter of switch n, counted
// from 0, is in slot 3 + 2n and the setter in slot 4 + 2n: zoom control is n = 7, so its setter is
// in slot 18. Values are BOOL, four bytes, so a getter must not be given the address of a C++
// bool.
#define TRELLIS_WV_SETTINGS(M)                          \
  M(get_IsScriptEnabled, (BOOL * value))                \
  M(put_IsScriptEnabled, (BOOL value))                  \
  M(get_IsWebMessageEnabled, (BOOL * value))            \
  M(put_IsWebMessageEnabled, (BOOL value))              \
  M(get_AreDefaultScriptDialogsEnabled, (BOOL * value)) \
  M(put_AreDefaultScriptDialogsEnabled, (BOOL value))   \
  M(get_IsStatusBarEnabled, (BOOL * value))             \
  M(put_IsStatusBarEnabled, (BOOL value))               \
  M(get_AreDevToolsEnabled, (BOOL * value))             \
  M(put_AreDevToolsEnabled, (BOOL value))               \
  M(get_AreDefaultContextMenusEnabled, (BOOL * value))  \
  M(put_AreDefaultContextMenusEnabled, (BOOL value))    \
  M(get_AreHostObjectsAllowed, (BOOL * value))          \
  M(put_AreHostObjectsAllowed, (BOOL value))            \
  M(get_IsZoomControlEnabled, (BOOL * value))           \
  M(put_IsZoomControlEnabled, (BOOL value))             \
  M(get_IsBuiltInErrorPageEnabled, (BOOL * value))      \
  M(put_IsBuiltInErrorPageEnabled, (BOOL value))

// Called for each request that a filter lets through. The arguments belong to the runtime; a
// handler that answers later must hold its own reference to them and take a deferral before it
// returns.
#define TRELLIS_WV_WEB_RESOURCE_REQUESTED_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebResourceRequestedEventArgs * args))

// The answer is an object made with the environment's CreateWebResourceResponse and handed over by
// put_Response. If Invoke returns with neither a response nor a deferral, the runtime carries on
// with the request itself. With a deferral, put_Response has to come before Complete.
#define TRELLIS_WV_WEB_RESOURCE_REQUESTED_ARGS(M)                 \
  M(get_Request, (ICoreWebView2WebResourceRequest * *request))    \
  M(get_Response, (ICoreWebView2WebResourceResponse * *response)) \
  M(put_Response, (ICoreWebView2WebResourceResponse * response))  \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))             \
  M(get_ResourceContext, (WebResourceContext * context))

// Strings from get_Uri and get_Method are owned by the caller and need CoTaskMemFree; the content
// stream and the headers object need Release instead. Mixing up the two kinds of cleanup leaks
// memory or damages the heap.
#define TRELLIS_WV_WEB_RESOURCE_REQUEST(M) \
  M(get_Uri, (LPWSTR * uri))               \
  M(put_Uri, (LPCWSTR uri))                \
  M(get_Method, (LPWSTR * method))         \
  M(put_Method, (LPCWSTR method))          \
  M(get_Content, (IStream * *content))     \
  M(put_Content, (IStream * content))      \
  M(get_Headers, (ICoreWebView2HttpRequestHeaders * *headers))

// The same caller-side ownership applies as for a request. The headers have a getter but no
// setter, so they are changed through the object that get_Headers returns, or given as text when
// the response is created.
#define TRELLIS_WV_WEB_RESOURCE_RESPONSE(M)                     \
  M(get_Content, (IStream * *content))                          \
  M(put_Content, (IStream * content))                           \
  M(get_Headers, (ICoreWebView2HttpResponseHeaders * *headers)) \
  M(get_StatusCode, (int* statusCode))                          \
  M(put_StatusCode, (int statusCode))                           \
  M(get_ReasonPhrase, (LPWSTR * reasonPhrase))                  \
  M(put_ReasonPhrase, (LPCWSTR reasonPhrase))

// The order differs from that of the response headers although several names are the same.
// Contains is in slot 5 here and in slot 4 there, so neither list may be copied from or merged
// with the other. SetHeader and RemoveHeader exist in this list alone.
#define TRELLIS_WV_HTTP_REQUEST_HEADERS(M)                                           \
  M(GetHeader, (LPCWSTR name, LPWSTR * value))                                       \
  M(GetHeaders, (LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator * *value)) \
  M(Contains, (LPCWSTR name, BOOL * value))                                          \
  M(SetHeader, (LPCWSTR name, LPCWSTR value))                                        \
  M(RemoveHeader, (LPCWSTR name))                                                    \
  M(GetIterator, (ICoreWebView2HttpHeadersCollectionIterator * *value))

// AppendHeader adds a line and does not replace one, which suits headers that may repeat, such as
// Set-Cookie. To read such a header completely, use GetHeaders, which returns an iterator, and not
// GetHeader, which returns a single string.
#define TRELLIS_WV_HTTP_RESPONSE_HEADERS(M)                                          \
  M(AppendHeader, (LPCWSTR name, LPCWSTR value))                                     \
  M(Contains, (LPCWSTR name, BOOL * value))                                          \
  M(GetHeader, (LPCWSTR name, LPWSTR * value))                                       \
  M(GetHeaders, (LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator * *value)) \
  M(GetIterator, (ICoreWebView2HttpHeadersCollectionIterator * *value))

// Check get_HasCurrentHeader before the first read, because an empty collection has no current
// header. After that, alternate GetCurrentHeader and MoveNext until hasNext comes back FALSE.
// GetCurrentHeader hands out two strings, name and value, and both have to be freed on each round.
#define TRELLIS_WV_HTTP_HEADERS_ITERATOR(M)            \
  M(GetCurrentHeader, (LPWSTR * name, LPWSTR * value)) \
  M(get_HasCurrentHeader, (BOOL * hasCurrent))         \
  M(MoveNext, (BOOL * hasNext))

// Receives what page script posts to the host. The content lies in the argument object, so nothing
// about the message can be told from the sender, which is the view itself.
#define TRELLIS_WV_WEB_MESSAGE_RECEIVED_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebMessageReceivedEventArgs * args))

// get_Source names the document that posted, which a handler needs in order to decide whether to
// accept the message. The two readers differ in form: if a page posts the string hi, the JSON
// reader returns it with its quotation marks and the string reader without them.
// TryGetWebMessageAsString fails when the message is not a string, so check its HRESULT before
// using the output.
#define TRELLIS_WV_WEB_MESSAGE_RECEIVED_ARGS(M) \
  M(get_Source, (LPWSTR * value))               \
  M(get_WebMessageAsJson, (LPWSTR * value))     \
  M(TryGetWebMessageAsString, (LPWSTR * value))

// Raised when content asks for a new window. The sender is the view that asked, not the one that
// may be supplied as the new window.
#define TRELLIS_WV_NEW_WINDOW_REQUESTED_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NewWindowRequestedEventArgs * args))

// Setters come before their getters here: put_Handled is in slot 6 and get_Handled in slot 7, the
// reverse of the accelerator and permission arguments. Tidying the order would send calls to the
// wrong method. If the window is supplied later, take a deferral first and set the result before
// completing it.
#define TRELLIS_WV_NEW_WINDOW_REQUESTED_ARGS(M)       \
  M(get_Uri, (LPWSTR * uri))                          \
  M(put_NewWindow, (ICoreWebView2 * newWindow))       \
  M(get_NewWindow, (ICoreWebView2 * *newWindow))      \
  M(put_Handled, (BOOL handled))                      \
  M(get_Handled, (BOOL * handled))                    \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))    \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral)) \
  M(get_WindowFeatures, (ICoreWebView2WindowFeatures * *value))

// Serves two events, add_NavigationStarting and add_FrameNavigationStarting. Their Invoke calls
// look the same, so a handler object that has to tell the main document from a frame must remember
// which registration it was made for.
#define TRELLIS_WV_NAVIGATION_STARTING_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NavigationStartingEventArgs * args))

// put_Cancel with TRUE stops the navigation, so the decision has to be made inside Invoke: this
// list offers no deferral. The 64-bit id links this event to the loading and completion events of
// the same navigation, which matters when a new navigation begins before the old one has finished.
#define TRELLIS_WV_NAVIGATION_STARTING_ARGS(M)                        \
  M(get_Uri, (LPWSTR * uri))                                          \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))                    \
  M(get_IsRedirected, (BOOL * isRedirected))                          \
  M(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders * *headers)) \
  M(get_Cancel, (BOOL * cancel))                                      \
  M(put_Cancel, (BOOL cancel))                                        \
  M(get_NavigationId, (UINT64 * navigationId))

// Comes between the start and the completion of a navigation, so state prepared in the starting
// handler is already in place when this one runs.
#define TRELLIS_WV_CONTENT_LOADING_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2ContentLoadingEventArgs * args))

// get_IsErrorPage separates the runtime's own error page from the requested content. Compare the
// id with the one recorded at the start, so that a late event of an abandoned navigation is not
// taken for the current one.
#define TRELLIS_WV_CONTENT_LOADING_ARGS(M) \
  M(get_IsErrorPage, (BOOL * value))       \
  M(get_NavigationId, (UINT64 * value))

// Also shared by the main document and frames, through add_NavigationCompleted and
// add_FrameNavigationCompleted.
#define TRELLIS_WV_NAVIGATION_COMPLETED_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NavigationCompletedEventArgs * args))

// Completion does not imply success: read get_IsSuccess first and consult the error status when it
// is FALSE. The list takes up slots 3 to 5, which the second version relies on when it places its
// own method in slot 6.
#define TRELLIS_WV_NAVIGATION_COMPLETED_ARGS(M)    \
  M(get_IsSuccess, (BOOL * isSuccess))             \
  M(get_WebErrorStatus, (WebErrorStatus * status)) \
  M(get_NavigationId, (UINT64 * navigationId))

// A newer version of the arguments: the same methods first, then its own.
#define TRELLIS_WV_NAVIGATION_COMPLETED_ARGS2(M) \
  TRELLIS_WV_NAVIGATION_COMPLETED_ARGS(M)        \
  M(get_HttpStatusCode, (int* value))

// The arguments arrive typed as the first version, which offers the kind alone. For the reason and
// exit code, ask them for version 2 through QueryInterface and be ready for a runtime that
// refuses.
#define TRELLIS_WV_PROCESS_FAILED_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2ProcessFailedEventArgs * args))

// One method in slot 3. The second version expands this list first, so a line added here would
// move that version's methods as well and both pinned counts would fail.
#define TRELLIS_WV_PROCESS_FAILED_ARGS(M) M(get_ProcessFailedKind, (ProcessFailedKind * value))

// After the inherited method in slot 3, the reason, exit code, description and frame list fill
// slots 4 to 7, five methods in all. The description is a string the caller frees.
#define TRELLIS_WV_PROCESS_FAILED_ARGS2(M)                 \
  TRELLIS_WV_PROCESS_FAILED_ARGS(M)                        \
  M(get_Reason, (ProcessFailedReason * reason))            \
  M(get_ExitCode, (int* exitCode))                         \
  M(get_ProcessDescription, (LPWSTR * processDescription)) \
  M(get_FrameInfosForFailedProcess, (ICoreWebView2FrameInfoCollection * *frames))

// Called when content asks for a capability such as the camera. The answer is given through the
// arguments and not through the returned HRESULT.
#define TRELLIS_WV_PERMISSION_REQUESTED_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2PermissionRequestedEventArgs * args))

// The answer is put_State. If it depends on something slower, such as a question to the user,
// GetDeferral must be called before Invoke returns and Complete after the state has been put. The
// six methods end in slot 8, so version 3 continues at slot 9.
#define TRELLIS_WV_PERMISSION_REQUESTED_ARGS(M)    \
  M(get_Uri, (LPWSTR * uri))                       \
  M(get_PermissionKind, (PermissionKind * kind))   \
  M(get_IsUserInitiated, (BOOL * isUserInitiated)) \
  M(get_State, (PermissionState * state))          \
  M(put_State, (PermissionState state))            \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))

// Version 3 of the arguments, whose vtable holds version 2's two methods before its own.
#define TRELLIS_WV_PERMISSION_REQUESTED_ARGS3(M) \
  TRELLIS_WV_PERMISSION_REQUESTED_ARGS(M)        \
  M(get_Handled, (BOOL * value))                 \
  M(put_Handled, (BOOL value))                   \
  M(get_SavesInProfile, (BOOL * value))          \
  M(put_SavesInProfile, (BOOL value))

// Unlike the view's events, the sender here is the controller, because that is where the event is
// registered.
#define TRELLIS_WV_ACCELERATOR_KEY_PRESSED_HANDLER(M) \
  M(Invoke, (ICoreWebView2Controller * sender, ICoreWebView2AcceleratorKeyPressedEventArgs * args))

// get_KeyEventLParam and get_PhysicalKeyStatus describe the same key message, one packed and one
// in separate fields. put_Handled with TRUE keeps the key from being processed further by the
// browser. There is no deferral in the list, so this has to be settled before Invoke returns.
#define TRELLIS_WV_ACCELERATOR_KEY_PRESSED_ARGS(M)       \
  M(get_KeyEventKind, (KeyEventKind * keyEventKind))     \
  M(get_VirtualKey, (UINT * virtualKey))                 \
  M(get_KeyEventLParam, (INT * lParam))                  \
  M(get_PhysicalKeyStatus, (PhysicalKeyStatus * status)) \
  M(get_Handled, (BOOL * handled))                       \
  M(put_Handled, (BOOL handled))

// Two handler interfaces share this list because their Invoke methods have the same shape, but the
// string means different things. After AddScriptToExecuteOnDocumentCreated it is the id that
// RemoveScriptToExecuteOnDocumentCreated takes; after ExecuteScript it is the value as JSON, so 1
// + 1 arrives as the text 2. The string is an input and is lent for the call: copy it to keep it
// and do not free it.
#define TRELLIS_WV_SCRIPT_COMPLETED(M) M(Invoke, (HRESULT errorCode, LPCWSTR result))

// Ends the wait begun by a GetDeferral call. Each deferral needs its Complete on every path,
// including failures; otherwise the request, window or permission it holds back stays pending.
#define TRELLIS_WV_DEFERRAL(M) M(Complete, ())

// Height stands before Width, in slots 7 and 8. Both take a UINT32 pointer, so swapping the lines
// would still compile, pass the count and exchange the two sizes. Use Left and Top after
// get_HasPosition reports TRUE, and the sizes after get_HasSize does.
#define TRELLIS_WV_WINDOW_FEATURES(M)         \
  M(get_HasPosition, (BOOL * value))          \
  M(get_HasSize, (BOOL * value))              \
  M(get_Left, (UINT32 * value))               \
  M(get_Top, (UINT32 * value))                \
  M(get_Height, (UINT32 * value))             \
  M(get_Width, (UINT32 * value))              \
  M(get_ShouldDisplayMenuBar, (BOOL * value)) \
  M(get_ShouldDisplayStatus, (BOOL * value))  \
  M(get_ShouldDisplayToolbar, (BOOL * value)) \
  M(get_ShouldDisplayScrollBars, (BOOL * value))

// ---- the interfaces ----

#define TRELLIS_WV_PURE(name, params) virtual HRESULT STDMETHODCALLTYPE name params = 0;
// Turns each list entry into +1 and ignores its name and parameters. Placed after a 0, a list with
// one entry becomes 0 +1, which is 1. The sum notices an added or dropped line but not two lines
// that changed places, so order needs its own check.
#define TRELLIS_WV_COUNT(name, params) +1

// Declares interface `Name` with its identity and method list, and pins the list's length to
// `count`, the number of own methods the runtime's interface has.
#define TRELLIS_WV_INTERFACE(Name, LIST, count, d1, d2, d3, ...) \
  struct Name : IUnknown {                                       \
    static constexpr GUID iid = {d1, d2, d3, {__VA_ARGS__}};     \
    LIST(TRELLIS_WV_PURE)                                        \
  };                                                             \
  static_assert((0 LIST(TRELLIS_WV_COUNT)) == (count),           \
                #Name " must have exactly " #count " methods after IUnknown's")

// Shows how the arguments are used: the first three numbers fill Data1 to Data3 of the GUID, the
// eight bytes after them fill Data4, and the five entries add up to the pinned 5. A wrong digit in
// an identity still compiles; QueryInterface then looks for a different interface and fails.
TRELLIS_WV_INTERFACE(ICoreWebView2Environment, TRELLIS_WV_ENVIRONMENT, 5, 0xb96d755e, 0x0319,
                     0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc);
// Derives from IUnknown and not from ICoreWebView2Environment, although its first five slots
// match. The compiler therefore offers no conversion between the two types, and a pointer to this
// one is obtained with QueryInterface and its iid. The count is 5 + 4 + 2 = 11.
TRELLIS_WV_INTERFACE(ICoreWebView2Environment5, TRELLIS_WV_ENVIRONMENT_5, 11, 0x319e423d, 0xe0d7,
                     0x4b8d, 0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17);
// A class that implements a handler has to answer QueryInterface for this iid and for IUnknown's,
// and count references, since the runtime holds the object for as long as it is registered.
TRELLIS_WV_INTERFACE(ICoreWebView2BrowserProcessExitedEventHandler,
                     TRELLIS_WV_BROWSER_PROCESS_EXITED_HANDLER, 1, 0xfa504257, 0xa216, 0x4911, 0xa8,
                     0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61);
TRELLIS_WV_INTERFACE(ICoreWebView2BrowserProcessExitedEventArgs,
                     TRELLIS_WV_BROWSER_PROCESS_EXITED_ARGS, 2, 0x1f00663f, 0xaf8c, 0x4782, 0x9c,
                     0xdd, 0xdd, 0x01, 0xc5, 0x2e, 0x34, 0xcb);
// Implemented by our side like the handlers, so all eight methods need a body even where a setting
// is left at its default.
TRELLIS_WV_INTERFACE(ICoreWebView2EnvironmentOptions, TRELLIS_WV_ENVIRONMENT_OPTIONS, 8, 0x2fde08a8,
                     0x1e9a, 0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5);
// Not among the forward declarations: its first use as a parameter type is in the entry-point
// signatures, which come after this definition.
TRELLIS_WV_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     TRELLIS_WV_ENVIRONMENT_COMPLETED, 1, 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5,
                     0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d);
TRELLIS_WV_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     TRELLIS_WV_CONTROLLER_COMPLETED, 1, 0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27,
                     0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c);
// None of these interfaces declares a virtual destructor, as it would take up vtable slots and
// shift later ones. Objects end through Release and must not be deleted through an interface
// pointer.
TRELLIS_WV_INTERFACE(ICoreWebView2Controller, TRELLIS_WV_CONTROLLER, 23, 0x4d00c0d1, 0x9434, 0x4eb6,
                     0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f);
// Defined with the first version's identity, the type in which get_CoreWebView2 and the senders of
// the view's events deliver a view. Later versions are asked for from this pointer.
TRELLIS_WV_INTERFACE(ICoreWebView2, TRELLIS_WV_WEBVIEW, 58, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83,
                     0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e);
// A runtime that predates this version answers QueryInterface with a failure, so a caller needs a
// path that uses the older filter method. The type is not a C++ descendant of ICoreWebView2, and
// code that needs both keeps a pointer to each.
TRELLIS_WV_INTERFACE(ICoreWebView2_22, TRELLIS_WV_WEBVIEW_22, 122, 0xdb75dfc7, 0xa857, 0x4632, 0xa3,
                     0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a);
TRELLIS_WV_INTERFACE(ICoreWebView2Settings, TRELLIS_WV_SETTINGS, 18, 0xe562e4f0, 0xd7fa, 0x43ac,
                     0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00);
TRELLIS_WV_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler,
                     TRELLIS_WV_WEB_RESOURCE_REQUESTED_HANDLER, 1, 0xab00b74c, 0x15f1, 0x4646, 0x80,
                     0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71);
TRELLIS_WV_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs,
                     TRELLIS_WV_WEB_RESOURCE_REQUESTED_ARGS, 5, 0x453e667f, 0x12c7, 0x49d4, 0xbe,
                     0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a);
TRELLIS_WV_INTERFACE(ICoreWebView2WebResourceRequest, TRELLIS_WV_WEB_RESOURCE_REQUEST, 7,
                     0x97055cd4, 0x512c, 0x4264, 0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5);
TRELLIS_WV_INTERFACE(ICoreWebView2WebResourceResponse, TRELLIS_WV_WEB_RESOURCE_RESPONSE, 7,
                     0xaafcc94f, 0xfa27, 0x48fd, 0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9);
TRELLIS_WV_INTERFACE(ICoreWebView2HttpRequestHeaders, TRELLIS_WV_HTTP_REQUEST_HEADERS, 6,
                     0xe86cac0e, 0x5523, 0x465c, 0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60);
TRELLIS_WV_INTERFACE(ICoreWebView2HttpResponseHeaders, TRELLIS_WV_HTTP_RESPONSE_HEADERS, 5,
                     0x03c5ff5a, 0x9b45, 0x4a88, 0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c);
TRELLIS_WV_INTERFACE(ICoreWebView2HttpHeadersCollectionIterator, TRELLIS_WV_HTTP_HEADERS_ITERATOR,
                     3, 0x0702fc30, 0xf43b, 0x47bb, 0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f);
TRELLIS_WV_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler,
                     TRELLIS_WV_WEB_MESSAGE_RECEIVED_HANDLER, 1, 0x57213f19, 0x00e6, 0x49fa, 0x8e,
                     0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2);
TRELLIS_WV_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs, TRELLIS_WV_WEB_MESSAGE_RECEIVED_ARGS,
                     3, 0x0f99a40c, 0xe962, 0x4207, 0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49);
TRELLIS_WV_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler,
                     TRELLIS_WV_NEW_WINDOW_REQUESTED_HANDLER, 1, 0xd4c185fe, 0xc81c, 0x4989, 0x97,
                     0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51);
TRELLIS_WV_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs, TRELLIS_WV_NEW_WINDOW_REQUESTED_ARGS,
                     8, 0x34acb11c, 0xfc37, 0x4418, 0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9);
TRELLIS_WV_INTERFACE(ICoreWebView2NavigationStartingEventHandler,
                     TRELLIS_WV_NAVIGATION_STARTING_HANDLER, 1, 0x9adbe429, 0xf36d, 0x432b, 0x9d,
                     0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3);
TRELLIS_WV_INTERFACE(ICoreWebView2NavigationStartingEventArgs, TRELLIS_WV_NAVIGATION_STARTING_ARGS,
                     7, 0x5b495469, 0xe119, 0x438a, 0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49);
TRELLIS_WV_INTERFACE(ICoreWebView2ContentLoadingEventHandler, TRELLIS_WV_CONTENT_LOADING_HANDLER, 1,
                     0x364471e7, 0xf2be, 0x4910, 0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b);
TRELLIS_WV_INTERFACE(ICoreWebView2ContentLoadingEventArgs, TRELLIS_WV_CONTENT_LOADING_ARGS, 2,
                     0x0c8a1275, 0x9b6b, 0x4901, 0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e);
TRELLIS_WV_INTERFACE(ICoreWebView2NavigationCompletedEventHandler,
                     TRELLIS_WV_NAVIGATION_COMPLETED_HANDLER, 1, 0xd33a35bf, 0x1c49, 0x4f98, 0x93,
                     0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c);
TRELLIS_WV_INTERFACE(ICoreWebView2NavigationCompletedEventArgs,
                     TRELLIS_WV_NAVIGATION_COMPLETED_ARGS, 3, 0x30d68b7d, 0x20d9, 0x4752, 0xa9,
                     0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1);
// Adds the HTTP status to the three inherited methods, 3 + 1 = 4. The event passes the first
// version of the arguments, so this one has to be queried and may be absent.
TRELLIS_WV_INTERFACE(ICoreWebView2NavigationCompletedEventArgs2,
                     TRELLIS_WV_NAVIGATION_COMPLETED_ARGS2, 4, 0xfdf8b738, 0xee1e, 0x4db2, 0xa3,
                     0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92);
TRELLIS_WV_INTERFACE(ICoreWebView2ProcessFailedEventHandler, TRELLIS_WV_PROCESS_FAILED_HANDLER, 1,
                     0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1);
TRELLIS_WV_INTERFACE(ICoreWebView2ProcessFailedEventArgs, TRELLIS_WV_PROCESS_FAILED_ARGS, 1,
                     0x8155a9a4, 0x1474, 0x4a86, 0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca);
TRELLIS_WV_INTERFACE(ICoreWebView2ProcessFailedEventArgs2, TRELLIS_WV_PROCESS_FAILED_ARGS2, 5,
                     0x4dab9422, 0x46fa, 0x4c3e, 0xa5, 0xd2, 0x41, 0xd2, 0x07, 0x1d, 0x36, 0x80);
TRELLIS_WV_INTERFACE(ICoreWebView2PermissionRequestedEventHandler,
                     TRELLIS_WV_PERMISSION_REQUESTED_HANDLER, 1, 0x15e1c6a3, 0xc72a, 0x4df3, 0x91,
                     0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd);
TRELLIS_WV_INTERFACE(ICoreWebView2PermissionRequestedEventArgs,
                     TRELLIS_WV_PERMISSION_REQUESTED_ARGS, 6, 0x973ae2ef, 0xff18, 0x4894, 0x8f,
                     0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10);
// Holds 6 + 2 + 2 = 10 methods: the first version, version 2's Handled pair and the SavesInProfile
// pair in slots 11 and 12. Version 2 needs no interface of its own for this layout to be right.
TRELLIS_WV_INTERFACE(ICoreWebView2PermissionRequestedEventArgs3,
                     TRELLIS_WV_PERMISSION_REQUESTED_ARGS3, 10, 0xe61670bc, 0x3dce, 0x4177, 0x86,
                     0xd2, 0xc6, 0x29, 0xae, 0x3c, 0xb6, 0xac);
TRELLIS_WV_INTERFACE(ICoreWebView2AcceleratorKeyPressedEventHandler,
                     TRELLIS_WV_ACCELERATOR_KEY_PRESSED_HANDLER, 1, 0xb29c7e28, 0xfa79, 0x41a8,
                     0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2);
TRELLIS_WV_INTERFACE(ICoreWebView2AcceleratorKeyPressedEventArgs,
                     TRELLIS_WV_ACCELERATOR_KEY_PRESSED_ARGS, 6, 0x9f760f8a, 0xfb79, 0x42be, 0x99,
                     0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7);
// Has the same vtable shape as the script-result handler that follows, but a different identity.
// One class cannot serve as both unless its QueryInterface answers to both.
TRELLIS_WV_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                     TRELLIS_WV_SCRIPT_COMPLETED, 1, 0xb99369f3, 0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e,
                     0x78, 0x95, 0xfc, 0xea, 0x17);
TRELLIS_WV_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler, TRELLIS_WV_SCRIPT_COMPLETED, 1,
                     0x49511172, 0xcc67, 0x4bca, 0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc);
TRELLIS_WV_INTERFACE(ICoreWebView2Deferral, TRELLIS_WV_DEFERRAL, 1, 0xc10e7f7b, 0xb585, 0x46f0,
                     0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0);
TRELLIS_WV_INTERFACE(ICoreWebView2WindowFeatures, TRELLIS_WV_WINDOW_FEATURES, 10, 0x5eaf559f,
                     0xb46e, 0x4397, 0x88, 0x60, 0xe4, 0x22, 0xf2, 0x87, 0xff, 0x1e);

#undef TRELLIS_WV_INTERFACE
#undef TRELLIS_WV_COUNT
#undef TRELLIS_WV_PURE

// ---- the runtime's entry points ----

// Exported by the installed runtime's own DLL. Undocumented; the parameters are what open
// re-implementations of the loader agree on: whether to join a running browser process (a C++
// bool), the kind of runtime (0 = installed), the data folder, the options and the handler.
using CreateEnvironmentInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, std::int32_t runtimeType, PCWSTR userDataFolder,
    IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// Kept as narrow characters because GetProcAddress takes export names in that form. The address it
// returns is cast to the function type above, and neither compiler nor linker checks that the
// parameters match, so name and signature must be changed together.
inline constexpr char kCreateEnvironmentInternalExport[] =
    "CreateWebViewEnvironmentWithOptionsInternal";
// Passed as runtimeType, whose 32-bit type it shares, so the call involves no conversion.
inline constexpr std::int32_t kInstalledRuntime = 0;

// Exported by the documented loader DLL that may lie beside the executable.
using CreateEnvironmentWithOptionsFn = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// Belongs to the loader's signature just above and must not be paired with the runtime's internal
// one. The parameters differ: this function starts with a browser folder, where null selects the
// installed runtime, and has no flag or runtime type. For both functions the returned HRESULT
// covers the start of the work, and the environment arrives through the handler.
inline constexpr char kCreateEnvironmentWithOptionsExport[] =
    "CreateCoreWebView2EnvironmentWithOptions";
// A bare file name in wide characters, fit for the W variants of the loading functions. It
// contains no directory: join it to the executable's folder before loading, since otherwise the
// system's DLL search order decides which file is taken.
inline constexpr wchar_t kLoaderDllName[] = L"WebView2Loader.dll";

}  // namespace trellis::win32::wv
