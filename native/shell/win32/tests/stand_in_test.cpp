// The stand-in runtime as the host's tests rely on it: when its browser process ends, the
// environment and every view made from it stop working before each view tells its handler, as the
// runtime's do, and other environments go on; the process holds its data folder until the
// environment has told of its exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com.hpp"
#include "runtime_loader.hpp"
#include "stand_in/stand_in_paths.hpp"
#include "webview_abi.hpp"

namespace trellis::win32 {
namespace {

class StandInBrowser : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body but still run TearDown, so the COM
  // calls stay paired.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    module_ = LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
    ASSERT_NE(module_, nullptr);
    probe_ = stand_in::probeOf(module_);
    ASSERT_NE(probe_, nullptr);
  }
  // The ComPtrs are locals of the test bodies, so they have released their objects before COM is
  // shut down here.
  void TearDown() override { CoUninitialize(); }

  // Turns the asynchronous creation into a plain call by pumping until the completion handler has
  // stored the environment. The result is null if that never happens, so callers check it. EXPECT
  // is used because gtest's ASSERT needs a void function.
  ComPtr<wv::ICoreWebView2Environment> environment(const wchar_t* folder = L"C:\\data") {
    auto create = reinterpret_cast<wv::CreateEnvironmentInternalFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, wv::kCreateEnvironmentInternalExport)));
    ComPtr<wv::ICoreWebView2Environment> made;
    auto done = makeHandler<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT, wv::ICoreWebView2Environment* environment) {
          // The handler's argument is borrowed for the length of the call, so a reference of its
          // own is taken to keep it.
          made = ComPtr<wv::ICoreWebView2Environment>::retain(environment);
          return S_OK;
        });
    EXPECT_EQ(create(true, wv::kInstalledRuntime, folder, nullptr, done.get()), S_OK);
    EXPECT_TRUE(stand_in::pumpUntil([&] { return static_cast<bool>(made); }));
    return made;
  }

  // The failure handler holds a reference to this object, so a View must stay in place for as long
  // as its events can arrive.
  struct View {
    int index = -1;
    ComPtr<wv::ICoreWebView2Controller> controller;
    ComPtr<wv::ICoreWebView2> webview;
    // The kinds of ProcessFailed it raised, and whether it still answered while raising them.
    std::vector<wv::ProcessFailedKind> failures;
    bool answeredWhenTold = false;
  };

  // A view made from `environment`, watching its process failures.
  void makeView(wv::ICoreWebView2Environment* environment, View& view) {
    auto done = makeHandler<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&](HRESULT, wv::ICoreWebView2Controller* controller) {
          view.controller = ComPtr<wv::ICoreWebView2Controller>::retain(controller);
          return S_OK;
        });
    // An ASSERT leaves only makeView, not the test calling it, which is why the tests check
    // HasFatalFailure afterwards.
    ASSERT_EQ(environment->CreateCoreWebView2Controller(nullptr, done.get()), S_OK);
    ASSERT_TRUE(stand_in::pumpUntil([&] { return static_cast<bool>(view.controller); }));
    // The newest view has the last zero-based index: with three views made, it is 2. This must be
    // read before another view is made.
    view.index = probe_->views() - 1;
    ASSERT_EQ(view.controller->get_CoreWebView2(view.webview.put()), S_OK);
    auto failed = makeHandler<wv::ICoreWebView2ProcessFailedEventHandler>(
        [&view](wv::ICoreWebView2* sender, wv::ICoreWebView2ProcessFailedEventArgs* args) {
          wv::ProcessFailedKind kind{};
          args->get_ProcessFailedKind(&kind);
          view.failures.push_back(kind);
          // Navigating from inside the handler samples the view at the very moment it is told.
          // Each event overwrites the flag, so it describes the latest failure only.
          view.answeredWhenTold = SUCCEEDED(sender->Navigate(L"https://example.com/"));
          return S_OK;
        });
    wv::Token token{};
    ASSERT_EQ(view.webview->add_ProcessFailed(failed.get(), &token), S_OK);
  }

  HMODULE module_ = nullptr;
  stand_in::Probe* probe_ = nullptr;
};

TEST_F(StandInBrowser, EndingStopsItsEnvironmentAndEveryViewOfItBeforeTellingThem) {
  auto ending = environment();
  // Both environments use the default folder, yet the end of one browser must not reach the other.
  auto other = environment();
  ASSERT_TRUE(ending && other);
  View first, second, elsewhere;
  makeView(ending.get(), first);
  makeView(ending.get(), second);
  makeView(other.get(), elsewhere);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The page's own process ending leaves the view working.
  probe_->failProcess(first.index, wv::kRenderProcessExited, wv::kProcessFailedCrashed);
  EXPECT_TRUE(first.answeredWhenTold);

  // Only the first view's index is given, but the second must be told too, since both come from
  // the same environment.
  probe_->failProcess(first.index, wv::kBrowserProcessExited, wv::kProcessFailedUnexpected);
  for (View* view : {&first, &second}) {
    SCOPED_TRACE(view->index);
    EXPECT_EQ(view->failures.back(), wv::kBrowserProcessExited);
    // For the first view this flag was true after the render failure, so false shows that the
    // later event set it again.
    EXPECT_FALSE(view->answeredWhenTold);
    EXPECT_HRESULT_FAILED(view->webview->Navigate(L"https://example.com/"));
    RECT bounds{0, 0, 10, 10};
    EXPECT_HRESULT_FAILED(view->controller->put_Bounds(bounds));
    ComPtr<wv::ICoreWebView2> again;
    EXPECT_HRESULT_FAILED(view->controller->get_CoreWebView2(again.put()));
    EXPECT_NE(std::wstring(probe_->log(view->index)).find(L"refused put_Bounds\n"),
              std::wstring::npos);
  }
  // The first view heard the render failure and then the browser's exit, making two. The second
  // heard only the exit.
  EXPECT_EQ(first.failures.size(), 2u);
  EXPECT_EQ(second.failures.size(), 1u);
  auto refused = makeHandler<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [](HRESULT, wv::ICoreWebView2Controller*) { return S_OK; });
  EXPECT_HRESULT_FAILED(ending->CreateCoreWebView2Controller(nullptr, refused.get()));

  // Another environment has a browser of its own.
  EXPECT_TRUE(elsewhere.failures.empty());
  EXPECT_EQ(elsewhere.webview->Navigate(L"https://example.com/"), S_OK);
}

