/*
 * Runs a test body inside the application's own main loop and lets it wait there while the pages
 * keep working. The static run builds the app, queues the body as an idle callback and enters the
 * loop; the body then calls page, navigate and the other run, which wait through waitUntil,
 * turning the same loop from within. Each turn also looks for new web views, whose finished loads
 * are counted in loads_.
 */
#include "session.hpp"

#include <glib.h>

#include <memory>
#include <stdexcept>

#include "gobject_ptr.hpp"

namespace trellis::gtk::test {
namespace {

struct Evaluation {
  bool done = false;
  Expected<nlohmann::json> result = Error{"not finished"};
};

void onEvaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Evaluation>> owned(
      static_cast<std::shared_ptr<Evaluation>*>(data));
  Evaluation& evaluation = **owned;
  GErrorOut error;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                          result, error.out());
  // Set before any return, so a script that throws also ends the wait.
  evaluation.done = true;
  if (!value) {
    evaluation.result = Error{error.message()};
    return;
  }
  auto owner = adopt(value);
  // undefined has no JSON form, so a body that returns nothing gives null.
  if (jsc_value_is_undefined(value)) {
    evaluation.result = nlohmann::json();
    return;
  }
  GCharPtr text(jsc_value_to_json(value, 0));
  evaluation.result = text ? nlohmann::json::parse(text.get()) : nlohmann::json();
}

}  // namespace

TempFolder::TempFolder() {
  GErrorOut error;
  GCharPtr made(g_dir_make_tmp("trellis-gtk-e2e-XXXXXX", error.out()));
  if (!made) throw std::runtime_error(error.message());
  path_ = made.get();
}

TempFolder::~TempFolder() {
  // The error_code overload reports a failed removal instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int Session::run(Builder builder, AppContext context, const std::function<void(Session&)>& body) {
  auto recording = std::make_unique<RecordingOpener>();
  // Taken before the move: a unique_ptr hands over its object without relocating it, so this
  // reference and backend below keep naming the same objects.
  RecordingOpener& opener = *recording;
  Expected<std::unique_ptr<Backend>> created = makeBackend(std::move(recording));
  if (!created) throw std::runtime_error(created.error().message);
  Backend& backend = **created;
  Expected<App> app = std::move(builder).build(std::move(context), std::move(*created));
  if (!app) throw std::runtime_error(app.error().message);

  Session session(backend, opener, std::string(app->invocationKey()));
  struct Start {
    Session* session;
    const std::function<void(Session&)>* body;
  } start{&session, &body};
  // Runs once, when exec turns the loop. It reaches session and body by address, which works
  // because this frame lasts until exec returns.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& [session, body] = *static_cast<Start*>(data);
        (*body)(*session);
        for (const std::string& label : session->backend_.windowLabels()) {
          if (GtkWindow* window = findWindow(label)) gtk_window_close(window);
        }
        return G_SOURCE_REMOVE;
      },
      &start);
  return app->exec();
}

bool Session::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const gint64 deadline = g_get_monotonic_time() +
                          std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  // Wakes the loop now and then, so the condition is looked at even when nothing happens.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  watchAll();
  bool held = done();
  while (!held && g_get_monotonic_time() < deadline) {
    // TRUE blocks until some source is ready; the 20 ms tick bounds that sleep, so the deadline is
    // noticed too.
    g_main_context_iteration(nullptr, TRUE);
    watchAll();
    held = done();
  }
  g_source_remove(tick);
  return held;
}

void Session::watchAll() {
  for (const std::string& label : backend_.windowLabels()) {
    if (WebKitWebView* view = findWebView(label)) watch(view, label);
  }
}

void Session::watch(WebKitWebView* view, std::string label) {
  // Connecting the same view twice would count each load double. A different view under the same
  // label starts again from 0.
  if (auto seen = watched_.find(label); seen != watched_.end() && seen->second == view) return;
  watched_[label] = view;
  loads_[label] = 0;
  // A map keeps its elements in place when others are added, so the handler can hold this address.
  auto* counter = &loads_[label];
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(count);
                   }),
                   counter);
}

WebKitWebView* Session::page(std::string_view label, int loads) {
  WebKitWebView* view = nullptr;
  waitUntil([&] {
    view = findWebView(label);
    return view != nullptr;
  });
  if (!view) return nullptr;
  // With loads 0 this holds at once, so only the view's existence matters. The two waits have
  // separate 15 s limits, up to 30 s together.
  if (!waitUntil([&] { return finishedLoads(label) >= loads; })) return nullptr;
  return view;
}

int Session::finishedLoads(std::string_view label) const {
  const auto found = loads_.find(label);
  return found == loads_.end() ? 0 : found->second;
}

bool Session::navigate(std::string_view label, const std::string& url) {
  WebKitWebView* view = page(label, 0);
  if (!view) return false;
  // Loads counted earlier do not end the wait: with 1 finished before, it takes a second.
  const int before = finishedLoads(label);
  webkit_web_view_load_uri(view, url.c_str());
  return waitUntil([&] { return finishedLoads(label) > before; });
}

Expected<nlohmann::json> Session::run(std::string_view label, const std::string& body,
                                      std::chrono::milliseconds timeout) {
  WebKitWebView* view = findWebView(label);
  if (!view) return Error{"no web view " + std::string(label)};
  // Shared with the callback, which frees its own heap-held pointer, so an answer that comes after
  // the timeout still has somewhere to write.
  auto evaluation = std::make_shared<Evaluation>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      onEvaluated, new std::shared_ptr<Evaluation>(evaluation));
  if (!waitUntil([&] { return evaluation->done; }, timeout)) {
    return Error{"the page did not answer in time"};
  }
  return evaluation->result;
}

}  // namespace trellis::gtk::test
