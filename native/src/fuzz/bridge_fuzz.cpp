// Whole bridge messages through the program as runApplication assembles it (its context and
// access policy, its command registry, every built-in module, the opener recording what it would
// open) on the headless backend. Each input is a short session on a fresh program, played twice:
// from the local start page and from the remote dashboard. One record per line:
//   <cmd> <payload>   a call with this run's key; <payload> is JSON text put into the envelope
//                     as it stands (nothing: no payload). A <cmd> of "#<n>" names the n-th
//                     command the policy's manifests know (modulo their number).
//   =<cmd> <bytes>    a call whose payload is the rest of the input as raw bytes (sent Base64)
//   !<envelope>       the envelope text as it stands, each "$KEY" replaced by this run's key
//   ><url>            the page now shows <url>
//   @<label>          later calls come from the web view <label>, opened on the local page
// Checks: no message is answered twice; a well-formed call the harness made is answered once,
// {"ok": ...} or {"err": "..."}; every answer serialises as the backends send it; and while the
// remote dashboard is shown nothing passes but the channel-data command, and nothing is opened.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "greet.hpp"
#include "headless_product.hpp"
#include "trellis/bridge.hpp"
#include "trellis/policy.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"
#include "vireon/service.hpp"

namespace {

using nlohmann::json;

constexpr std::string_view kKeyMark = "$KEY";

void check(bool condition) {
  if (!condition) std::abort();
}

std::string localPage() {
  return std::string(trellis::HeadlessBackend::kLocalOrigin) + "/index.html";
}

std::string base64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Every command key the program's manifests name, its own command and the bridge's: "#<n>"
// reaches any of them with a few bytes.
std::vector<std::string> knownCommands(const trellis::AccessPolicy& policy) {
  std::vector<std::string> keys = {std::string(vireon::kGreetCommand),
                                   std::string(trellis::kFetchChannelDataCommand)};
  for (const trellis::ModuleManifest& manifest : policy.manifests()) {
    for (const auto& [identifier, permission] : manifest.permissions) {
      for (const std::string& command : permission.allowCommands) {
        keys.push_back(trellis::commandKey(trellis::moduleName(manifest.key), command));
      }
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::string replaceAll(std::string_view text, std::string_view mark, std::string_view with) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(mark, at);
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(with);
    at = found + mark.size();
  }
}

class Session {
 public:
  explicit Session(std::string startPage) {
    // The context is the same for every session; building it is most of a start-up's work.
    static const trellis::AppContext context = [] {
      auto built = vireon::buildAppContext(vireon::embeddedAssets());
      check(static_cast<bool>(built));
      return std::move(built).value();
    }();
    auto product = vireon::startHeadlessProduct(context);
    check(static_cast<bool>(product));
    product_.emplace(std::move(product).value());
    static const std::vector<std::string> commands =
        knownCommands(product_->app.services().context().accessPolicy);
    commands_ = &commands;
    page_ = std::move(startPage);
    check(static_cast<bool>(backend().navigate(webview_, page_)));
  }

  // Plays one record; `rest` is what follows it in the input, for a bytes record to take.
  // Returns whether the record took the rest.
  bool play(std::string_view record, std::string_view rest) {
    if (record.starts_with('>')) {
      page_ = std::string(record.substr(1));
      (void)backend().navigate(webview_, page_);
      return false;
    }
    if (record.starts_with('@')) {
      const std::string label(record.substr(1));
      if (!backend().navigate(label, localPage()) &&
          !backend().openWindow(label, localPage(), label)) {
        return false;
      }
      webview_ = label;
      page_ = localPage();
      return false;
    }
    if (record.starts_with('!')) {
      const std::string body = replaceAll(record.substr(1), kKeyMark, backend().invocationKey());
      const trellis::Expected<trellis::BridgeMessage> parsed = trellis::parseBridgeMessage(body);
      post(body, parsed ? std::optional<std::string>(parsed->cmd) : std::nullopt, false);
      return false;
    }
    const bool bytes = record.starts_with('=');
    if (bytes) {
      record.remove_prefix(1);
      record =
          std::string_view(record.data(), record.size() + (rest.empty() ? 0 : 1 + rest.size()));
    }
    const std::size_t space = record.find(' ');
    const std::string cmd = commandNamed(record.substr(0, space));
    const std::string_view payload =
        space == std::string_view::npos ? std::string_view() : record.substr(space + 1);

    // The command text is made valid UTF-8 on the way, as a page's script would send it.
    json envelope{{"key", backend().invocationKey()}, {"cmd", cmd}};
    std::string body = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string sent = json::parse(body)["cmd"].get<std::string>();
    bool wellFormed = true;
    if (bytes) {
      envelope["cmd"] = sent;
      envelope["bytes"] = base64(payload);
      body = envelope.dump();
    } else if (!payload.empty()) {
      // The payload text goes in unparsed, so the bridge's own parse sees whatever it holds.
      body.pop_back();
      body.append(",\"payload\":").append(payload).append("}");
      // A NUL byte ends the text for the JSON reader; a page's engine never sends one raw.
      wellFormed = payload.find('\0') == std::string_view::npos && json::accept(payload);
    }
    post(body, wellFormed ? std::optional<std::string>(sent) : std::nullopt, wellFormed);
    return bytes;
  }

 private:
  trellis::HeadlessBackend& backend() { return *product_->backend; }

  bool viewExists() const {
    const std::vector<trellis::WebviewFacts> views = product_->backend->webviews();
    return std::any_of(views.begin(), views.end(),
                       [&](const trellis::WebviewFacts& view) { return view.label == webview_; });
  }

  std::string commandNamed(std::string_view name) const {
    if (!name.starts_with('#') || name.size() == 1) return std::string(name);
    std::size_t index = 0;
    for (const char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::string(name);
      index = (index * 10 + static_cast<std::size_t>(c - '0')) % commands_->size();
    }
    return (*commands_)[index];
  }

  // `cmd`: the command of a message that parses; `mustAnswer`: the harness made the message
  // well-formed with the right key, so the page waits for exactly one answer.
  void post(const std::string& body, const std::optional<std::string>& cmd, bool mustAnswer) {
    const std::size_t openedBefore = backend().opener().opened().size();
    const std::vector<json> replies = backend().post(webview_, body);
    check(replies.size() <= 1);
    // A web view a command closed has no page left to answer.
    if (mustAnswer && viewExists()) check(replies.size() == 1);
    for (const json& reply : replies) {
      check(reply.is_object());
      check(reply.contains("ok") != reply.contains("err"));
      (void)reply.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    if (page_ == vireon::kDashboardUrl && webview_ == "main") {
      check(backend().opener().opened().size() == openedBefore);
      for (const json& reply : replies) {
        check(!reply.contains("ok") || cmd == trellis::kFetchChannelDataCommand);
      }
    }
  }

  std::optional<vireon::HeadlessProduct> product_;
  const std::vector<std::string>* commands_ = nullptr;
  std::string webview_ = "main";
  std::string page_;
};

void playAll(std::string_view input, std::string startPage) {
  Session session(std::move(startPage));
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view record = input.substr(0, end);
    const std::string_view rest =
        end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (session.play(record, rest)) return;
    input = rest;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  playAll(input, localPage());
  playAll(input, std::string(vireon::kDashboardUrl));
  return 0;
}
