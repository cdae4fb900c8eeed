#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "trellis/open_windows.hpp"

namespace trellis {
namespace {

// A window that reports when it is freed, so the tests see when the bookkeeping lets go of it.
class Host {
 public:
  Host(std::string label, std::set<std::string>& freed) : label_(std::move(label)), freed_(freed) {}
  ~Host() { freed_.insert(label_); }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  std::set<std::string>& freed_;
};

struct Windows {
  std::set<std::string> freed;
  OpenWindows<Host> open;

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
  EXPECT_EQ(second.label(), "second");  // still alive for the callback that closed it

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
  Host& again = windows.add("main");
  EXPECT_EQ(windows.open.find("main"), &again);
  EXPECT_EQ(windows.open.labels(), (std::vector<std::string>{"main"}));
}

TEST(OpenWindows, ClearFreesOpenAndClosedWindows) {
  Windows windows;
  windows.add("main");
  EXPECT_TRUE(windows.open.close(windows.add("closed")));
  windows.open.clear();
  EXPECT_TRUE(windows.open.empty());
  EXPECT_EQ(windows.freed, (std::set<std::string>{"main", "closed"}));
}

TEST(OpenWindows, UnknownWindowNamesTheLabel) {
  EXPECT_EQ(unknownWindow("gone").message, "no window labelled \"gone\"");
}

}  // namespace
}  // namespace trellis
