// The start-up sequence's exits, each checked in a child process: exact stderr and status.
#include <gtest/gtest.h>
#include <pthread.h>

#include <new>

#include "context_thread.hpp"
#include "headless_product.hpp"
#include "run_application.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"

namespace vireon {
namespace {

using testing::ExitedWithCode;

// Takes the product's steps on the headless backend and swaps only the context build, so a test's
// outcome hangs on what `build` returns or throws.
StartupSteps withContext(std::function<trellis::Expected<trellis::AppContext>()> build) {
  StartupSteps steps = productSteps(makeHeadlessBackend);
  steps.buildContext = std::move(build);
  return steps;
}

class StartupDeathTest : public testing::Test {
 protected:
  // The threadsafe style runs the test binary anew for each child instead of only forking, so the
  // child does not start from a copy of a possibly multithreaded process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeathTest, ThreadThatCannotStartIsFatal) {
  StartupSteps steps = productSteps(makeHeadlessBackend);
  // Drops the function it is given, so nothing meant for the context thread runs; the error's
  // message must end the fatal line.
  steps.runOnContextThread = [](std::function<void()>) -> trellis::Expected<void> {
    return trellis::Error{"Resource temporarily unavailable (os error 11)"};
  };
  // The pattern is a regular expression, hence the escaped parentheses; ^ and $ make it cover the
  // whole of stderr, so extra output fails too.
  EXPECT_EXIT(runApplicationWith(steps), ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: Resource temporarily unavailable "
              "\\(os error 11\\)\n$");
}

TEST_F(StartupDeathTest, FailedContextBuildIsOneFixedLine) {
  // The message "bad version" is absent from the expected line: the cause is not printed.
  const StartupSteps steps = withContext(
      []() -> trellis::Expected<trellis::AppContext> { return trellis::Error{"bad version"}; });
  EXPECT_EXIT(runApplicationWith(steps), ExitedWithCode(101),
              "^generated application context failed during creation\n$");
}

TEST_F(StartupDeathTest, ContextBuildRunningOutOfMemoryIsTheSameFixedLine) {
  // Throws where the other case returns an error; an exception that escaped would abort the child
  // instead of exiting with 101.
  const StartupSteps steps =
      withContext([]() -> trellis::Expected<trellis::AppContext> { throw std::bad_alloc(); });
  EXPECT_EXIT(runApplicationWith(steps), ExitedWithCode(101),
              "^generated application context failed during creation\n$");
}

TEST_F(StartupDeathTest, ApplicationThatCannotBeBuiltIsFatal) {
  const StartupSteps steps = withContext([]() -> trellis::Expected<trellis::AppContext> {
    trellis::Expected<trellis::AppContext> context = buildAppContext(embeddedAssets());
    // The build itself succeeds; the copied first window repeats the label "main", which is
    // refused only when the application is built.
    context->settings.windows.push_back(context->settings.windows.front());
    return context;
  });
  EXPECT_EXIT(runApplicationWith(steps), ExitedWithCode(101),
              "^error while running trellis application: two windows are labelled \"main\"\n$");
}

TEST_F(StartupDeathTest, BackendThatCannotBeMadeIsFatal) {
  StartupSteps steps = productSteps(makeHeadlessBackend);
  steps.makeBackend = []() -> trellis::Expected<std::unique_ptr<trellis::Backend>> {
    return trellis::Error{"cannot open display"};
  };
  EXPECT_EXIT(runApplicationWith(steps), ExitedWithCode(101),
              "^error while running trellis application: cannot open display\n$");
}

// On the headless backend the loop ends as soon as the start-up windows exist.
TEST_F(StartupDeathTest, ProductPathRunsToAnOrdinaryEnd) {
  // The empty pattern requires a silent stderr besides status 0.
  EXPECT_EXIT(runApplicationWith(productSteps(makeHeadlessBackend)), ExitedWithCode(0), "^$");
}

// The Windows thread is checked through the Windows API in
// native/src/tests/windows/context_thread_test.cpp.
#if !defined(_WIN32)
TEST(ContextThread, HasTheFixedNameAndAnEightMebibyteStack) {
  std::size_t stackBytes = 0;
  // Linux limits a thread name to 16 bytes with its terminator; the expected name has 15
  // characters and just fits.
  char name[16] = {};
  bool ranElsewhere = false;
  const pthread_t caller = pthread_self();
  // The lambda writes to this frame's locals by reference, and they are read right after the call,
  // so the call must return only once the thread has finished.
  const trellis::Expected<void> ran = runOnContextThread([&] {
    pthread_attr_t attr;
    // A failed ASSERT leaves only the lambda; stackBytes then stays 0 and the size check below
    // fails as well.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stackBytes);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    ranElsewhere = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_TRUE(ranElsewhere);
  EXPECT_EQ(stackBytes, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "vireon-generate");
}
#endif

}  // namespace
}  // namespace vireon
