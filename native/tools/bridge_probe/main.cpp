// bridge-probe: one JSON object per input line, one JSON line per call.
//   in:  {"window": "main", "webview": "main", "url": "<page URL>", "key": "valid",
//         "cmd": "greet", "payload": {"name": "Ana"}}   ("payloadBytes": "<base64>" for bytes)
//   out: {"ok": <reply>} | {"err": "<text>"} | {"dropped": true}, plus "opened" when the call
//        reached the recording opener; {"probeError": "<text>"} for an input line it cannot use.
// The payload goes to the bridge as the text it was given, however deep, so that the bridge is
// what judges it. A line with another "url" than the web view's last is a navigation there.
// `bridge-probe --local-origin` prints the origin the headless shell treats as local.
#include <iostream>
#include <map>
#include <string>

#include "headless_product.hpp"
#include "trellis/json_text.hpp"
#include "trellis/opener.hpp"

namespace {

using nlohmann::json;

trellis::Expected<std::string> stringField(const json& input, const char* name,
                                           std::string fallback = {}) {
  const auto found = input.find(name);
  if (found == input.end()) {
    if (!fallback.empty()) return fallback;
    return trellis::Error{std::string("missing \"") + name + "\""};
  }
  if (!found->is_string()) return trellis::Error{std::string("\"") + name + "\" is a string"};
  return found->get<std::string>();
}

// The web views the probe has shown pages in, with the URL each shows.
using ShownPages = std::map<std::string, std::string, std::less<>>;

// Shows `url` in the web view, opening its window first when there is none. The same URL again
// keeps the document, and what it registered, as a page making several calls would.
trellis::Expected<void> showPage(trellis::HeadlessBackend& backend, ShownPages& shown,
                                 const std::string& window, const std::string& webview,
                                 const std::string& url) {
  if (const auto found = shown.find(webview); found != shown.end() && found->second == url) {
    return {};
  }
  if (!backend.navigate(webview, url)) {
    if (auto opened = backend.openWindow(window, url, webview); !opened) return opened;
  }
  shown[webview] = url;
  return {};
}

// The input line's own fields, without building its payload, which may be too deep to hold.
json readFields(const std::string& line) {
  const json::parser_callback_t skipNested = [](int depth, json::parse_event_t event, json&) {
    return depth == 0 || (event != json::parse_event_t::object_start &&
                          event != json::parse_event_t::array_start);
  };
  return json::parse(line, skipNested, /*allow_exceptions=*/false);
}

json probeOne(trellis::HeadlessBackend& backend, ShownPages& shown, const std::string& line) {
  // Half a surrogate pair in the line would keep its own fields from parsing; the payload still
  // goes on as given.
  const json input = readFields(
      trellis::scanJsonText(line).loneSurrogates ? trellis::replaceLoneSurrogates(line) : line);
  if (!input.is_object()) return {{"probeError", "an input line is one JSON object"}};
  trellis::Expected<std::string> window = stringField(input, "window", "main");
  if (!window) return {{"probeError", window.error().message}};
  trellis::Expected<std::string> webview = stringField(input, "webview", *window);
  trellis::Expected<std::string> url = stringField(input, "url");
  trellis::Expected<std::string> key = stringField(input, "key", "valid");
  trellis::Expected<std::string> cmd = stringField(input, "cmd");
  for (const auto* field : {&webview, &url, &key, &cmd}) {
    if (!*field) return {{"probeError", field->error().message}};
  }
  if (trellis::Expected<void> page = showPage(backend, shown, *window, *webview, *url); !page) {
    return {{"probeError", page.error().message}};
  }

  std::string body =
      json{{"key", *key == "valid" ? backend.invocationKey() : *key}, {"cmd", *cmd}}.dump(
          -1, ' ', false, json::error_handler_t::replace);
  body.pop_back();  // the closing brace: the payload follows as given
  if (const auto bytes = trellis::rawMember(line, "payloadBytes")) {
    body.append(",\"bytes\":").append(*bytes);
  } else if (const auto payload = trellis::rawMember(line, "payload")) {
    body.append(",\"payload\":").append(*payload);
  }
  body.push_back('}');

  const std::size_t openedBefore = backend.opener().opened().size();
  const std::vector<json> replies = backend.post(*webview, body);
  if (replies.empty()) return {{"dropped", true}};
  json out = replies.front();
  const auto& opened = backend.opener().opened();
  if (opened.size() == openedBefore + 1) {
    out["opened"] = trellis::toJson(opened.back());
  } else if (opened.size() > openedBefore + 1) {
    json all = json::array();
    for (std::size_t i = openedBefore; i < opened.size(); ++i) all.push_back(toJson(opened[i]));
    out["opened"] = std::move(all);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view flag = argc > 1 ? argv[1] : "";
  if (flag == "--local-origin") {
    std::cout << trellis::HeadlessBackend::kLocalOrigin << '\n';
    return 0;
  }
  if (!flag.empty()) {
    std::cerr << "usage: bridge-probe [--local-origin] < calls.jsonl\n";
    return 2;
  }

  trellis::Expected<vireon::HeadlessProduct> product = vireon::startHeadlessProduct();
  if (!product) {
    std::cerr << "bridge-probe: " << product.error().message << '\n';
    return 1;
  }
  ShownPages shown;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << probeOne(*product->backend, shown, line)
                     .dump(-1, ' ', false, json::error_handler_t::replace)
              << std::endl;
  }
  return 0;
}
