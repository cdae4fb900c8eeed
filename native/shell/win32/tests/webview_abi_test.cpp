// The hand-written runtime declarations against the runtime's published interface table: each
// interface's identity, and which method the compiler puts in each vtable slot. The expected
// tables below are copied from that table by hand, independently of webview_abi.hpp; calling
// every slot of a recording implementation shows the layout the compiler really produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/win32/text.hpp"
#include "webview_abi.hpp"

// The recording methods take the runtime's parameters and read none of them.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace trellis::win32 {
namespace {

// The method lists name the runtime's types as they are declared, inside wv.
using namespace wv;

// Supplies the three IUnknown methods, which fill slots 0 to 2, so that a recorder only has to
// override the interface's own methods. Reference counts are constants and Release deletes
// nothing, because answeredSlots keeps its recorder on the stack.
template <class Interface>
struct Recording : Interface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The name of the last recorded method. It views a string literal, so copies of it stay valid
  // after the recorder is gone.
  std::string_view called;
};

// Turns one entry of a method list into an override that stores its own name. The parameters
// arrive as one parenthesised argument and are pasted unchanged after the name, and `override`
// makes the build fail if an entry matches no virtual method of the interface.
#define RECORD_CALL(name, params)                  \
  HRESULT STDMETHODCALLTYPE name params override { \
    this->called = #name;                          \
    return S_OK;                                   \
  }
// LIST is itself a macro: it receives RECORD_CALL and applies it to its entries, so the struct
// gets its overrides from the list. RECORDER(ICoreWebView2Deferral, TRELLIS_WV_DEFERRAL), for
// example, defines ICoreWebView2DeferralRecorder, the name that EXPECT_PUBLISHED later pastes
// together again.
#define RECORDER(Interface, LIST)                               \
  struct Interface##Recorder final : Recording<wv::Interface> { \
    LIST(RECORD_CALL)                                           \
  };

// An interface needs a recorder here before EXPECT_PUBLISHED can name it. The order of these lines
// does not matter, but the pairing does: a list that belongs to another interface normally fails
// to compile on `override`. Handlers that share a signature can share a list, as the two script
// handlers do with TRELLIS_WV_SCRIPT_COMPLETED.
RECORDER(ICoreWebView2Environment, TRELLIS_WV_ENVIRONMENT)
RECORDER(ICoreWebView2Environment5, TRELLIS_WV_ENVIRONMENT_5)
RECORDER(ICoreWebView2BrowserProcessExitedEventHandler, TRELLIS_WV_BROWSER_PROCESS_EXITED_HANDLER)
RECORDER(ICoreWebView2BrowserProcessExitedEventArgs, TRELLIS_WV_BROWSER_PROCESS_EXITED_ARGS)
RECORDER(ICoreWebView2EnvironmentOptions, TRELLIS_WV_ENVIRONMENT_OPTIONS)
RECORDER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
         TRELLIS_WV_ENVIRONMENT_COMPLETED)
