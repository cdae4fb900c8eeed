// Drives the program on the Windows backend from its own message loop, for tests that go
// through the stand-in runtime: a tick on the loop's thread until the test is done, and the
// replies and events the backend gave the page, read back from the stand-in's log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "stand_in/stand_in_paths.hpp"
#include "stand_in/stand_in_probe.hpp"
#include "trellis/page_scripts.hpp"
#include "trellis/shell.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {

// The reply the backend posted for call `id`, parsed; null when there is none.
inline nlohmann::json postedReply(const std::wstring& log, int id) {
  constexpr std::wstring_view prefix = L"PostWebMessageAsJson ";
  nlohmann::json found;
  for (std::size_t at = log.find(prefix); at != std::wstring::npos; at = log.find(prefix, at + 1)) {
    const std::size_t start = at + prefix.size();
    const std::string text = narrow(log.substr(start, log.find(L'\n', start) - start));
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_object() && message.value("id", -1) == id) found = std::move(message);
  }
  return found;
}

// The reply the backend posted for call `id`, once it has: a page's message is dispatched after
// the runtime's handler has returned, from the message loop, which this runs for up to 5 s.
inline nlohmann::json replyTo(stand_in::Probe& runtime, int view, int id) {
  stand_in::pumpUntil([&] { return !postedReply(runtime.log(view), id).is_null(); }, 5000);
  return postedReply(runtime.log(view), id);
}

// The stand-in writes each script on one line.
inline std::wstring oneLine(std::string_view script) {
  std::wstring line = widen(script);
  for (wchar_t& c : line) {
    if (c == L'\n' || c == L'\r') c = L' ';
  }
  return line;
}

// Every event the view was given to deliver, in order: the JSON argument of each script it ran
// with the core's delivery function.
inline std::vector<nlohmann::json> deliveredEvents(const std::wstring& log) {
  std::wstring head = L"ExecuteScript " + oneLine(eventDeliveryScript(nullptr));
  // The script ends with the event and ");".
  head.resize(head.size() - std::wstring_view(L"null);").size());
  std::vector<nlohmann::json> events;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find(L'\n', at);
    if (end == std::wstring::npos) end = log.size();
    const std::wstring_view line(log.data() + at, end - at);
    if (line.starts_with(head) && line.ends_with(L");")) {
      const std::wstring_view text = line.substr(head.size(), line.size() - head.size() - 2);
      events.push_back(nlohmann::json::parse(narrow(text), nullptr, false));
    }
    at = end + 1;
  }
  return events;
}

// Runs `app` until its loop ends. Every 20 ms `tick` runs on the loop's thread until it returns
// true; a run that takes longer than 20 s fails and ends the loop. A tick that runs the loop
// itself (replyTo) is not entered again meanwhile.
inline int runDriven(App& app, std::function<bool()> tick) {
  static std::function<bool()>* current = nullptr;
  static ULONGLONG deadline = 0;
  static bool ticking = false;
  current = &tick;
  deadline = GetTickCount64() + 20000;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!current || ticking) return;
    if (GetTickCount64() > deadline) {
      ADD_FAILURE() << "the backend did not get there within 20 s";
      current = nullptr;
      KillTimer(nullptr, id);
      PostQuitMessage(0);
      return;
    }
    ticking = true;
    const bool done = (*current)();
    ticking = false;
    if (done) {
      current = nullptr;
      KillTimer(nullptr, id);
    }
  });
  const int status = app.exec();
  KillTimer(nullptr, timer);
  current = nullptr;
  return status;
}

}  // namespace trellis::win32
