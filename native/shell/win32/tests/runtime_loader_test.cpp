// Starting the runtime: through the folder its installer records and the runtime's own DLL, and
// through the documented loader beside the program when that fails. The stand-in runtime is
// loaded exactly as a real one would be and records what it was asked.
#include "runtime_loader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "com.hpp"
#include "environment_options.hpp"
#include "stand_in/stand_in_paths.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

using stand_in::TestKey;

struct Creation {
  bool done = false;
  HRESULT result = E_PENDING;
  ComPtr<wv::ICoreWebView2Environment> environment;

  ComPtr<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler() {
    return makeHandler<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT code, wv::ICoreWebView2Environment* environment) {
          done = true;
          result = code;
          this->environment = ComPtr<wv::ICoreWebView2Environment>::retain(environment);
          return S_OK;
        });
  }
};

class RuntimeLoader : public ::testing::Test {
 protected:
  // Objects the stand-in made may outlive a test's handle on its DLL; the DLLs stay loaded for
  // the whole run, as a runtime does for the whole program.
  static void SetUpTestSuite() {
    LoadLibraryW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
    LoadLibraryW((stand_in::loaderFolder() / wv::kLoaderDllName).c_str());
  }
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }

  RuntimeSearch search(const TestKey& key, std::filesystem::path loader) {
    location_ = key.location();
    return {{}, {&location_, 1}, std::move(loader)};
  }

  ComPtr<wv::ICoreWebView2EnvironmentOptions> options_ =
      makeEnvironmentOptions({L"", L"", L"120.0.2210.91"});
  RegistryLocation location_{};
};

TEST_F(RuntimeLoader, RecordedRuntimeIsStartedThroughItsOwnDll) {
  TestKey key(L"loader-recorded");
  key.set(kRuntimeFolderValue, stand_in::runtimeFolder().native());
  Creation creation;
  auto started = startEnvironment(search(key, stand_in::loaderFolder()), L"C:\\data\\io.test",
                                  options_.get(), creation.handler().get());
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(started->dll, stand_in::runtimeFolder() / kRuntimeDllPath);
  // Creation completes later, from the message loop, as the runtime's does.
  EXPECT_FALSE(creation.done);
  ASSERT_TRUE(stand_in::pumpUntil([&] { return creation.done; }));
  EXPECT_EQ(creation.result, S_OK);
  EXPECT_TRUE(creation.environment);

  stand_in::Probe* probe = stand_in::probeOf(started->library);
  ASSERT_NE(probe, nullptr);
  // The last creation the stand-in saw is this one (other tests in this run made theirs).
  const std::wstring log = probe->environmentLog();
  EXPECT_TRUE(
      log.ends_with(L"\ninternal check=1 type=0 folder=C:\\data\\io.test target=120.0.2210.91\n") ||
      log == L"internal check=1 type=0 folder=C:\\data\\io.test target=120.0.2210.91\n")
      << narrow(log);
}

TEST_F(RuntimeLoader, LoaderBesideTheProgramIsTheFallback) {
  struct Case {
    const char* name;
    std::wstring recordedFolder;  // empty: nothing recorded
  };
  const std::filesystem::path empty = stand_in::testFolder();  // has no EBWebView below it
  for (const Case& c :
       {Case{"nothing recorded", L""}, Case{"recorded folder lacks the DLL", empty}}) {
    SCOPED_TRACE(c.name);
    TestKey key(L"loader-fallback");
    if (!c.recordedFolder.empty()) key.set(kRuntimeFolderValue, c.recordedFolder);
    Creation creation;
    auto started = startEnvironment(search(key, stand_in::loaderFolder()), L"C:\\data\\io.test",
                                    options_.get(), creation.handler().get());
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(started->dll, stand_in::loaderFolder() / L"WebView2Loader.dll");
    ASSERT_TRUE(stand_in::pumpUntil([&] { return creation.done; }));
    EXPECT_EQ(creation.result, S_OK);
    stand_in::Probe* probe = stand_in::probeOf(started->library);
    ASSERT_NE(probe, nullptr);
    EXPECT_NE(std::wstring(probe->environmentLog())
                  .find(L"loader browser=(null) folder=C:\\data\\io.test target=120.0.2210.91\n"),
              std::wstring::npos)
        << narrow(probe->environmentLog());
  }
}

TEST_F(RuntimeLoader, NoRouteLeftGivesOneErrorNamingBoth) {
  TestKey key(L"loader-none");
  Creation creation;
  auto started = startEnvironment(search(key, stand_in::testFolder() / L"no-such-folder"),
                                  L"C:\\data", options_.get(), creation.handler().get());
  ASSERT_FALSE(started);
  const std::string& message = started.error().message;
  EXPECT_EQ(message.rfind("cannot start the web-view runtime: no runtime folder is recorded; ", 0),
            0u)
      << message;
  EXPECT_NE(message.find("no-such-folder\\WebView2Loader.dll: "), std::string::npos) << message;
  EXPECT_FALSE(creation.done);
}

