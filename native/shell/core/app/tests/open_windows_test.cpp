/*
 * Pins down how OpenWindows holds windows from opening to freeing, and when it calls for the
 * backend's loop to end. Every test starts from a fresh Windows, whose callback counts the quit
 * requests and whose hosts record their labels on destruction. Closing and freeing are separate
 * steps, so the tests look both at what can still be found and at what has been freed. The last
 * table replays a list of steps on one fixture before it reads the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "trellis/open_windows.hpp"

namespace trellis {
namespace {

// A window that reports when it is freed, so the tests see when the bookkeeping lets go of it.
class Host {
 public:
  // Keeps a reference to the set, which therefore has to outlive the host, as the destructor
  // writes to it.
  Host(std::string label, std::set<std::string>& freed) : label_(std::move(label)), freed_(freed) {}
  ~Host() { freed_.insert(label_); }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  std::set<std::string>& freed_;
};

// The order of the fields matters: members are destroyed in reverse, so open goes first and the
// hosts it still owns can write their labels into freed. The callback captures this, so a Windows
// has to stay where it was built.
struct Windows {
  std::set<std::string> freed;
  int quits = 0;
  OpenWindows<Host> open{[this] { ++quits; }};

  Host& add(std::string label) { return open.add(std::make_unique<Host>(std::move(label), freed)); }
};

TEST(OpenWindows, FindsAndListsTheOpenWindowsInCreationOrder) {
  Windows windows;
  EXPECT_TRUE(windows.open.empty());
  Host& main = windows.add("main");
  Host& second = windows.add("second");
  Host& about = windows.add("about");

  EXPECT_EQ(windows.open.labels(), (std::vector<std::string>{"main", "second", "about"}));
  EXPECT_EQ(windows.open.find("main"), &main);
  EXPECT_EQ(windows.open.find("second"), &second);
  EXPECT_EQ(windows.open.find("about"), &about);
  // Near misses: empty, other case, a prefix, a trailing space. They would catch a lookup that
  // compares loosely or only in part.
  for (const char* unknown : {"", "Main", "mai", "main ", "third"}) {
    EXPECT_EQ(windows.open.find(unknown), nullptr) << unknown;
  }
  EXPECT_FALSE(windows.open.empty());
}

TEST(OpenWindows, AClosedWindowIsGoneAtOnceButFreedOnlyBySweeping) {
  Windows windows;
  Host& main = windows.add("main");
  Host& second = windows.add("second");

  EXPECT_TRUE(windows.open.close(second));
  EXPECT_EQ(windows.open.find("second"), nullptr);
  EXPECT_EQ(windows.open.labels(), (std::vector<std::string>{"main"}));
  EXPECT_TRUE(windows.freed.empty());
  // Reads through the reference after the close, which is valid only because the host is not freed
  // before sweep.
  EXPECT_EQ(second.label(), "second");  // still alive for the callback that closed it

  // Has to come before the sweep, since second dangles afterwards.
  EXPECT_FALSE(windows.open.close(second));  // closing twice is not closing again
  windows.open.sweep();
  EXPECT_EQ(windows.freed, (std::set<std::string>{"second"}));

  EXPECT_TRUE(windows.open.close(main));
  EXPECT_TRUE(windows.open.empty());
  windows.open.sweep();
  EXPECT_EQ(windows.freed, (std::set<std::string>{"main", "second"}));
}

TEST(OpenWindows, ALabelCanBeOpenedAgainOnceItsWindowClosed) {
  Windows windows;
  Host& first = windows.add("main");
  EXPECT_TRUE(windows.open.close(first));
  // No sweep has run, so the closed host with the same label is still held. The lookup below must
  // yield the new host, and labels must name "main" once.
  Host& again = windows.add("main");
  EXPECT_EQ(windows.open.find("main"), &again);
  EXPECT_EQ(windows.open.labels(), (std::vector<std::string>{"main"}));
}

TEST(OpenWindows, ClearFreesOpenAndClosedWindows) {
  Windows windows;
  windows.add("main");
  // Closed but not swept, so clear has one window of each sort to free.
  EXPECT_TRUE(windows.open.close(windows.add("closed")));
  windows.open.clear();
  EXPECT_TRUE(windows.open.empty());
  EXPECT_EQ(windows.freed, (std::set<std::string>{"main", "closed"}));
}

TEST(OpenWindows, AdmitsAWindowWhoseLabelIsFreeAndWhoseParentIsOpen) {
  Windows windows;
  Host& main = windows.add("main");
  // Left unswept on purpose: a window waiting to be freed must neither block its label nor serve
  // as a parent.
  EXPECT_TRUE(windows.open.close(windows.add("closed")));
  const struct {
    const char* label;
    std::optional<std::string> parent;
    // The open parent that admit hands back. A null pointer is also a success when the settings
    // name no parent, so error tells the failures apart.
    Host* expected;
    const char* error;
  } cases[] = {
      {"about", std::nullopt, nullptr, nullptr},
      {"about", "main", &main, nullptr},
      {"closed", std::nullopt, nullptr, nullptr},  // its window is gone
      {"main", std::nullopt, nullptr, "a window labelled \"main\" already exists"},
      {"main", "main", nullptr, "a window labelled \"main\" already exists"},
      {"about", "closed", nullptr, "parent window not found: closed"},
      {"about", "Main", nullptr, "parent window not found: Main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " in " + c.parent.value_or("-"));
    WindowSettings settings;
    settings.label = c.label;
    settings.parent = c.parent;
    const Expected<Host*> admitted = windows.open.admit(settings);
    if (c.error) {
      ASSERT_FALSE(admitted);
      EXPECT_EQ(admitted.error().message, c.error);
    } else {
      ASSERT_TRUE(admitted) << admitted.error().message;
      EXPECT_EQ(admitted.value(), c.expected);
    }
  }
}

// What ends the backend's loop, and what its run then returns, for each course of events.
TEST(OpenWindows, EndTheLoopWhenTheLastClosesOrAtTheFirstFatalError) {
  using Step = std::function<void(Windows&)>;
  // Steps capture by value because they run later, in the loop over the cases, when the parameters
  // of these helpers are gone.
  const auto open = [](const char* label) { return Step([=](Windows& w) { w.add(label); }); };
  const auto close = [](const char* label) {
    // Dereferences what find returns, so a case may only close a label that an earlier step opened
    // and no step has closed since.
    return Step([=](Windows& w) { EXPECT_TRUE(w.open.close(*w.open.find(label))); });
  };
  const auto started = [](Expected<void> ready) {
    return Step([=](Windows& w) { w.open.started(ready); });
  };
  const auto fail = [](const char* message) {
    return Step([=](Windows& w) { w.open.fail(message); });
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool ended;
    const char* error;
  } cases[] = {
      {"start-up made no window: nothing could ever end the loop", {started({})}, true, nullptr},
      {"start-up failed", {open("main"), started(Error{"no display"})}, true, "no display"},
      {"windows open", {open("main"), open("second"), started({})}, false, nullptr},
      {"one of two closed",
       {open("main"), open("second"), started({}), close("main")},
       false,
       nullptr},
      {"the last one closed",
       {open("main"), open("second"), started({}), close("main"), close("second")},
       true,
       nullptr},
      {"a fatal error while windows are open",
       {open("main"), started({}), fail("thrown")},
       true,
       "thrown"},
      {"the first fatal error is the one reported",
       {open("main"), started({}), fail("first"), fail("second"), close("main")},
       true,
       "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Windows windows;
    for (const Step& step : c.steps) step(windows);
    // Tests for at least one request rather than exactly one, so a course with two errors and a
    // close may ask more than once.
    EXPECT_EQ(windows.quits > 0, c.ended);
    const Expected<void> outcome = windows.open.finish();
    if (c.error) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().message, c.error);
      // Reading the error also clears it. After fail("first") and fail("second"), the first finish
      // reports "first" and this one succeeds, with "second" not surfacing.
      EXPECT_TRUE(windows.open.finish()) << "the next run starts afresh";
    } else {
      EXPECT_TRUE(outcome) << outcome.error().message;
    }
  }
}

TEST(OpenWindows, UnknownWindowNamesTheLabel) {
  EXPECT_EQ(unknownWindow("gone").message, "no window labelled \"gone\"");
}

}  // namespace
}  // namespace trellis
