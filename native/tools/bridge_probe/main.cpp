// bridge-probe: one JSON object per input line, one JSON line per call.
//   in:  {"window": "main", "webview": "main", "url": "<page URL>", "key": "valid",
//         "cmd": "greet", "payload": {"name": "Ana"}}   ("payloadBytes": "<base64>" for bytes)
//   out: {"ok": <reply>} | {"err": "<text>"} | {"dropped": true}, plus "opened" when the call
//        reached the recording opener; {"probeError": "<text>"} for an input line it cannot use.
// `bridge-probe --local-origin` prints the origin the headless shell treats as local.
#include <iostream>
#include <string>

#include "headless_product.hpp"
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

// Shows `url` in the web view, opening its window first when there is none.
trellis::Expected<void> showPage(trellis::HeadlessBackend& backend, const std::string& window,
                                 const std::string& webview, const std::string& url) {
  if (backend.navigate(webview, url)) return {};
  return backend.openWindow(window, url, webview);
}

json probeOne(trellis::HeadlessBackend& backend, const std::string& line) {
  const json input = json::parse(line, nullptr, /*allow_exceptions=*/false);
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
  if (trellis::Expected<void> shown = showPage(backend, *window, *webview, *url); !shown) {
    return {{"probeError", shown.error().message}};
  }

  json message{{"key", *key == "valid" ? backend.invocationKey() : *key}, {"cmd", *cmd}};
  if (const auto bytes = input.find("payloadBytes"); bytes != input.end()) {
    message["bytes"] = *bytes;
  } else if (const auto payload = input.find("payload"); payload != input.end()) {
    message["payload"] = *payload;
  }

  const std::size_t openedBefore = backend.opener().opened().size();
  const std::vector<json> replies = backend.post(*webview, message.dump());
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
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << probeOne(*product->backend, line).dump() << std::endl;
  }
  return 0;
}