RECORDER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, TRELLIS_WV_CONTROLLER_COMPLETED)
RECORDER(ICoreWebView2Controller, TRELLIS_WV_CONTROLLER)
RECORDER(ICoreWebView2, TRELLIS_WV_WEBVIEW)
RECORDER(ICoreWebView2_22, TRELLIS_WV_WEBVIEW_22)
RECORDER(ICoreWebView2Settings, TRELLIS_WV_SETTINGS)
RECORDER(ICoreWebView2WebResourceRequestedEventHandler, TRELLIS_WV_WEB_RESOURCE_REQUESTED_HANDLER)
RECORDER(ICoreWebView2WebResourceRequestedEventArgs, TRELLIS_WV_WEB_RESOURCE_REQUESTED_ARGS)
RECORDER(ICoreWebView2WebResourceRequest, TRELLIS_WV_WEB_RESOURCE_REQUEST)
RECORDER(ICoreWebView2WebResourceResponse, TRELLIS_WV_WEB_RESOURCE_RESPONSE)
RECORDER(ICoreWebView2HttpRequestHeaders, TRELLIS_WV_HTTP_REQUEST_HEADERS)
RECORDER(ICoreWebView2HttpResponseHeaders, TRELLIS_WV_HTTP_RESPONSE_HEADERS)
RECORDER(ICoreWebView2HttpHeadersCollectionIterator, TRELLIS_WV_HTTP_HEADERS_ITERATOR)
RECORDER(ICoreWebView2WebMessageReceivedEventHandler, TRELLIS_WV_WEB_MESSAGE_RECEIVED_HANDLER)
RECORDER(ICoreWebView2WebMessageReceivedEventArgs, TRELLIS_WV_WEB_MESSAGE_RECEIVED_ARGS)
RECORDER(ICoreWebView2NewWindowRequestedEventHandler, TRELLIS_WV_NEW_WINDOW_REQUESTED_HANDLER)
RECORDER(ICoreWebView2NewWindowRequestedEventArgs, TRELLIS_WV_NEW_WINDOW_REQUESTED_ARGS)
RECORDER(ICoreWebView2NavigationStartingEventHandler, TRELLIS_WV_NAVIGATION_STARTING_HANDLER)
RECORDER(ICoreWebView2NavigationStartingEventArgs, TRELLIS_WV_NAVIGATION_STARTING_ARGS)
RECORDER(ICoreWebView2ContentLoadingEventHandler, TRELLIS_WV_CONTENT_LOADING_HANDLER)
RECORDER(ICoreWebView2ContentLoadingEventArgs, TRELLIS_WV_CONTENT_LOADING_ARGS)
RECORDER(ICoreWebView2NavigationCompletedEventHandler, TRELLIS_WV_NAVIGATION_COMPLETED_HANDLER)
RECORDER(ICoreWebView2NavigationCompletedEventArgs, TRELLIS_WV_NAVIGATION_COMPLETED_ARGS)
RECORDER(ICoreWebView2NavigationCompletedEventArgs2, TRELLIS_WV_NAVIGATION_COMPLETED_ARGS2)
RECORDER(ICoreWebView2ProcessFailedEventHandler, TRELLIS_WV_PROCESS_FAILED_HANDLER)
RECORDER(ICoreWebView2ProcessFailedEventArgs, TRELLIS_WV_PROCESS_FAILED_ARGS)
RECORDER(ICoreWebView2ProcessFailedEventArgs2, TRELLIS_WV_PROCESS_FAILED_ARGS2)
RECORDER(ICoreWebView2PermissionRequestedEventHandler, TRELLIS_WV_PERMISSION_REQUESTED_HANDLER)
RECORDER(ICoreWebView2PermissionRequestedEventArgs, TRELLIS_WV_PERMISSION_REQUESTED_ARGS)
RECORDER(ICoreWebView2PermissionRequestedEventArgs3, TRELLIS_WV_PERMISSION_REQUESTED_ARGS3)
RECORDER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
         TRELLIS_WV_SCRIPT_COMPLETED)
RECORDER(ICoreWebView2ExecuteScriptCompletedHandler, TRELLIS_WV_SCRIPT_COMPLETED)
RECORDER(ICoreWebView2Deferral, TRELLIS_WV_DEFERRAL)
RECORDER(ICoreWebView2WindowFeatures, TRELLIS_WV_WINDOW_FEATURES)
RECORDER(ICoreWebView2AcceleratorKeyPressedEventHandler, TRELLIS_WV_ACCELERATOR_KEY_PRESSED_HANDLER)
RECORDER(ICoreWebView2AcceleratorKeyPressedEventArgs, TRELLIS_WV_ACCELERATOR_KEY_PRESSED_ARGS)

struct Published {
  // Lower case and in braces, exactly as iidText writes it, because the two are compared as plain
  // text.
  std::string_view iid;
  // In vtable order, so the entry at index i belongs to slot i + 3. The length also decides how
  // many slots are called, so it must not exceed the number of methods the interface has:
  // answeredSlots would read past the end of the vtable.
  std::vector<std::string_view> methods;  // slot 3 onwards
};