TEST_F(RuntimeLoader, RuntimeFailureArrivesThroughTheHandler) {
  TestKey key(L"loader-failure");
  key.set(kRuntimeFolderValue, stand_in::runtimeFolder().native());
  HMODULE module = GetModuleHandleW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  stand_in::probeOf(module)->failNextEnvironment(E_ACCESSDENIED);
  Creation creation;
  auto started = startEnvironment(search(key, stand_in::loaderFolder()), L"C:\\data",
                                  options_.get(), creation.handler().get());
  ASSERT_TRUE(started);
  ASSERT_TRUE(stand_in::pumpUntil([&] { return creation.done; }));
  EXPECT_EQ(creation.result, E_ACCESSDENIED);
  EXPECT_FALSE(creation.environment);
}

// The entry point's own answer decides: anything but S_OK is no start, and a completion the
// runtime still sends for it afterwards reaches nobody.
TEST_F(RuntimeLoader, AnswerOtherThanSOkIsNoStartAndItsCompletionIsDropped) {
  TestKey key(L"loader-odd-answer");
  key.set(kRuntimeFolderValue, stand_in::runtimeFolder().native());
  HMODULE module = GetModuleHandleW((stand_in::runtimeFolder() / kRuntimeDllPath).c_str());
  ASSERT_NE(module, nullptr);
  stand_in::probeOf(module)->answerNextEnvironment(S_FALSE, S_OK, true);
  Creation creation;
  auto started = startEnvironment(search(key, stand_in::testFolder() / L"no-loader"), L"C:\\data",
                                  options_.get(), creation.handler().get());
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message.find("the runtime answered 0x00000001, not S_OK"),
            std::string::npos)
      << started.error().message;
  // The stand-in completes from the message loop: give it the chance.
  EXPECT_FALSE(stand_in::pumpUntil([&] { return creation.done; }, 500));
}

// However often a view is made again, one runtime folder's DLL is loaded once, and it stays
// loaded for as long as the search that loaded it.
TEST_F(RuntimeLoader, OneLibraryPerRuntimeFolder) {
  // A copy of the runtime's folder that nothing else in this run loads.
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     (L"trellis-runtime-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(copy / L"EBWebView" / L"x64");
  std::filesystem::copy_file(stand_in::runtimeFolder() / kRuntimeDllPath, copy / kRuntimeDllPath,
                             std::filesystem::copy_options::overwrite_existing);
  {
    TestKey key(L"loader-once");
    key.set(kRuntimeFolderValue, copy.native());
    const RuntimeSearch once = search(key, stand_in::testFolder() / L"no-loader");
    HMODULE first = nullptr;
    for (int start = 0; start < 3; ++start) {
      Creation creation;
      auto started = startEnvironment(once, L"C:\\data", options_.get(), creation.handler().get());
      ASSERT_TRUE(started) << started.error().message;
      ASSERT_TRUE(stand_in::pumpUntil([&] { return creation.done; }));
      if (!first) first = started->library;
      EXPECT_EQ(started->library, first);
    }
    // Giving back one reference unloads it: the search held exactly one. (Loaded again at once,
    // so that the search's own release stays balanced.)
    const std::filesystem::path dll = copy / kRuntimeDllPath;
    ASSERT_NE(GetModuleHandleW(dll.c_str()), nullptr);
    FreeLibrary(first);
    EXPECT_EQ(GetModuleHandleW(dll.c_str()), nullptr);
    if (!GetModuleHandleW(dll.c_str())) LoadLibraryW(dll.c_str());
  }
  // The search is gone, and its library with it.
  EXPECT_EQ(GetModuleHandleW((copy / kRuntimeDllPath).c_str()), nullptr);
}

TEST(EnvironmentOptions, HandsOutItsOwnCopiesAndAnswersOnlyItsInterfaces) {
  auto options = makeEnvironmentOptions({L"--flag", L"ru", L"120.0.2210.91"});
  struct Getter {
    HRESULT (STDMETHODCALLTYPE wv::ICoreWebView2EnvironmentOptions::*get)(LPWSTR*);
    std::wstring_view expected;
  };
  for (const Getter& getter :
       {Getter{&wv::ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, L"--flag"},
        Getter{&wv::ICoreWebView2EnvironmentOptions::get_Language, L"ru"},
        Getter{&wv::ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion,
               L"120.0.2210.91"}}) {
    // Each call hands out a fresh allocation the receiver frees.
    wchar_t* first = nullptr;
    wchar_t* second = nullptr;
    ASSERT_EQ((options.get()->*getter.get)(&first), S_OK);
    ASSERT_EQ((options.get()->*getter.get)(&second), S_OK);
    const CoTaskString ownedFirst(first);
    const CoTaskString ownedSecond(second);
    EXPECT_EQ(std::wstring_view(first), getter.expected);
    EXPECT_NE(first, second);
  }
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);

  ComPtr<IUnknown> unknown;
  EXPECT_EQ(options->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
  ComPtr<wv::ICoreWebView2EnvironmentOptions> same;
  EXPECT_EQ(options->QueryInterface(wv::ICoreWebView2EnvironmentOptions::iid,
                                    reinterpret_cast<void**>(same.put())),
            S_OK);
  EXPECT_EQ(same.get(), options.get());
  ComPtr<IUnknown> other;
  EXPECT_EQ(options->QueryInterface(wv::ICoreWebView2Settings::iid,
                                    reinterpret_cast<void**>(other.put())),
            E_NOINTERFACE);
  EXPECT_FALSE(other);
}

}  // namespace
}  // namespace trellis::win32
