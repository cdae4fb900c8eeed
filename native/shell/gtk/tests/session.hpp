// The end-to-end harness: a shell as its program assembles it, on the real GTK backend, with the
// opener swapped for a recording one and a small fixture folder to serve as its front end. A test
// body runs inside the event loop and drives the real pages through the engine.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/context.hpp"
#include "trellis/expected.hpp"
#include "trellis/gtk/backend.hpp"
#include "trellis/opener.hpp"
#include "trellis/shell.hpp"
#include "widgets.hpp"

namespace trellis::gtk::test {

using namespace std::chrono_literals;

// The fixture front end (tests/fixture), embedded by the same build step as the product's.
const AssetTable& fixtureAssets();

// A folder of its own for one test, removed with it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class Session {
 public:
  // Builds the shell with `builder` from `context`, runs its loop with `body` inside, and closes
  // every window when `body` returns. The process's exit status the loop would have given (0 when
  // the last window closed).
  static int run(Builder builder, AppContext context, const std::function<void(Session&)>& body);

  // Spins the loop until `done` holds or `timeout` passes; whether it held.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);

  // The web view of window `label` once it exists and has finished `loads` loads.
  WebKitWebView* page(std::string_view label, int loads = 1);
  // Loads `url` into the view and waits until that load has finished.
  bool navigate(std::string_view label, const std::string& url);
  int finishedLoads(std::string_view label) const;

  // Runs `body` as the body of an async function in the page's top frame and returns what it
  // returns (awaited), as JSON; a thrown exception or rejection comes back as the error.
  Expected<nlohmann::json> run(std::string_view label, const std::string& body,
                               std::chrono::milliseconds timeout = 15s);

  Backend& backend() { return backend_; }
  RecordingOpener& opener() { return opener_; }
  const std::string& invocationKey() const { return invocationKey_; }

 private:
  Session(Backend& backend, RecordingOpener& opener, std::string key)
      : backend_(backend), opener_(opener), invocationKey_(std::move(key)) {}
  // Counts the finished loads of every view from the moment it exists; each wait looks for new
  // views, and the engine cannot finish a load before the loop has turned at least once.
  void watchAll();
  void watch(WebKitWebView* view, std::string label);

  Backend& backend_;
  RecordingOpener& opener_;
  std::string invocationKey_;
  std::map<std::string, int, std::less<>> loads_;
  std::map<std::string, WebKitWebView*, std::less<>> watched_;
};

}  // namespace trellis::gtk::test