// Gives the identity as lower-case text in braces, so that a mismatch prints as two readable
// strings rather than as raw bytes.
std::string iidText(const GUID& iid) {
  wchar_t text[40] = {};
  // The size counts characters, not bytes. A GUID in braces takes 38 characters and the
  // terminating null one more, so 40 is enough.
  StringFromGUID2(iid, text, 40);
  std::string result = narrow(text);
  // StringFromGUID2 writes its hexadecimal digits in upper case, while the expected tables use
  // lower case. The lambda takes an unsigned char because std::tolower is undefined for negative
  // values other than EOF.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Calls every slot from 3 on through the raw vtable and names the method that answered. The
// recording methods read none of their arguments, so a call without them is harmless on x64.
template <class Recorder>
std::vector<std::string_view> answeredSlots(std::size_t slots) {
  // Lives only for this call. The returned names outlast it because they view the literals made by
  // RECORD_CALL.
  Recorder recorder;
  using Slot = HRESULT(STDMETHODCALLTYPE*)(void*);
  // A COM object begins with the pointer to its vtable, so reading the first word at the IUnknown
  // address yields the array of method pointers. Going through this array, rather than calling by
  // name, is what makes the slot numbers visible: a call by name would find its method wherever
  // the compiler had put it.
  void** table = *reinterpret_cast<void***>(static_cast<IUnknown*>(&recorder));
  std::vector<std::string_view> names;
  // Slots 0 to 2 belong to IUnknown and record nothing, so counting starts at 3. With 5 slots the
  // loop calls 3, 4, 5, 6 and 7, and the results land at indices 0 to 4.
  for (std::size_t slot = 3; slot < 3 + slots; ++slot) {
    // Cleared before each call, so that a slot whose function records nothing shows up as
    // "(nothing)" instead of repeating the name from the slot before it.
    recorder.called = "(nothing)";
    // Only the object pointer is passed. On x64 the caller cleans up the stack, so a method
    // declared with more parameters still returns correctly; under 32-bit stdcall the callee would
    // pop arguments that were never pushed. A recording method must therefore never start to read
    // its parameters.
    reinterpret_cast<Slot>(table[slot])(&recorder);
    names.push_back(recorder.called);
  }
  return names;
}

// Compares one interface with its table. Both checks are non-fatal, so a wrong identity does not
// hide a wrong layout.
template <class Recorder>
void expectPublished(const GUID& iid, const Published& published) {
  // The identity matters as much as the layout: QueryInterface selects an interface by this value
  // alone.
  EXPECT_EQ(iidText(iid), published.iid);
  // Both vectors have the same length by construction, so a failure means a different name in some
  // slot. A method missing from the middle of a declaration shows as every later name moved up by
  // one.
  EXPECT_EQ(answeredSlots<Recorder>(published.methods.size()), published.methods);
}

// The table is taken as variadic arguments because the preprocessor splits at commas inside
// braces; __VA_ARGS__ puts the pieces together again. The trace names the interface, since a
// failure is otherwise reported at the same lines of expectPublished for all of them, and the
// braces end the trace before the next interface begins.
#define EXPECT_PUBLISHED(Interface, ...)                                   \
  {                                                                        \
    SCOPED_TRACE(#Interface);                                              \
    expectPublished<Interface##Recorder>(wv::Interface::iid, __VA_ARGS__); \
  }

// Covers the interfaces with a recorder except ICoreWebView2_22 and ICoreWebView2Environment5,
// which have tests of their own below. Method names must stand in slot order, including those of
// methods the program has no use for, since each one holds a place that the later ones depend on.
TEST(WebViewAbi, EveryInterfaceHasItsPublishedIdentityAndSlots) {
  // Five methods, so slots 3 to 7 are called: CreateWebResourceResponse at index 1 is slot 4, and
  // remove_NewBrowserVersionAvailable at index 4 is slot 7.
  EXPECT_PUBLISHED(ICoreWebView2Environment,
                   Published{"{b96d755e-0319-4e92-a296-23436f46a1fc}",
                             {"CreateCoreWebView2Controller", "CreateWebResourceResponse",
                              "get_BrowserVersionString", "add_NewBrowserVersionAvailable",
                              "remove_NewBrowserVersionAvailable"}});
  // Here the calls run the other way: the application implements the options object and the
  // runtime calls it. A method in the wrong slot would make the runtime enter a different function
  // from the one it meant.
  EXPECT_PUBLISHED(
      ICoreWebView2EnvironmentOptions,
      Published{"{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}",
                {"get_AdditionalBrowserArguments", "put_AdditionalBrowserArguments", "get_Language",
                 "put_Language", "get_TargetCompatibleBrowserVersion",
                 "put_TargetCompatibleBrowserVersion", "get_AllowSingleSignOnUsingOSPrimaryAccount",
                 "put_AllowSingleSignOnUsingOSPrimaryAccount"}});
  // Like the other event and completion handlers below, this one has only Invoke, in slot 3. The
  // layout cannot tell such interfaces apart, so for them the identity is the check that counts.
  EXPECT_PUBLISHED(ICoreWebView2BrowserProcessExitedEventHandler,
                   Published{"{fa504257-a216-4911-a860-fe8825712861}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2BrowserProcessExitedEventArgs,
                   Published{"{1f00663f-af8c-4782-9cdd-dd01c52e34cb}",
                             {"get_BrowserProcessExitKind", "get_BrowserProcessId"}});
  EXPECT_PUBLISHED(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   Published{"{4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   Published{"{6c4819f3-c9b7-4260-8127-c9f5bde7f68c}", {"Invoke"}});
  // The 23 methods take slots 3 to 25. get_CoreWebView2, which leads from the controller to the
  // web view, comes last, so a single entry missing or added before it would move it.
  EXPECT_PUBLISHED(ICoreWebView2Controller, Published{"{4d00c0d1-9434-4eb6-8078-8697a560334f}",
                                                      {"get_IsVisible",
                                                       "put_IsVisible",
                                                       "get_Bounds",
                                                       "put_Bounds",
                                                       "get_ZoomFactor",
                                                       "put_ZoomFactor",
                                                       "add_ZoomFactorChanged",
                                                       "remove_ZoomFactorChanged",
                                                       "SetBoundsAndZoomFactor",
                                                       "MoveFocus",
                                                       "add_MoveFocusRequested",
                                                       "remove_MoveFocusRequested",
                                                       "add_GotFocus",
                                                       "remove_GotFocus",
                                                       "add_LostFocus",
                                                       "remove_LostFocus",
                                                       "add_AcceleratorKeyPressed",
                                                       "remove_AcceleratorKeyPressed",
                                                       "get_ParentWindow",
                                                       "put_ParentWindow",
                                                       "NotifyParentWindowPositionChanged",
                                                       "Close",
                                                       "get_CoreWebView2"}});
  // The 58 methods take slots 3 to 60. AddWebResourceRequestedFilter, for instance, is at index 54
  // and so in slot 57. The Version22 test below uses these same 58 names as the start of its
  // longer table, so it relies on this comparison to prove them.
  EXPECT_PUBLISHED(ICoreWebView2, Published{"{76eceacb-0462-4d94-ac83-423a6793775e}",
                                            {"get_Settings",
                                             "get_Source",
                                             "Navigate",
                                             "NavigateToString",
                                             "add_NavigationStarting",
                                             "remove_NavigationStarting",
                                             "add_ContentLoading",
                                             "remove_ContentLoading",
                                             "add_SourceChanged",
                                             "remove_SourceChanged",
                                             "add_HistoryChanged",
                                             "remove_HistoryChanged",
                                             "add_NavigationCompleted",
                                             "remove_NavigationCompleted",
                                             "add_FrameNavigationStarting",
                                             "remove_FrameNavigationStarting",
                                             "add_FrameNavigationCompleted",
                                             "remove_FrameNavigationCompleted",
                                             "add_ScriptDialogOpening",
                                             "remove_ScriptDialogOpening",
                                             "add_PermissionRequested",
                                             "remove_PermissionRequested",
                                             "add_ProcessFailed",
                                             "remove_ProcessFailed",
                                             "AddScriptToExecuteOnDocumentCreated",
                                             "RemoveScriptToExecuteOnDocumentCreated",
                                             "ExecuteScript",
                                             "CapturePreview",
                                             "Reload",
                                             "PostWebMessageAsJson",
                                             "PostWebMessageAsString",
                                             "add_WebMessageReceived",
                                             "remove_WebMessageReceived",
                                             "CallDevToolsProtocolMethod",
                                             "get_BrowserProcessId",
                                             "get_CanGoBack",
                                             "get_CanGoForward",
                                             "GoBack",
                                             "GoForward",
                                             "GetDevToolsProtocolEventReceiver",
                                             "Stop",
                                             "add_NewWindowRequested",
                                             "remove_NewWindowRequested",
                                             "add_DocumentTitleChanged",
                                             "remove_DocumentTitleChanged",
                                             "get_DocumentTitle",
                                             "AddHostObjectToScript",
                                             "RemoveHostObjectFromScript",
                                             "OpenDevToolsWindow",
                                             "add_ContainsFullScreenElementChanged",
                                             "remove_ContainsFullScreenElementChanged",
                                             "get_ContainsFullScreenElement",
                                             "add_WebResourceRequested",
                                             "remove_WebResourceRequested",
                                             "AddWebResourceRequestedFilter",
                                             "RemoveWebResourceRequestedFilter",
                                             "add_WindowCloseRequested",
                                             "remove_WindowCloseRequested"}});
  // Nine pairs of getter and setter in slots 3 to 20. A shift by one whole pair would be hard to
  // notice at run time: put_IsScriptEnabled in slot 4 would land on put_IsWebMessageEnabled in
  // slot 6 and change a different setting.
  EXPECT_PUBLISHED(
      ICoreWebView2Settings,
      Published{
          "{e562e4f0-d7fa-43ac-8d71-c05150499f00}",
          {"get_IsScriptEnabled", "put_IsScriptEnabled", "get_IsWebMessageEnabled",
           "put_IsWebMessageEnabled", "get_AreDefaultScriptDialogsEnabled",
           "put_AreDefaultScriptDialogsEnabled", "get_IsStatusBarEnabled", "put_IsStatusBarEnabled",
           "get_AreDevToolsEnabled", "put_AreDevToolsEnabled", "get_AreDefaultContextMenusEnabled",
           "put_AreDefaultContextMenusEnabled", "get_AreHostObjectsAllowed",
           "put_AreHostObjectsAllowed", "get_IsZoomControlEnabled", "put_IsZoomControlEnabled",
           "get_IsBuiltInErrorPageEnabled", "put_IsBuiltInErrorPageEnabled"}});
  EXPECT_PUBLISHED(ICoreWebView2WebResourceRequestedEventHandler,
                   Published{"{ab00b74c-15f1-4646-80e8-e76341d25d71}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2WebResourceRequestedEventArgs,
                   Published{"{453e667f-12c7-49d4-be6d-ddbe7956f57a}",
                             {"get_Request", "get_Response", "put_Response", "GetDeferral",
                              "get_ResourceContext"}});
  // get_Headers comes last here, in slot 9, but third in the response below, in slot 5. The two
  // tables look alike and cannot be copied from each other.
  EXPECT_PUBLISHED(ICoreWebView2WebResourceRequest,
                   Published{"{97055cd4-512c-4264-8b5f-e3f446cea6a5}",
                             {"get_Uri", "put_Uri", "get_Method", "put_Method", "get_Content",
                              "put_Content", "get_Headers"}});
  EXPECT_PUBLISHED(ICoreWebView2WebResourceResponse,
                   Published{"{aafcc94f-fa27-48fd-97df-830ef75aaec9}",
                             {"get_Content", "put_Content", "get_Headers", "get_StatusCode",
                              "put_StatusCode", "get_ReasonPhrase", "put_ReasonPhrase"}});
  // Request and response headers share method names but not slots: GetHeader is in slot 3 here and
  // in slot 5 for the response, where AppendHeader comes first, and Contains moves from slot 5 to
  // slot 4.
  EXPECT_PUBLISHED(ICoreWebView2HttpRequestHeaders,
                   Published{"{e86cac0e-5523-465c-b536-8fb9fc8c8c60}",
                             {"GetHeader", "GetHeaders", "Contains", "SetHeader", "RemoveHeader",
                              "GetIterator"}});
  EXPECT_PUBLISHED(
      ICoreWebView2HttpResponseHeaders,
      Published{"{03c5ff5a-9b45-4a88-881c-89a9f328619c}",
                {"AppendHeader", "Contains", "GetHeader", "GetHeaders", "GetIterator"}});
  // The test for a current header sits in slot 4, between reading it and moving on, although a
  // loop would normally call it first.
  EXPECT_PUBLISHED(ICoreWebView2HttpHeadersCollectionIterator,
                   Published{"{0702fc30-f43b-47bb-ab52-a42cb552ad9f}",
                             {"GetCurrentHeader", "get_HasCurrentHeader", "MoveNext"}});
  EXPECT_PUBLISHED(ICoreWebView2WebMessageReceivedEventHandler,
                   Published{"{57213f19-00e6-49fa-8e07-898ea01ecbd2}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2WebMessageReceivedEventArgs,
                   Published{"{0f99a40c-e962-4207-9e92-e3d542eff849}",
                             {"get_Source", "get_WebMessageAsJson", "TryGetWebMessageAsString"}});
  EXPECT_PUBLISHED(ICoreWebView2NewWindowRequestedEventHandler,
                   Published{"{d4c185fe-c81c-4989-97af-2d3fa7ab5651}", {"Invoke"}});
  // The setters of NewWindow and Handled come before their getters, in slots 4 and 6, the reverse
  // of the order in the settings and the controller. Sorting these into the usual getter-first
  // order would break the table.
  EXPECT_PUBLISHED(
      ICoreWebView2NewWindowRequestedEventArgs,
      Published{"{34acb11c-fc37-4418-9132-f9c21d1eafb9}",
                {"get_Uri", "put_NewWindow", "get_NewWindow", "put_Handled", "get_Handled",
                 "get_IsUserInitiated", "GetDeferral", "get_WindowFeatures"}});
  EXPECT_PUBLISHED(ICoreWebView2NavigationStartingEventHandler,
                   Published{"{9adbe429-f36d-432b-9ddc-f8881fbd76e3}", {"Invoke"}});
  // get_NavigationId has no common place among the navigation events: it is in slot 9 here, slot 4
  // for content loading and slot 5 for navigation completed.
  EXPECT_PUBLISHED(
      ICoreWebView2NavigationStartingEventArgs,
      Published{"{5b495469-e119-438a-9b18-7604f25f2e49}",
                {"get_Uri", "get_IsUserInitiated", "get_IsRedirected", "get_RequestHeaders",
                 "get_Cancel", "put_Cancel", "get_NavigationId"}});
  EXPECT_PUBLISHED(ICoreWebView2ContentLoadingEventHandler,
                   Published{"{364471e7-f2be-4910-bdba-d72077d51c4b}", {"Invoke"}});
  EXPECT_PUBLISHED(
      ICoreWebView2ContentLoadingEventArgs,
      Published{"{0c8a1275-9b6b-4901-87ad-70df25bafa6e}", {"get_IsErrorPage", "get_NavigationId"}});
  EXPECT_PUBLISHED(ICoreWebView2NavigationCompletedEventHandler,
                   Published{"{d33a35bf-1c49-4f98-93ab-006e0533fe1c}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2NavigationCompletedEventArgs,
                   Published{"{30d68b7d-20d9-4752-a9ca-ec8448fbb5c1}",
                             {"get_IsSuccess", "get_WebErrorStatus", "get_NavigationId"}});
  // A later version of an interface repeats the methods of the earlier one before its own, so the
  // full list stands here again: slots 3 to 5 as in the first version, then get_HttpStatusCode in
  // slot 6. It has its own identity, by which it must be queried.
  EXPECT_PUBLISHED(
      ICoreWebView2NavigationCompletedEventArgs2,
      Published{"{fdf8b738-ee1e-4db2-a329-8d7d7b74d792}",
                {"get_IsSuccess", "get_WebErrorStatus", "get_NavigationId", "get_HttpStatusCode"}});
  EXPECT_PUBLISHED(ICoreWebView2ProcessFailedEventHandler,
                   Published{"{79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2ProcessFailedEventArgs,
                   Published{"{8155a9a4-1474-4a86-8cae-151b0fa6b8ca}", {"get_ProcessFailedKind"}});
  // Slot 3 is the kind, as in the first version, and the four added getters follow in slots 4 to
  // 7.
  EXPECT_PUBLISHED(ICoreWebView2ProcessFailedEventArgs2,
                   Published{"{4dab9422-46fa-4c3e-a5d2-41d2071d3680}",
                             {"get_ProcessFailedKind", "get_Reason", "get_ExitCode",
                              "get_ProcessDescription", "get_FrameInfosForFailedProcess"}});
  EXPECT_PUBLISHED(ICoreWebView2PermissionRequestedEventHandler,
                   Published{"{15e1c6a3-c72a-4df3-91d7-d097fbec6bfd}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2PermissionRequestedEventArgs,
                   Published{"{973ae2ef-ff18-4894-8fb2-3c758f046810}",
                             {"get_Uri", "get_PermissionKind", "get_IsUserInitiated", "get_State",
                              "put_State", "GetDeferral"}});
  // The first six names are those of the first version, in slots 3 to 8. get_Handled and
  // put_Handled follow in slots 9 and 10, which leaves slots 11 and 12 for the pair about saving
  // in the profile.
  EXPECT_PUBLISHED(ICoreWebView2PermissionRequestedEventArgs3,
                   Published{"{e61670bc-3dce-4177-86d2-c629ae3cb6ac}",
                             {"get_Uri", "get_PermissionKind", "get_IsUserInitiated", "get_State",
                              "put_State", "GetDeferral", "get_Handled", "put_Handled",
                              "get_SavesInProfile", "put_SavesInProfile"}});
  // This handler and the next are recorded from the same method list and differ only in identity,
  // so exchanging their two values would show in the first check alone.
  EXPECT_PUBLISHED(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                   Published{"{b99369f3-9b11-47b5-bc6f-8e7895fcea17}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2ExecuteScriptCompletedHandler,
                   Published{"{49511172-cc67-4bca-9923-137112f4c4cc}", {"Invoke"}});
  EXPECT_PUBLISHED(ICoreWebView2Deferral,
                   Published{"{c10e7f7b-b585-46f0-a623-8befbf3e4ee0}", {"Complete"}});
  // Height comes before width, in slots 7 and 8. Both are plain getters, so the reverse order
  // would still run and simply hand back one dimension as the other.
  EXPECT_PUBLISHED(ICoreWebView2WindowFeatures,
                   Published{"{5eaf559f-b46e-4397-8860-e422f287ff1e}",
                             {"get_HasPosition", "get_HasSize", "get_Left", "get_Top", "get_Height",
                              "get_Width", "get_ShouldDisplayMenuBar", "get_ShouldDisplayStatus",
                              "get_ShouldDisplayToolbar", "get_ShouldDisplayScrollBars"}});
  EXPECT_PUBLISHED(ICoreWebView2AcceleratorKeyPressedEventHandler,
                   Published{"{b29c7e28-fa79-41a8-8e44-65811c76dcb2}", {"Invoke"}});
  // get_PhysicalKeyStatus, in slot 6, fills the structure whose field offsets are checked by the
  // last test here.
  EXPECT_PUBLISHED(ICoreWebView2AcceleratorKeyPressedEventArgs,
                   Published{"{9f760f8a-fb79-42be-9990-7b56900fa9c7}",
                             {"get_KeyEventKind", "get_VirtualKey", "get_KeyEventLParam",
                              "get_PhysicalKeyStatus", "get_Handled", "put_Handled"}});
}

// Version 22 begins with the whole first version, and its two methods sit in slots 123 and 124
// (the 62 slots of versions 2 to 21 between them are never called).
TEST(WebViewAbi, Version22HasItsIdentityAndItsFilterMethodsInSlots123And124) {
  // Not done with EXPECT_PUBLISHED, which would need all 122 names. The start is compared with the
  // first version and the rest is pinned at chosen slots.
  EXPECT_EQ(iidText(wv::ICoreWebView2_22::iid), "{db75dfc7-a857-4632-a398-6969dde26c0a}");
  const std::vector<std::string_view> first = answeredSlots<ICoreWebView2Recorder>(58);
  // 58 slots of the first version, 62 between and 2 of its own make 122, which are slots 3 to 124.
  const std::vector<std::string_view> slots = answeredSlots<ICoreWebView2_22Recorder>(122);
  // Fatal, unlike the checks after it: they index into the vector and would read past its end if
  // it were shorter.
  ASSERT_EQ(slots.size(), 122u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), slots.begin()));
  // Slot 61 is the first after the first version and slot 122 the last before the two filter
  // methods. Checking both ends catches a placeholder too many or too few, which would move
  // everything behind it. Subtracting 3 turns a slot number into an index, so slot 61 is index 58.
  EXPECT_EQ(slots[61 - 3], "add_WebResourceResponseReceived");
  EXPECT_EQ(slots[122 - 3], "ExecuteScriptWithResult");
  EXPECT_EQ(slots[123 - 3], "AddWebResourceRequestedFilterWithRequestSourceKinds");
  EXPECT_EQ(slots[124 - 3], "RemoveWebResourceRequestedFilterWithRequestSourceKinds");
  // The cast makes this a comparison of 32 unsigned bits, whatever type the constant is declared
  // with.
  EXPECT_EQ(static_cast<std::uint32_t>(kRequestSourceAll), 0xFFFFFFFFu);
  // These are flags, not a running count: each source has one bit of its own, so they can be
  // combined, document and service worker giving 1 | 4 = 5. The extra parentheses keep the macro
  // from splitting at the commas.
  EXPECT_EQ((std::vector<std::uint32_t>{kRequestSourceNone, kRequestSourceDocument,
                                        kRequestSourceSharedWorker, kRequestSourceServiceWorker}),
            (std::vector<std::uint32_t>{0, 1, 2, 4}));
}

// Version 5 of the environment begins with the first, and its exit event sits in slots 12 and 13
// (the four slots of versions 2 to 4 between them are never called).
TEST(WebViewAbi, Environment5HasItsIdentityAndItsExitEventInSlots12And13) {
  // Built like the test for version 22: the start is compared with the first version, the rest at
  // chosen slots.
  EXPECT_EQ(iidText(wv::ICoreWebView2Environment5::iid), "{319e423d-e0d7-4b8d-9254-ae9475de9b17}");
  const std::vector<std::string_view> first = answeredSlots<ICoreWebView2EnvironmentRecorder>(5);
  // 5 slots of the first version, 4 between and 2 for the exit event make 11, which are slots 3 to
  // 13.
  const std::vector<std::string_view> slots = answeredSlots<ICoreWebView2Environment5Recorder>(11);
  ASSERT_EQ(slots.size(), 11u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), slots.begin()));
  // Slots 8 and 11 are the two ends of the methods in between, at indices 5 and 8. With both in
  // place, the event pair must begin at index 9, slot 12.
  EXPECT_EQ(slots[8 - 3], "CreateWebResourceRequest");
  EXPECT_EQ(slots[11 - 3], "GetProviderForHwnd");
  EXPECT_EQ(slots[12 - 3], "add_BrowserProcessExited");
  EXPECT_EQ(slots[13 - 3], "remove_BrowserProcessExited");
  EXPECT_EQ((std::vector<std::int32_t>{kBrowserExitNormal, kBrowserExitFailed}),
            (std::vector<std::int32_t>{0, 1}));
}

// The enumerations' values as the runtime's table numbers them; the stand-in shares our
// declarations, so only this comparison would see a value slipped by one.
TEST(WebViewAbi, EnumerationsHaveTheirPublishedValues) {
  // The position in the list is the expected value, so the order here is the test:
  // kWebErrorUnknown must be 0, kWebErrorTimeout 7 and the last of the 19 entries 18. A new value
  // belongs at the end, never in alphabetical order.
  const std::vector<std::int32_t> errors{kWebErrorUnknown,
                                         kWebErrorCertificateCommonNameIsIncorrect,
                                         kWebErrorCertificateExpired,
                                         kWebErrorClientCertificateContainsErrors,
                                         kWebErrorCertificateRevoked,
                                         kWebErrorCertificateIsInvalid,
                                         kWebErrorServerUnreachable,
                                         kWebErrorTimeout,
                                         kWebErrorHttpInvalidServerResponse,
                                         kWebErrorConnectionAborted,
                                         kWebErrorConnectionReset,
                                         kWebErrorDisconnected,
                                         kWebErrorCannotConnect,
                                         kWebErrorHostNameNotResolved,
                                         kWebErrorOperationCanceled,
                                         kWebErrorRedirectFailed,
                                         kWebErrorUnexpectedError,
                                         kWebErrorValidAuthenticationCredentialsRequired,
                                         kWebErrorValidProxyAuthenticationRequired};
  // Four values, 0 to 3; a kind with a higher number is not compared here.
  const std::vector<std::int32_t> kinds{kBrowserProcessExited, kRenderProcessExited,
                                        kRenderProcessUnresponsive, kFrameRenderProcessExited};
  const std::vector<std::int32_t> reasons{kProcessFailedUnexpected,   kProcessFailedUnresponsive,
                                          kProcessFailedTerminated,   kProcessFailedCrashed,
                                          kProcessFailedLaunchFailed, kProcessFailedOutOfMemory};
  // Thirteen values, from 0 for the unknown kind to 12 for window management. A slip here would
  // answer a request for one permission as if it were another, for example the camera (2) as the
  // microphone (1).
  const std::vector<std::int32_t> permissions{
      kPermissionUnknown,         kPermissionMicrophone,
      kPermissionCamera,          kPermissionGeolocation,
      kPermissionNotifications,   kPermissionOtherSensors,
      kPermissionClipboardRead,   kPermissionMultipleAutomaticDownloads,
      kPermissionFileReadWrite,   kPermissionAutoplay,
      kPermissionLocalFonts,      kPermissionMidiSystemExclusiveMessages,
      kPermissionWindowManagement};
  // Default is 0, so allowing (1) and denying (2) both differ from a zeroed value.
  const std::vector<std::int32_t> states{kPermissionStateDefault, kPermissionStateAllow,
                                         kPermissionStateDeny};
  const std::vector<std::int32_t> keyEvents{kKeyDown, kKeyUp, kSystemKeyDown, kSystemKeyUp};
  // Each table counts up from 0 in the runtime's declaration order.
  for (const auto* table : {&errors, &kinds, &reasons, &permissions, &states, &keyEvents}) {
    // Works only for enumerations without gaps. Flags such as the request sources, which go 0, 1,
    // 2, 4, would fail at index 3 and are therefore compared in the Version22 test.
    for (std::size_t i = 0; i < table->size(); ++i) {
      EXPECT_EQ((*table)[i], static_cast<std::int32_t>(i));
    }
  }
}

// The key status crosses by value: its fields' offsets are the runtime's.
TEST(WebViewAbi, PhysicalKeyStatusHasThePublishedLayout) {
  // Steps of 4 bytes mean that each of the first five fields takes four bytes with no padding
  // between them. The flags must therefore be the four-byte Windows BOOL: with a one-byte C++
  // bool, isMenuKeyDown would move from offset 12 to 9, and the flags after it would be read from
  // the wrong bytes.
  EXPECT_EQ(offsetof(PhysicalKeyStatus, repeatCount), 0u);
  EXPECT_EQ(offsetof(PhysicalKeyStatus, scanCode), 4u);
  EXPECT_EQ(offsetof(PhysicalKeyStatus, isExtendedKey), 8u);
  EXPECT_EQ(offsetof(PhysicalKeyStatus, isMenuKeyDown), 12u);
  EXPECT_EQ(offsetof(PhysicalKeyStatus, wasKeyDown), 16u);
  EXPECT_EQ(offsetof(PhysicalKeyStatus, isKeyReleased), 20u);
}

}  // namespace
}  // namespace trellis::win32