// What the environment's exit handler saw, in the order events came.
struct ExitWatch {
  std::vector<std::string> events;
  // Kept for comparing addresses only; it holds no reference.
  wv::ICoreWebView2Environment* sender = nullptr;
  // Starts as a normal exit, so finding a failed one later proves that the handler wrote it.
  wv::BrowserProcessExitKind kind = wv::kBrowserExitNormal;
};

// Subscribes through the newer interface that carries the exit event. The handler writes to
// `watch` by reference, so it must outlive the events.
void watchExit(wv::ICoreWebView2Environment* environment, ExitWatch& watch) {
  ComPtr<wv::ICoreWebView2Environment5> newer;
  ASSERT_EQ(environment->QueryInterface(wv::ICoreWebView2Environment5::iid,
                                        reinterpret_cast<void**>(newer.put())),
            S_OK);
  auto exited = makeHandler<wv::ICoreWebView2BrowserProcessExitedEventHandler>(
      [&watch](wv::ICoreWebView2Environment* sender,
               wv::ICoreWebView2BrowserProcessExitedEventArgs* args) {
        watch.events.push_back("exited");
        watch.sender = sender;
        args->get_BrowserProcessExitKind(&watch.kind);
        return S_OK;
      });
  wv::Token token{};
  ASSERT_EQ(newer->add_BrowserProcessExited(exited.get(), &token), S_OK);
}

TEST_F(StandInBrowser, AFailedProcessHoldsItsFolderUntilItsExitIsToldInTheOrderAsked) {
  // Runs both orders of telling, each on its own folder so that a process held in one pass can't
  // affect the other.
  for (const bool exitedFirst : {false, true}) {
    SCOPED_TRACE(exitedFirst ? "exit first" : "views first");
    const std::wstring folder = exitedFirst ? L"C:\\data-exit-first" : L"C:\\data-views-first";
    auto ending = environment(folder.c_str());
    ASSERT_TRUE(ending);
    View view;
    makeView(ending.get(), view);
    ExitWatch watch;
    watchExit(ending.get(), watch);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // A second handler beside the one from makeView. It writes to the same list as the exit
    // handler, which is what lets the two kinds of event be compared in order.
    auto failed = makeHandler<wv::ICoreWebView2ProcessFailedEventHandler>(
        [&watch](wv::ICoreWebView2*, wv::ICoreWebView2ProcessFailedEventArgs*) {
          watch.events.push_back("failed");
          return S_OK;
        });
    wv::Token token{};
    ASSERT_EQ(view.webview->add_ProcessFailed(failed.get(), &token), S_OK);

    // A starting value, so the check below measures the change and doesn't depend on what earlier
    // environments added.
    const int held = probe_->environmentsOnAHeldFolder();
    probe_->failBrowser(view.index, exitedFirst);
    // With views first, the exit is still pending when failBrowser returns and arrives through the
    // pump. With exit first, both events are expected by then, with no pumping.
    if (!exitedFirst) {
      EXPECT_EQ(watch.events, std::vector<std::string>{"failed"});
      // Made before the exit: it joins the failed process, and can make no view.
      auto early = environment(folder.c_str());
      EXPECT_EQ(probe_->environmentsOnAHeldFolder(), held + 1);
      auto refused = makeHandler<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          [](HRESULT, wv::ICoreWebView2Controller*) { return S_OK; });
      EXPECT_HRESULT_FAILED(early->CreateCoreWebView2Controller(nullptr, refused.get()));
      EXPECT_TRUE(stand_in::pumpUntil([&] { return watch.events.size() == 2; }));
    }
    // The outer parentheses keep the commas in the braced lists from splitting the macro's
    // arguments.
    EXPECT_EQ(watch.events, (exitedFirst ? std::vector<std::string>{"exited", "failed"}
                                         : std::vector<std::string>{"failed", "exited"}));
    EXPECT_EQ(watch.sender, ending.get());
    EXPECT_EQ(watch.kind, wv::kBrowserExitFailed);
    // Once it has exited, the folder is free for a new process.
    auto later = environment(folder.c_str());
    // The count to compare with after the view is made and navigated: neither step may add to it.
    const int heldNow = probe_->environmentsOnAHeldFolder();
    View fresh;
    makeView(later.get(), fresh);
    EXPECT_EQ(fresh.webview->Navigate(L"https://example.com/"), S_OK);
    EXPECT_EQ(probe_->environmentsOnAHeldFolder(), heldNow);
  }
}

}  // namespace
}  // namespace trellis::win32
